// form_file.h: the host's text form format, read and written as bytes.
//
// A form file is Windows-1252 text in lines ending in CR LF (LF alone is read
// too):
//
//   VERSION 2.00
//   Begin Form Form1
//      Caption         =   "Form1"
//      Begin Lumaro Lumaro1
//         Flash           =   -1  'True
//         LedType         =   1  ' 1 - Mono
//      End
//   End
//   Sub Form_Load ()          <- the form's Basic code, after its last End
//
// Parse() is a pure function over the bytes: it checks the syntax (blocks,
// property lines, quoted strings) and keeps every line as it was written, so
// that Write() of an unchanged document gives the same lines back. What the
// properties mean is the host's business (host.hpp); this layer knows only
// their shape. Write() always ends lines in CR LF.
//
// Errors: broken syntax is a ParseError with the 1-based line and column of
// the fault and a message that says what is wrong there; Parse never throws
// and never reads outside the bytes it is given.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vk::host::formfile {

// How a property's value is written.
enum class ValueKind {
  String,     // "text", inner quotes doubled
  Number,     // -1, 120, 2.5
  Colour,     // &H00C0C0C0&
  Reference,  // FORM1.FRX:0000, a value kept in the form's binary file
  Other,      // any other single token
};

struct PropertyLine {
  std::string name;
  std::string value;  // the value as written (a string with its quotes)
  ValueKind kind = ValueKind::Other;
  std::string text;   // a string's text (quotes removed, "" made "); else == value
  bool hasComment = false;
  std::string comment;  // after the ' (without it), e.g. "True" or " 1 - Mono"
  int nameColumn = 0;
  int valueColumn = 0;
};

enum class ItemKind {
  Line,      // a blank line or a comment, kept as it is
  Property,  // a property line
  Block,     // a nested Begin ... End block
};

struct Item {
  ItemKind kind = ItemKind::Line;
  int line = 0;        // 1-based line number in the parsed file (0: made by the host)
  std::string raw;     // the line as written, without its line ending; Write() writes this
  PropertyLine property;  // for ItemKind::Property
  size_t child = 0;       // for ItemKind::Block: index into Block::children
};

struct Block {
  std::string className;  // e.g. "Form", "Lumaro"
  std::string name;       // e.g. "Form1", "Lumaro1"
  int line = 0;           // line of the Begin
  int depth = 0;          // 0 for the form, 1 for its controls, ...
  std::string beginRaw;   // the Begin line as written
  std::string endRaw;     // the End line as written
  std::vector<Item> items;
  std::vector<Block> children;
};

struct Document {
  std::vector<std::string> before;  // blank or comment lines before VERSION
  std::string versionRaw;           // the VERSION line as written
  std::string version;              // e.g. "2.00"
  std::vector<std::string> between; // blank or comment lines between VERSION and Begin Form
  Block form;
  std::vector<std::string> code;    // every line after the form's End, as it was
  bool finalNewline = true;         // whether the last line ended in a line break
};

struct ParseError {
  int line = 0;
  int column = 0;
  std::string message;
};

struct ParseResult {
  std::optional<Document> document;  // set on success
  ParseError error;                  // set on failure
};

// Parses a whole form file. Accepts CR LF or LF line ends, spaces and tabs
// around the parts of a line, ' comments after any Begin, End or property
// line and on lines of their own, and keyword case (Begin/BEGIN). The only
// version read is 2.00.
[[nodiscard]] ParseResult Parse(std::string_view bytes);

// The document as bytes, every line ended in CR LF (the last one only if
// finalNewline).
[[nodiscard]] std::string Write(const Document& document);

// Helpers for writing lines the way the host writes them.

// "text" with inner quotes doubled.
[[nodiscard]] std::string QuoteString(std::string_view text);
// A property line: three blanks per depth, the name padded to 16 columns,
// then "=   " and the value (written as given, comment included).
[[nodiscard]] std::string FormatPropertyLine(int depth, std::string_view name, std::string_view value);
// "Begin <class> <name>" and "End", indented for depth.
[[nodiscard]] std::string FormatBeginLine(int depth, std::string_view className, std::string_view name);
[[nodiscard]] std::string FormatEndLine(int depth);

// The kind of a value token as written (without a comment).
[[nodiscard]] ValueKind ClassifyValue(std::string_view value);
// An identifier as the format names classes, controls and properties:
// a letter, then letters, digits or underscores.
[[nodiscard]] bool IsIdentifier(std::string_view text);

}  // namespace vk::host::formfile
