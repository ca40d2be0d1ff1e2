// property_table.h: the host's own control classes, each described by one
// table of its properties.
//
// A property is declared once, as one row: its name, its kind (which says
// how a value is read from the text a person types or the form file holds,
// and how it is written back), its value texts, its default as the form
// file writes it, and the standard property of the host it is, if any. The
// form reader and writer, `info`, the API and the property window all
// iterate these rows; none of them keeps a list of names of its own.
//
// A class is a table, a window class (registered with the platform by the
// class's own file under controls/, with its window procedure and its
// window extra bytes) and a few facts: whether it is drawn at run time,
// whether it holds other controls, and whether Tab stops on it.
//
// Rows common to many classes (Left, BackColor, FontName, ...) are
// declared once in common_properties.h and listed by every class that has
// them; a class that wants another default says so with WithDefault.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vantik/win16.h"

namespace vk::host::internal {
struct Value;
}

namespace vk::host::controls {

enum class Kind : uint8_t {
  Text,     // "a text", one line
  Integer,  // a 16-bit whole number: -32768 to 32767
  Long,     // a 32-bit whole number
  Boolean,  // True (-1) or False (0); any number, 0 being False
  Enum,     // 0 .. the last value text, or one of the texts
  Colour,   // &H00BBGGRR&, or a system colour &H800000xx&
  Single,   // a number with a fraction: 8.25
  Position, // a place in the container's scale (the host's Left and Top)
  Size,     // a size in the container's scale, not below 0
};

struct PropertyDef {
  constexpr PropertyDef() = default;
  constexpr PropertyDef(const char* n, Kind k, const char* d, std::span<const char* const> texts = {}, int std = -1)
      : name(n), kind(k), defaultText(d), valueTexts(texts), standard(std) {}
  const char* name = "";
  Kind kind = Kind::Integer;
  const char* defaultText = "0";           // as the form file writes it (a Text without quotes)
  std::span<const char* const> valueTexts; // Enum: "0 - None", "1 - Fixed Single", ...
  int standard = -1;                       // the host's standard property (VBSP_*), else -1
};

constexpr PropertyDef WithDefault(PropertyDef p, const char* defaultText) {
  p.defaultText = defaultText;
  return p;
}

enum class Drawn : uint8_t { Drawn, Invisible };  // Invisible: a Timer, a dialog: not drawn at run time

struct ClassDef {
  const char* name = "";         // "CommandButton", also the window class's name
  const char* defaultName = "";  // "Command": Command1, Command2, ...
  std::span<const PropertyDef> properties;
  WNDPROC proc = nullptr;        // the window procedure of the window class
  int16_t extraBytes = 0;        // the window extra bytes it declares
  Drawn drawn = Drawn::Drawn;
  bool container = false;        // controls may lie inside it
  bool tabStop = false;          // the focus stops on it (when visible and enabled)
  bool takesText = false;        // focused, it takes what is typed (a text box)
  int16_t pushWord = -1;         // a push button: the word of its press (push_input.hpp), which Enter presses
};

// Adds a class to the host's classes; each class's file does this at
// namespace scope with a ClassRegistrar.
struct ClassRegistrar {
  explicit ClassRegistrar(const ClassDef& def);
};
[[nodiscard]] std::span<const ClassDef* const> AllClasses();
// The class of that name without regard to case, or nullptr.
[[nodiscard]] const ClassDef* FindClassDef(std::string_view name);
// The row of that name without regard to case, or -1.
[[nodiscard]] int FindRow(const ClassDef& def, std::string_view name);

// ---- Values of a row's kind ---------------------------------------------------

// The value of `text` (as typed, or the file's token; a Text without its
// quotes), or nullopt with `error` saying why: "... is no value of NAME: ...".
[[nodiscard]] std::optional<internal::Value> Parse(const PropertyDef& row, std::string_view text, std::string* error);
// The value as the form file writes it ("a text" quoted, -1  'True, &H00FF0000&).
[[nodiscard]] std::string FileText(const PropertyDef& row, const internal::Value& v);
// The value as the API and `info` show it (a text as it stands, True/False).
[[nodiscard]] std::string ShownText(const PropertyDef& row, const internal::Value& v);
// The default value of the row (its defaultText parsed).
[[nodiscard]] internal::Value DefaultOf(const PropertyDef& row);
// Whether the form file writes the value in double quotes.
[[nodiscard]] constexpr bool IsQuoted(Kind k) { return k == Kind::Text; }

// A colour value of the file as a COLORREF: &H00BBGGRR& as it is, the
// system colours &H800000xx& through GetSysColor.
[[nodiscard]] COLORREF ColourOf(LONG value);

}  // namespace vk::host::controls
