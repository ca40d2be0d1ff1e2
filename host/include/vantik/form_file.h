// form_file.h: the host's text form format, read and written as bytes.
//
// A form file is Windows-1252 text in lines ending in CR LF (LF alone, CR
// alone and runs of CRs before an LF are read too):
//
//   VERSION 2.00
//   Begin Form Form1
//      Caption         =   "Form1"
//      Begin Lumaro Lumaro1
//         Flash           =   -1  'True
//         LedType         =   1  'Mono
//      End
//   End
//   Sub Form_Load ()          <- the form's Basic code, after its last End
//
// Parse() is a pure function over the bytes: it checks the syntax (blocks,
// property lines, quoted strings) and keeps every line as it was written,
// with its own line end, so that Write() of an unchanged document gives back
// the same bytes. What the properties mean is the host's business
// (host.hpp); this layer knows only their shape, and the one way a property
// line the host writes looks (LineStyle, FormatPropertyLine, ReplaceValue).
//
// The top block is a Form or an MDIForm (an MDI parent form); any other kind
// there is refused, naming it.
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

// The longest name of a form or a control the host takes.
inline constexpr size_t kMaxNameLength = 40;
// The deepest a block lies in the file (the form's own block: 0).
inline constexpr int kMaxDepth = 32;

// A line outside the blocks (before VERSION, between it and the form, the
// code after the form), with its line end ("\r\n", "\n", "\r", "" for a
// last line without one).
struct Line {
  std::string text;
  std::string eol;
  bool operator==(const Line&) const = default;
};

struct PropertyLine {
  std::string name;
  std::string value;  // the value as written (a string with its quotes)
  ValueKind kind = ValueKind::Other;
  std::string text;   // a string's text (quotes removed, "" made "); else == value
  bool hasComment = false;
  std::string comment;  // after the ' (without it), e.g. "True" or " 1 - Mono"
  int nameColumn = 0;
  int equalsColumn = 0;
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
  std::string eol;     // its line end as written (empty: the document's)
  PropertyLine property;  // for ItemKind::Property
  size_t child = 0;       // for ItemKind::Block: index into Block::children
};

struct Block {
  std::string className;  // e.g. "Form", "Lumaro"
  std::string name;       // e.g. "Form1", "Lumaro1"
  int line = 0;           // line of the Begin
  int nameColumn = 0;     // column of the name on the Begin line
  int depth = 0;          // 0 for the form, 1 for its controls, ...
  std::string beginRaw;   // the Begin line as written
  std::string endRaw;     // the End line as written
  std::string beginEol;   // their line ends (empty: the document's)
  std::string endEol;
  std::vector<Item> items;
  std::vector<Block> children;
};

struct Document {
  std::vector<Line> before;   // blank or comment lines before VERSION
  std::string versionRaw;     // the VERSION line as written
  std::string versionEol;
  std::string version;        // e.g. "2.00"
  std::vector<Line> between;  // blank or comment lines between VERSION and Begin Form
  Block form;                 // a Form or an MDIForm (form.className says which)
  std::vector<Line> code;     // every line after the form's End, as it was
  // The line end of lines the host adds: the file's first one, CR LF for a
  // new document.
  std::string eol = "\r\n";
  bool finalNewline = true;  // whether the file's last line had a line end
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

// Parses a whole form file. Accepts any of the line ends above, blank lines,
// spaces and tabs around the parts of a line, ' comments after any Begin,
// End or property line and on lines of their own, and keywords in any case
// (Begin/BEGIN). The only version read is 2.00. A file that starts with a
// UTF-8 byte order mark is refused with a message of its own: such a file
// was saved as UTF-8, and its texts would be misread as Windows-1252.
// Messages quote the file's text only through vk::Printable.
[[nodiscard]] ParseResult Parse(std::string_view bytes);

// The document as bytes: every line with its own line end (lines without
// one get document.eol), so that Write(Parse(bytes)) == bytes.
[[nodiscard]] std::string Write(const Document& document);

// ---- Lines the host writes -----------------------------------------------------
//
// A property line is the indentation, the name padded so that the = stands
// in the block's = column (one blank at least), the blanks after the =, and
// the value as FileValue texts give it ("-1  'True", "3  'Normal", "45",
// "\"text\""). A block whose lines were written some other way keeps that
// way: the style is taken from its first property line.
struct LineStyle {
  std::string indent;     // the blanks (or tabs) before the name
  int equalsColumn = 0;   // 1-based column of the =
  int gap = 3;            // blanks between the = and the value
  int minBlanks = 1;      // blanks before the = when the name reaches its column
};
// The host's own style for lines `depth` levels in (1: the form's own
// properties): three blanks a level, the name padded to 16 columns, then
// "=   ".
[[nodiscard]] LineStyle HostStyle(int depth);
// The style of the block's first property line, or HostStyle(block.depth + 1).
[[nodiscard]] LineStyle BlockStyle(const Block& block);
[[nodiscard]] std::string FormatPropertyLine(const LineStyle& style, std::string_view name, std::string_view value);
// The host's style at `depth`: FormatPropertyLine(HostStyle(depth), ...).
[[nodiscard]] std::string FormatPropertyLine(int depth, std::string_view name, std::string_view value);
// The line `raw` (parsed as `line`) with a new value in place of the old one:
// everything before the value stays. A value that brings its own comment
// ("-1  'True") replaces the old comment; any other keeps the blanks and the
// comment that followed the old value.
[[nodiscard]] std::string ReplaceValue(std::string_view raw, const PropertyLine& line, std::string_view value);
// The Begin line of `block` with `name` in place of the block's name.
[[nodiscard]] std::string RenameBegin(const Block& block, std::string_view name);

// The block (and every block inside it) moved to `depth`: each of its
// lines gets three blanks more at its start for each level deeper, or
// loses up to three blanks for each level less; blank lines stay empty,
// and what follows the indentation stays as it was written.
void Reindent(Block& block, int depth);

// "text" with inner quotes doubled.
[[nodiscard]] std::string QuoteString(std::string_view text);
// "Begin <class> <name>" and "End", indented for depth.
[[nodiscard]] std::string FormatBeginLine(int depth, std::string_view className, std::string_view name);
[[nodiscard]] std::string FormatEndLine(int depth);

// The kind of a value token as written (without a comment).
[[nodiscard]] ValueKind ClassifyValue(std::string_view value);
// An identifier as the format names classes, controls and properties:
// a letter, then letters, digits or underscores.
[[nodiscard]] bool IsIdentifier(std::string_view text);

}  // namespace vk::host::formfile
