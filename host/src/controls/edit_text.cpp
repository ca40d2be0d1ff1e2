// edit_text.cpp: the caret, typing and scrolling of an edit box
// (edit_text.h).
#include "edit_text.h"

#include <algorithm>
#include <cstdlib>

namespace vk::host::controls {
namespace {

namespace st = platform::style;

// What is shown of the text: itself, or its mask as many times.
std::string Shown(const EditLook& look, std::string_view text) {
  // The mask gives one byte for each byte of the text, so offsets into the text, its lines and the
  // caret hold for the shown string too.
  return look.mask ? std::string(text.size(), look.mask) : std::string(text);
}

size_t LineIndexOf(const std::vector<EditLine>& lines, size_t caret) {
  size_t i = 0;
  while (i + 1 < lines.size() && lines[i + 1].start <= caret) ++i;
  return i;
}

// Needs from <= to and from within `shown`: substr throws for a start past the end, and a negative
// difference would wrap to a huge count.
int Width(const EditLook& look, const std::string& shown, size_t from, size_t to) {
  return st::TextWidth(look.font, std::string_view(shown).substr(from, to - from));
}

// Where a line begins across the box: a line that fits is aligned in it.
int LineLeft(const EditLook& look, const std::string& shown, const EditLine& line) {
  if (look.multiLine || look.align == HAlign::Left) return 0;
  const int room = look.inside.right - look.inside.left, tw = Width(look, shown, line.start, line.end);
  // A line too wide starts at 0, since a negative start would lie where the scroll, never below 0,
  // can't reach.
  if (tw > room) return 0;
  // With room 100 and a text 40 wide, centred begins at 30 and right-aligned at 60.
  return look.align == HAlign::Center ? (room - tw) / 2 : room - tw;
}

// The place in a line nearest to `x` pixels from the line's left.
size_t NearestIn(const EditLook& look, const std::string& shown, const EditLine& line, int x) {
  // Tries every offset from the line's start to its end, both included. With characters 8 pixels
  // wide, x 11 gives gaps 11, 3 and 5, so the caret goes after the first; on a tie the earlier
  // place stays.
  size_t best = line.start;
  int bestGap = std::abs(x);
  for (size_t c = line.start + 1; c <= line.end; ++c) {
    const int gap = std::abs(Width(look, shown, line.start, c) - x);
    if (gap < bestGap) best = c, bestGap = gap;
  }
  return best;
}

// At least 1, because callers divide by it.
int LineHeight(const EditLook& look) { return std::max(1, st::MetricsOf(look.font).height); }

// Whether a line break of two bytes (CR LF) lies before or at `at`.
bool BreakBefore(std::string_view text, size_t at) { return at >= 2 && text[at - 1] == '\n' && text[at - 2] == '\r'; }
// With these two tests EditKey and EditChar treat CR LF as one step, so neither leaves the caret
// between the two bytes nor erases half a pair.
bool BreakAt(std::string_view text, size_t at) { return at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n'; }

// The caret is stored before KeepCaretInView, which reads it back from the window.
void SetCaret(HWND hwnd, const EditWords& words, const EditLook& look, size_t caret) {
  SetWindowWord(hwnd, words.caret, static_cast<WORD>(caret));
  KeepCaretInView(hwnd, words, look);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void Insert(HWND hwnd, const EditWords& words, const EditLook& look, std::string_view add) {
  std::string text = EditText(hwnd);
  // An addition that doesn't fit is refused whole: with limit 10 and 9 bytes held, a character
  // still goes in but CR LF doesn't.
  if (text.size() + add.size() > look.limit) return;
  const size_t caret = EditCaret(hwnd, words, text);
  text.insert(caret, add);
  SetEditText(hwnd, words, look, text, caret + add.size());
}

}  // namespace

std::vector<EditLine> LayOutEdit(const EditLook& look, std::string_view text) {
  if (!look.multiLine) return {EditLine{0, text.size()}};
  const std::string shown = Shown(look, text);
  const int width = look.inside.right - look.inside.left;
  std::vector<EditLine> lines;
  size_t start = 0;
  // `<=` gives an empty text one line, and a text ending in a break an empty last line: "ab\r\n"
  // yields [0, 2) and [4, 4).
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Leaves the CR out of the line; a lone LF breaks too. `end > start` keeps an empty line from
    // looking at the byte before it.
    const size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
    if (!look.wrap) {
      lines.push_back({start, stop});
    } else {
      // Broken at blanks as the platform wraps text; a word wider than the
      // line stands on a line of its own.
      EditLine line{start, start};
      bool empty = true;
      for (size_t at = start; at <= stop;) {
        size_t blank = text.find(' ', at);
        if (blank == std::string_view::npos || blank > stop) blank = stop;
        // The first word is taken whatever its width. If five characters fit, "aa bb cc" grows
        // from [0, 2) to [0, 5), then "cc" starts a new line at 6, and the blank at 5 belongs to
        // neither.
        if (empty || Width(look, shown, line.start, blank) <= width) {
          line.end = blank;
          empty = false;
        } else {
          lines.push_back(line);
          line = {at, blank};
        }
        at = blank + 1;
      }
      lines.push_back(line);
    }
    start = end + 1;
  }
  return lines;
}

std::string EditText(HWND hwnd) {
  // One byte more than the length, for the terminating null that GetWindowText writes; the resize
  // below cuts the string to what was copied.
  std::string text(static_cast<size_t>(std::max<LRESULT>(0, SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0))) + 1, '\0');
  const int16_t n = GetWindowText(hwnd, text.data(), static_cast<int16_t>(std::min<size_t>(text.size(), 32767)));
  text.resize(static_cast<size_t>(std::max<int16_t>(n, 0)));
  return text;
}

size_t EditCaret(HWND hwnd, const EditWords& words, std::string_view text) {
  // The stored caret can be past the end if the text was replaced by something shorter, so it is
  // limited on each read.
  return std::min<size_t>(GetWindowWord(hwnd, words.caret), text.size());
}

void SetEditText(HWND hwnd, const EditWords& words, const EditLook& look, const std::string& text, size_t caret) {
  // Caret and text must both be in the window before KeepCaretInView, which takes nothing from the
  // arguments but the look.
  SetWindowWord(hwnd, words.caret, static_cast<WORD>(std::min(caret, text.size())));
  SetWindowText(hwnd, text.c_str());  // WM_SETTEXT repaints
  KeepCaretInView(hwnd, words, look);
}

// Writes only the two scroll words and doesn't invalidate; repainting is left to the caller.
void KeepCaretInView(HWND hwnd, const EditWords& words, const EditLook& look) {
  const std::string text = EditText(hwnd);
  const std::string shown = Shown(look, text);
  const size_t caret = EditCaret(hwnd, words, text);
  const std::vector<EditLine> lines = LayOutEdit(look, text);
  const size_t li = LineIndexOf(lines, caret);
  const int room = std::max(1, look.inside.right - look.inside.left);
  const int x = LineLeft(look, shown, lines[li]) + Width(look, shown, lines[li].start, caret);
  int scroll = static_cast<int16_t>(GetWindowWord(hwnd, words.scrollX));
  // Scrolls no further than needed: with room 100 and x 130, scroll becomes 31 and the caret
  // stands in the last column, 99. A caret to the left of the view is put at its left edge.
  if (x - scroll >= room) scroll = x - room + 1;
  if (x - scroll < 0) scroll = x;
  SetWindowWord(hwnd, words.scrollX, static_cast<WORD>(static_cast<int16_t>(std::clamp(scroll, 0, 32767))));
  const int visible = std::max(1, (look.inside.bottom - look.inside.top) / LineHeight(look));
  // After a deletion the old first line may no longer exist, so it is limited before it is
  // compared.
  int top = std::min<int>(GetWindowWord(hwnd, words.topLine), static_cast<int>(lines.size()) - 1);
  if (static_cast<int>(li) < top) top = static_cast<int>(li);
  if (static_cast<int>(li) >= top + visible) top = static_cast<int>(li) - visible + 1;
  SetWindowWord(hwnd, words.topLine, static_cast<WORD>(std::max(0, top)));
}

EditRange EditRangeOf(HWND hwnd, const EditLook& look) {
  const std::string text = EditText(hwnd);
  const std::string shown = Shown(look, text);
  const std::vector<EditLine> lines = LayOutEdit(look, text);
  EditRange range;
  range.visible = std::max(1, (look.inside.bottom - look.inside.top) / LineHeight(look));
  range.maxTop = std::max(0, static_cast<int>(lines.size()) - range.visible);
  int widest = 0;
  for (const EditLine& line : lines)
    widest = std::max(widest, LineLeft(look, shown, line) + Width(look, shown, line.start, line.end));
  range.maxX = std::max(0, widest + 1 - (look.inside.right - look.inside.left));
  return range;
}

void ScrollEdit(HWND hwnd, const EditWords& words, const EditLook& look, int lines, int pixels) {
  const EditRange range = EditRangeOf(hwnd, look);
  // The sum is an int, so scrolling back past the start goes negative and is clamped to 0 instead
  // of wrapping.
  const int top = std::clamp<int>(GetWindowWord(hwnd, words.topLine) + lines, 0, range.maxTop);
  const int x = std::clamp<int>(static_cast<int16_t>(GetWindowWord(hwnd, words.scrollX)) + pixels, 0, range.maxX);
  SetWindowWord(hwnd, words.topLine, static_cast<WORD>(top));
  SetWindowWord(hwnd, words.scrollX, static_cast<WORD>(x));
  InvalidateRect(hwnd, nullptr, FALSE);
}

bool EditKey(HWND hwnd, const EditWords& words, const EditLook& look, WPARAM key, bool ctrl) {
  std::string text = EditText(hwnd);
  const size_t caret = EditCaret(hwnd, words, text);
  // One line: Up and Down step back and on as Left and Right do.
  if (!look.multiLine && key == VK_UP) key = VK_LEFT;
  if (!look.multiLine && key == VK_DOWN) key = VK_RIGHT;
  const std::vector<EditLine> lines = LayOutEdit(look, text);
  const size_t li = LineIndexOf(lines, caret);
  const std::string shown = Shown(look, text);
  size_t to = caret;
  switch (key) {
    case VK_LEFT: to = caret == 0 ? 0 : caret - (BreakBefore(text, caret) ? 2 : 1); break;
    case VK_RIGHT: to = caret >= text.size() ? caret : caret + (BreakAt(text, caret) ? 2 : 1); break;
    case VK_HOME: to = ctrl ? 0 : lines[li].start; break;
    // In a wrapped line this is the blank it was broken at, which LineIndexOf still counts to the
    // same line, so the caret doesn't jump to the next.
    case VK_END: to = ctrl ? text.size() : lines[li].end; break;
    case VK_UP:
    case VK_DOWN: {
      if ((key == VK_UP && li == 0) || (key == VK_DOWN && li + 1 >= lines.size())) break;
      const size_t next = key == VK_UP ? li - 1 : li + 1;
      // Keeps the caret's pixel position, not its character count. It is measured anew on each
      // press, so after passing through a short line the caret stays near that line's end.
      to = NearestIn(look, shown, lines[next], Width(look, shown, lines[li].start, caret));
      break;
    }
    case VK_DELETE:
      if (caret < text.size()) {
        text.erase(caret, BreakAt(text, caret) ? 2 : 1);
        SetEditText(hwnd, words, look, text, caret);
      }
      // Delete at the end of the text changes nothing but still counts as handled. It returns here
      // because SetEditText has already placed the caret.
      return true;
    default:
      return false;
  }
  SetCaret(hwnd, words, look, to);
  return true;
}

void EditChar(HWND hwnd, const EditWords& words, const EditLook& look, char ch) {
  if (ch == '\b') {
    std::string text = EditText(hwnd);
    const size_t caret = EditCaret(hwnd, words, text);
    if (caret == 0) return;
    const size_t from = caret - (BreakBefore(text, caret) ? 2 : 1);
    text.erase(from, caret - from);
    SetEditText(hwnd, words, look, text, from);
    return;
  }
  // Without the cast, characters from 0x80 up would be negative where char is signed and be
  // dropped along with the control characters.
  if (static_cast<unsigned char>(ch) < 0x20) return;
  Insert(hwnd, words, look, std::string_view(&ch, 1));
}

void EditNewLine(HWND hwnd, const EditWords& words, const EditLook& look) {
  if (look.multiLine) Insert(hwnd, words, look, "\r\n");
}

void EditClick(HWND hwnd, const EditWords& words, const EditLook& look, int x, int y) {
  const std::string text = EditText(hwnd);
  const std::string shown = Shown(look, text);
  const std::vector<EditLine> lines = LayOutEdit(look, text);
  const int row = (y - look.inside.top) / LineHeight(look) + GetWindowWord(hwnd, words.topLine);
  const EditLine& line = lines[static_cast<size_t>(std::clamp<int>(row, 0, static_cast<int>(lines.size()) - 1))];
  const int scroll = static_cast<int16_t>(GetWindowWord(hwnd, words.scrollX));
  // Undoes the offsets PaintEditText adds (box, scroll and alignment), so the two must change
  // together.
  SetCaret(hwnd, words, look, NearestIn(look, shown, line, x - look.inside.left + scroll - LineLeft(look, shown, line)));
}

void FollowTextRow(HWND hwnd, const ControlView& v, const EditWords& words, const EditLook& look, WPARAM row,
                   int16_t flagsWord, WORD readBit, bool shown, bool atStart) {
  if (!v) return;
  const WORD flags = GetWindowWord(hwnd, flagsWord);
  // Once the bit is set, only a change of the Text row gets past here; other rows would otherwise
  // wipe out what was typed.
  if ((flags & readBit) && static_cast<int>(row) != FindRow(*v.def(), "Text")) return;
  SetWindowWord(hwnd, flagsWord, flags | readBit);
  const std::string text = shown ? v.Text("Text").substr(0, look.limit) : std::string();
  SetEditText(hwnd, words, look, text, atStart ? 0 : text.size());
}

bool EditMessage(HWND hwnd, UINT msg, WPARAM wp, const EditWords& words, EditLook (*look)(HWND)) {
  switch (msg) {
    case WM_CHAR:
      // CR and LF are swallowed: returning true keeps them from going on as unhandled, and the
      // break itself comes from EditNewLine.
      if (wp != '\r' && wp != '\n') EditChar(hwnd, words, look(hwnd), static_cast<char>(wp));
      return true;
    case WM_SIZE:
    case WM_SETFOCUS:
      KeepCaretInView(hwnd, words, look(hwnd));
      return false;  // and on to default processing, which repaints
    default:
      return false;
  }
}

void PaintEditText(HDC dc, HWND hwnd, const EditWords& words, const EditLook& look, COLORREF colour,
                   COLORREF caretColour, bool focused) {
  const std::string text = EditText(hwnd);
  const std::string shown = Shown(look, text);
  const size_t caret = EditCaret(hwnd, words, text);
  const std::vector<EditLine> lines = LayOutEdit(look, text);
  // Limits a stale first line for this paint only; the stored word isn't changed. LayOutEdit never
  // returns an empty list, so size() - 1 can't wrap.
  const size_t top = std::min<size_t>(GetWindowWord(hwnd, words.topLine), lines.size() - 1);
  const int scroll = static_cast<int16_t>(GetWindowWord(hwnd, words.scrollX));
  const int lineHeight = LineHeight(look);
  const size_t caretLine = LineIndexOf(lines, caret);
  for (size_t i = top; i < lines.size(); ++i) {
    const int y = look.inside.top + static_cast<int>(i - top) * lineHeight;
    if (y >= look.inside.bottom) break;
    const EditLine& line = lines[i];
    const int x = look.inside.left - scroll + LineLeft(look, shown, line);
    st::DrawText(dc, look.inside, look.font, x, y, std::string_view(shown).substr(line.start, line.end - line.start),
                 colour);
    // Drawn after its line's text, so the caret lies over it. If its line is scrolled out of view
    // the loop never gets here and no caret shows.
    if (focused && i == caretLine) {
      const int cx = x + Width(look, shown, line.start, caret);
      st::Fill(dc, RECT{static_cast<int16_t>(cx), static_cast<int16_t>(y), static_cast<int16_t>(cx + 1),
                        static_cast<int16_t>(y + lineHeight)},
               caretColour);
    }
  }
}

}  // namespace vk::host::controls
