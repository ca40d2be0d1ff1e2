// status_text.h: the program's status and hint lines at any width, and the
// one-line editor they show while a caption or a file name is typed.
//
// A line is a list of fields, each with a full and a brief form and a
// priority. FitFields makes the line no wider than asked by giving fields
// their brief forms and then leaving fields out, the least important first;
// a field marked as shortenable (the caption) is cut at a word with "…"
// before it is left out. A field is never cut inside a word, so a narrow
// terminal shows fewer facts rather than broken ones.
//
// Errors: none. Widths below 1 give an empty line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vk::app {

// The width of UTF-8 text in terminal columns (one a character).
[[nodiscard]] int TextColumns(const std::string& utf8);

struct Field {
  std::string full;   // UTF-8
  std::string brief;  // UTF-8; empty: the field has no brief form and goes instead
  int priority = 0;   // higher stays longer
  bool shortenable = false;
};

// The fields joined by `separator` (or `briefSeparator` once anything had to
// give), at most `width` columns.
[[nodiscard]] std::string FitFields(const std::vector<Field>& fields, int width, const std::string& separator,
                                    const std::string& briefSeparator);

// `text` cut to at most `width` columns at a word boundary, with "…" at the
// end when anything was cut (a single word longer than the width is cut
// where it must be).
[[nodiscard]] std::string ShortenAtWord(const std::string& utf8, int width);

// A line as a display shows it: text and, while something is edited, the
// column of the cursor in it.
struct StatusText {
  std::string text;  // UTF-8
  int cursor = -1;   // column of the cursor, -1: none
  // The columns [selectFrom, selectTo) shown selected; none when equal.
  int selectFrom = 0;
  int selectTo = 0;
};

// A line of Windows-1252 text being edited, with a cursor that Left, Right,
// Home, End, Backspace and Delete move and edit around. Opened with its
// text selected (a name offered), the first character typed replaces the
// text, Backspace or Delete clears it, and an arrow, Home or End keeps it
// and moves the cursor as in any text.
class LineEditor {
 public:
  enum class Result { Edited, Done, Cancelled };
  static constexpr size_t kMaxLength = 254;  // what the host's text properties hold

  void Open(std::string prompt, std::string text, bool selected = false);
  // Handles one key (virtual key, platform modifier bits, typed
  // Windows-1252 character or 0).
  Result Key(uint16_t virtualKey, uint8_t modifiers, char ch);

  [[nodiscard]] const std::string& prompt() const { return prompt_; }
  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] size_t cursor() const { return cursor_; }
  [[nodiscard]] bool selected() const { return selected_; }

  // The prompt and as much of the text as fits in `width` columns around the
  // cursor, a "…" standing for text scrolled out of sight on either side,
  // and `suffix` after it when it still fits. The view scrolls only when the
  // cursor would leave it, so the text stays put while typing in the middle.
  StatusText Show(int width, const std::string& suffix);

 private:
  std::string prompt_;  // UTF-8
  std::string text_;    // Windows-1252: one byte a character
  size_t cursor_ = 0;
  size_t first_ = 0;  // the first character in view
  bool selected_ = false;  // the whole text, until a key edits or moves
};

}  // namespace vk::app
