// form_file.cpp: reading and writing the host's text form format.
//
// The reader splits the bytes into lines, then walks them with a stack of
// open blocks. Every line is kept as written (Item::raw) with its line end,
// so the writer only joins lines; the host replaces the lines it rewrites. Nesting is bounded so
// that the recursive walks over a document (writer, host) stay shallow
// whatever the input.
#include "vantik/form_file.h"

#include <algorithm>

#include "property_value.h"
#include "vantik/printable.h"

namespace vk::host::formfile {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) { return IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '_'; }
bool IsHexDigit(char c) {
  return IsAsciiDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

using value::EqualsNoCase;

struct SourceLine {
  std::string_view text;  // without its line end
  std::string_view eol;
  int number = 0;
};

// A line ends at an LF, or at a run of CRs with or without an LF after it:
// CR LF and LF as editors write them, CR alone as old Macintosh editors did,
// and CR CR LF as a text mode transfer makes of CR LF. A run counts as one
// line end, so line numbers are those a person counts in an editor.
std::vector<SourceLine> SplitLines(std::string_view bytes) {
  std::vector<SourceLine> lines;
  size_t start = 0;
  int number = 1;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    size_t next = end;
    while (next < bytes.size() && bytes[next] == '\r') ++next;
    if (next < bytes.size() && bytes[next] == '\n') ++next;
    lines.push_back({bytes.substr(start, end - start), bytes.substr(end, next - end), number++});
    start = next;
  }
  return lines;
}

Line Kept(const SourceLine& line) { return {std::string(line.text), std::string(line.eol)}; }

// A cursor over one line that reports columns 1-based.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}
  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }
  [[nodiscard]] bool AtEnd() const { return pos_ >= text_.size(); }
  [[nodiscard]] char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  [[nodiscard]] int Column() const { return static_cast<int>(pos_) + 1; }
  [[nodiscard]] size_t Pos() const { return pos_; }
  void Advance(size_t n = 1) { pos_ = pos_ + n > text_.size() ? text_.size() : pos_ + n; }
  // Letters, digits and underscores (and dots if allowed) from here.
  std::string_view Word(bool allowDots) {
    size_t start = pos_;
    while (pos_ < text_.size() && (IsWordChar(text_[pos_]) || (allowDots && text_[pos_] == '.'))) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  [[nodiscard]] std::string_view Rest() const { return text_.substr(pos_); }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// True if only blanks and an optional comment remain.
bool RestIsEmptyOrComment(LineCursor& c) {
  c.SkipBlanks();
  return c.AtEnd() || c.Peek() == '\'';
}

bool IsBlankOrComment(std::string_view text) {
  LineCursor c(text);
  return RestIsEmptyOrComment(c);
}

// The column of the line's first character that is no blank, where an error
// about the whole line points.
int FirstColumn(std::string_view text) {
  LineCursor c(text);
  c.SkipBlanks();
  return c.Column();
}

ParseResult Fail(int line, int column, std::string message) {
  ParseResult r;
  r.error = {line, column, std::move(message)};
  return r;
}

// What one line inside a block is.
struct LineParse {
  enum Kind { Blank, Begin, End, Property, Error } kind = Blank;
  std::string className;
  std::string name;
  int nameColumn = 0;
  PropertyLine property;
  int errorColumn = 0;
  std::string errorMessage;
};

LineParse ErrorAt(int column, std::string message) {
  LineParse p;
  p.kind = LineParse::Error;
  p.errorColumn = column;
  p.errorMessage = std::move(message);
  return p;
}

// The value after "=", then an optional comment.
LineParse ParseValue(LineCursor& c, LineParse p) {
  c.SkipBlanks();
  if (c.AtEnd() || c.Peek() == '\'')
    return ErrorAt(c.Column(), "property " + p.property.name + " has no value after =");
  p.property.valueColumn = c.Column();
  std::string_view rest = c.Rest();
  if (c.Peek() == '"') {
    std::string text;
    size_t i = 1;
    bool closed = false;
    while (i < rest.size()) {
      if (rest[i] == '"') {
        if (i + 1 < rest.size() && rest[i + 1] == '"') {
          text.push_back('"');
          i += 2;
          continue;
        }
        closed = true;
        ++i;
        break;
      }
      text.push_back(rest[i]);
      ++i;
    }
    if (!closed)
      return ErrorAt(p.property.valueColumn, "the text of property " + p.property.name + " is not closed by a \"");
    c.Advance(i);
    p.property.kind = ValueKind::String;
    p.property.value = std::string(rest.substr(0, i));
    p.property.text = std::move(text);
  } else {
    size_t i = 0;
    while (i < rest.size() && !IsBlank(rest[i]) && rest[i] != '\'') ++i;
    c.Advance(i);
    p.property.value = std::string(rest.substr(0, i));
    p.property.kind = ClassifyValue(p.property.value);
    p.property.text = p.property.value;
  }
  c.SkipBlanks();
  if (!c.AtEnd()) {
    if (c.Peek() != '\'')
      return ErrorAt(c.Column(), "unexpected text after the value of property " + p.property.name);
    p.property.hasComment = true;
    p.property.comment = std::string(c.Rest().substr(1));
  }
  return p;
}

LineParse ParseBlockLine(std::string_view text) {
  LineParse p;
  if (size_t nul = text.find('\0'); nul != std::string_view::npos)
    return ErrorAt(static_cast<int>(nul) + 1, "the line holds a NUL byte");
  LineCursor c(text);
  c.SkipBlanks();
  if (c.AtEnd() || c.Peek() == '\'') return p;  // blank or comment
  int wordColumn = c.Column();
  std::string_view word = c.Word(false);
  LineCursor afterWord = c;
  c.SkipBlanks();
  if (!word.empty() && c.Peek() == '=') {
    if (!IsIdentifier(word)) return ErrorAt(wordColumn, Quoted(word, '"') + " is no property name");
    p.kind = LineParse::Property;
    p.property.name = std::string(word);
    p.property.nameColumn = wordColumn;
    p.property.equalsColumn = c.Column();
    c.Advance();
    return ParseValue(c, std::move(p));
  }
  if (EqualsNoCase(word, "End") && (afterWord.AtEnd() || IsBlank(afterWord.Peek()) || afterWord.Peek() == '\'')) {
    if (!RestIsEmptyOrComment(c)) return ErrorAt(c.Column(), "unexpected text after End");
    p.kind = LineParse::End;
    return p;
  }
  if (EqualsNoCase(word, "Begin") && !afterWord.AtEnd() && IsBlank(afterWord.Peek())) {
    int classColumn = c.Column();
    std::string_view cls = c.Word(true);
    if (cls.empty() || !IsAsciiAlpha(cls.front()))
      return ErrorAt(classColumn, "Begin needs a control class and a name");
    if (c.AtEnd() || !IsBlank(c.Peek()))
      return ErrorAt(c.Column(), "Begin " + std::string(cls) + " needs a name after the class");
    c.SkipBlanks();
    int nameColumn = c.Column();
    const std::string_view rest = c.Rest();
    std::string_view name = c.Word(false);
    if (!IsIdentifier(name)) {
      // The message names what stands where the name should be.
      const std::string_view token = rest.substr(0, std::min(rest.find_first_of(" \t'"), rest.size()));
      if (token.empty()) return ErrorAt(nameColumn, "Begin " + std::string(cls) + " needs a control name");
      return ErrorAt(nameColumn, Quoted(token) + " is no control name: a name starts with a letter and holds only "
                                                 "letters, digits and _");
    }
    if (!RestIsEmptyOrComment(c)) return ErrorAt(c.Column(), "unexpected text after Begin " + std::string(cls) + " " + std::string(name));
    p.kind = LineParse::Begin;
    p.className = std::string(cls);
    p.name = std::string(name);
    p.nameColumn = nameColumn;
    return p;
  }
  return ErrorAt(wordColumn, "expected a property (Name = value), Begin or End");
}

}  // namespace

bool IsIdentifier(std::string_view text) {
  if (text.empty() || !IsAsciiAlpha(text.front())) return false;
  for (char ch : text) {
    if (!IsWordChar(ch)) return false;
  }
  return true;
}

ValueKind ClassifyValue(std::string_view v) {
  if (v.empty()) return ValueKind::Other;
  if (v.front() == '"') return ValueKind::String;
  {
    size_t i = 0;
    if (v[i] == '-' || v[i] == '+') ++i;
    size_t digits = i;
    while (i < v.size() && IsAsciiDigit(v[i])) ++i;
    bool number = i > digits;
    if (number && i < v.size() && v[i] == '.') {
      size_t frac = ++i;
      while (i < v.size() && IsAsciiDigit(v[i])) ++i;
      number = i > frac;
    }
    if (number && i == v.size()) return ValueKind::Number;
  }
  if (v.size() >= 4 && (v[0] == '&') && (v[1] == 'H' || v[1] == 'h') && v.back() == '&') {
    bool hex = true;
    for (size_t i = 2; i + 1 < v.size(); ++i) hex = hex && IsHexDigit(v[i]);
    if (hex) return ValueKind::Colour;
  }
  size_t colon = v.rfind(':');
  if (colon != std::string_view::npos && colon > 0 && colon + 1 < v.size()) {
    bool hex = true;
    for (size_t i = colon + 1; i < v.size(); ++i) hex = hex && IsHexDigit(v[i]);
    if (hex && v.substr(0, colon).find('.') != std::string_view::npos) return ValueKind::Reference;
  }
  return ValueKind::Other;
}

ParseResult Parse(std::string_view bytes) {
  // Refused rather than skipped: a file with the mark was saved as UTF-8, so
  // its accented letters are two bytes each and would come back as other
  // letters, and the host itself reads no such file.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
    return Fail(1, 1,
                "the file starts with a UTF-8 byte order mark (the bytes EF BB BF): a form file is Windows-1252 "
                "text without one; save it again as Windows-1252 (ANSI)");
  Document doc;
  std::vector<SourceLine> lines = SplitLines(bytes);
  for (const SourceLine& line : lines) {
    if (!line.eol.empty()) {
      doc.eol = std::string(line.eol);
      break;
    }
  }
  doc.finalNewline = lines.empty() || !lines.back().eol.empty();
  size_t i = 0;

  // Blank or comment lines, then VERSION 2.00.
  while (i < lines.size() && IsBlankOrComment(lines[i].text)) doc.before.push_back(Kept(lines[i++]));
  if (i == lines.size()) return Fail(static_cast<int>(i) + 1, 1, "the file holds no VERSION line and no form");
  {
    LineCursor c(lines[i].text);
    c.SkipBlanks();
    int column = c.Column();
    if (!EqualsNoCase(c.Word(false), "VERSION") || c.AtEnd() || !IsBlank(c.Peek()))
      return Fail(lines[i].number, column, "expected VERSION 2.00 before the form");
    c.SkipBlanks();
    int versionColumn = c.Column();
    std::string_view rest = c.Rest();
    size_t n = 0;
    while (n < rest.size() && !IsBlank(rest[n]) && rest[n] != '\'') ++n;
    doc.version = std::string(rest.substr(0, n));
    c.Advance(n);
    if (doc.version != "2.00")
      return Fail(lines[i].number, versionColumn,
                  "form file version \"" + Printable(doc.version) + "\" is not read; the version read is 2.00");
    if (!RestIsEmptyOrComment(c)) return Fail(lines[i].number, c.Column(), "unexpected text after VERSION 2.00");
    doc.versionRaw = std::string(lines[i].text);
    doc.versionEol = std::string(lines[i].eol);
    ++i;
  }

  // Blank or comment lines, then Begin Form (or MDIForm).
  while (i < lines.size() && IsBlankOrComment(lines[i].text)) doc.between.push_back(Kept(lines[i++]));
  if (i == lines.size()) return Fail(static_cast<int>(lines.size()) + 1, 1, "the file holds no form (Begin Form ...)");
  {
    LineParse p = ParseBlockLine(lines[i].text);
    if (p.kind == LineParse::Error) return Fail(lines[i].number, p.errorColumn, p.errorMessage);
    if (p.kind != LineParse::Begin) return Fail(lines[i].number, FirstColumn(lines[i].text), "expected Begin Form <name>");
    if (!EqualsNoCase(p.className, "Form") && !EqualsNoCase(p.className, "MDIForm"))
      return Fail(lines[i].number, FirstColumn(lines[i].text),
                  "the file's top block is a " + p.className + " (Begin " + p.className + " " + p.name +
                      "); a form file holds a Form or an MDIForm there");
    doc.form.className = p.className;
    doc.form.name = p.name;
    doc.form.line = lines[i].number;
    doc.form.nameColumn = p.nameColumn;
    doc.form.depth = 0;
    doc.form.beginRaw = std::string(lines[i].text);
    doc.form.beginEol = std::string(lines[i].eol);
    ++i;
  }

  // The blocks. Pointers into children stay valid: a parent's children only
  // grow while none of its earlier children is open.
  std::vector<Block*> open{&doc.form};
  for (; i < lines.size() && !open.empty(); ++i) {
    const SourceLine& line = lines[i];
    LineParse p = ParseBlockLine(line.text);
    Block* top = open.back();
    // The line as an item of the open block, kept as it was written.
    auto add = [&](ItemKind kind) -> Item& {
      Item& item = top->items.emplace_back();
      item.kind = kind;
      item.line = line.number;
      item.raw = std::string(line.text);
      item.eol = std::string(line.eol);
      return item;
    };
    switch (p.kind) {
      case LineParse::Error:
        return Fail(line.number, p.errorColumn, p.errorMessage);
      case LineParse::Blank:
        add(ItemKind::Line);
        break;
      case LineParse::Property:
        add(ItemKind::Property).property = std::move(p.property);
        break;
      case LineParse::Begin: {
        if (top->depth + 1 > kMaxDepth)
          return Fail(line.number, FirstColumn(line.text), "blocks are nested deeper than " + std::to_string(kMaxDepth));
        add(ItemKind::Block).child = top->children.size();
        Block child;
        child.className = std::move(p.className);
        child.name = std::move(p.name);
        child.line = line.number;
        child.nameColumn = p.nameColumn;
        child.depth = top->depth + 1;
        child.beginRaw = std::string(line.text);
        child.beginEol = std::string(line.eol);
        top->children.push_back(std::move(child));
        open.push_back(&top->children.back());
        break;
      }
      case LineParse::End:
        top->endRaw = std::string(line.text);
        top->endEol = std::string(line.eol);
        open.pop_back();
        break;
    }
  }
  if (!open.empty()) {
    const Block* unclosed = open.back();
    return Fail(unclosed->line, FirstColumn(unclosed->beginRaw),
                "Begin " + unclosed->className + " " + unclosed->name + " is not closed by an End");
  }
  for (; i < lines.size(); ++i) doc.code.push_back(Kept(lines[i]));

  ParseResult r;
  r.document = std::move(doc);
  return r;
}

namespace {

// Joins lines; a line the host made (no line end of its own) gets the
// document's. Only the file's last line can have none of its own and keep
// it so: the End of the form, or the code's last line.
class LineWriter {
 public:
  explicit LineWriter(const Document& doc) : doc_(doc) {}
  void Add(std::string_view text, const std::string& eol) {
    out_.append(text);
    last_ = eol.empty() ? doc_.eol : eol;
    lastMade_ = eol.empty();
    out_.append(last_);
  }
  void Block(const formfile::Block& block) {
    Add(block.beginRaw, block.beginEol);
    for (const Item& item : block.items) {
      if (item.kind == ItemKind::Block) {
        if (item.child < block.children.size()) Block(block.children[item.child]);
      } else {
        Add(item.raw, item.eol);
      }
    }
    Add(block.endRaw, block.endEol);
  }
  // A file whose last line had no line end keeps it that way.
  std::string Finish(bool lastHadNone) {
    if (lastHadNone && lastMade_) out_.resize(out_.size() - last_.size());
    return std::move(out_);
  }

 private:
  const Document& doc_;
  std::string out_;
  std::string last_;
  bool lastMade_ = false;
};

}  // namespace

std::string Write(const Document& document) {
  LineWriter w(document);
  for (const Line& line : document.before) w.Add(line.text, line.eol);
  w.Add(document.versionRaw, document.versionEol);
  for (const Line& line : document.between) w.Add(line.text, line.eol);
  w.Block(document.form);
  for (const Line& line : document.code) w.Add(line.text, line.eol);
  return w.Finish(!document.finalNewline);
}

namespace {

// The line indented by `levels` more (fewer) levels; the blanks added
// (negative: taken away).
int Indent(std::string& raw, int levels) {
  if (levels > 0) {
    if (raw.find_first_not_of(" \t") == std::string::npos) return 0;  // a blank line
    raw.insert(0, static_cast<size_t>(3 * levels), ' ');
    return 3 * levels;
  }
  size_t n = 0;
  while (n < raw.size() && n < static_cast<size_t>(-3 * levels) && IsBlank(raw[n])) ++n;
  raw.erase(0, n);
  return -static_cast<int>(n);
}

}  // namespace

void Reindent(Block& block, int depth) {
  const int levels = depth - block.depth;
  block.depth = depth;
  if (levels == 0) return;
  block.nameColumn += Indent(block.beginRaw, levels);
  (void)Indent(block.endRaw, levels);
  for (Item& item : block.items) {
    if (item.kind == ItemKind::Block) continue;
    const int moved = Indent(item.raw, levels);
    if (item.kind == ItemKind::Property) {
      item.property.nameColumn += moved;
      item.property.equalsColumn += moved;
      item.property.valueColumn += moved;
    }
  }
  for (Block& child : block.children) Reindent(child, depth + 1);
}

std::string QuoteString(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"') out.push_back('"');
    out.push_back(ch);
  }
  out.push_back('"');
  return out;
}

LineStyle HostStyle(int depth) {
  LineStyle style;
  style.indent.assign(static_cast<size_t>(3 * std::max(depth, 0)), ' ');
  style.equalsColumn = static_cast<int>(style.indent.size()) + 17;
  style.gap = 3;
  return style;
}

LineStyle BlockStyle(const Block& block) {
  for (const Item& item : block.items) {
    if (item.kind != ItemKind::Property) continue;
    const PropertyLine& p = item.property;
    LineStyle style;
    style.indent = item.raw.substr(0, static_cast<size_t>(p.nameColumn - 1));
    style.equalsColumn = p.equalsColumn;
    style.gap = p.valueColumn - p.equalsColumn - 1;
    style.minBlanks = p.equalsColumn > p.nameColumn + static_cast<int>(p.name.size()) ? 1 : 0;
    return style;
  }
  return HostStyle(block.depth + 1);
}

std::string FormatPropertyLine(const LineStyle& style, std::string_view name, std::string_view value) {
  std::string out = style.indent;
  out.append(name);
  const size_t equalsAt = static_cast<size_t>(std::max(style.equalsColumn - 1, 0));
  out.append(std::max(out.size() < equalsAt ? equalsAt - out.size() : 0, static_cast<size_t>(std::max(style.minBlanks, 0))),
             ' ');
  out.push_back('=');
  out.append(static_cast<size_t>(std::max(style.gap, 0)), ' ');
  out.append(value);
  return out;
}

std::string FormatPropertyLine(int depth, std::string_view name, std::string_view value) {
  return FormatPropertyLine(HostStyle(depth), name, value);
}

std::string ReplaceValue(std::string_view raw, const PropertyLine& line, std::string_view value) {
  const size_t start = std::min(static_cast<size_t>(std::max(line.valueColumn - 1, 0)), raw.size());
  const size_t end = std::min(start + line.value.size(), raw.size());
  std::string out(raw.substr(0, start));
  out.append(value);
  // A text may hold a ' of its own; only a value outside quotes brings a comment.
  const bool ownComment = !value.empty() && value.front() != '"' && value.find('\'') != std::string_view::npos;
  if (!ownComment) out.append(raw.substr(end));
  return out;
}

std::string RenameBegin(const Block& block, std::string_view name) {
  const std::string& raw = block.beginRaw;
  const size_t start = std::min(static_cast<size_t>(std::max(block.nameColumn - 1, 0)), raw.size());
  const size_t end = std::min(start + block.name.size(), raw.size());
  return raw.substr(0, start) + std::string(name) + raw.substr(end);
}

std::string FormatBeginLine(int depth, std::string_view className, std::string_view name) {
  std::string out(static_cast<size_t>(3 * depth), ' ');
  out.append("Begin ");
  out.append(className);
  out.push_back(' ');
  out.append(name);
  return out;
}

std::string FormatEndLine(int depth) {
  std::string out(static_cast<size_t>(3 * depth), ' ');
  out.append("End");
  return out;
}

}  // namespace vk::host::formfile
