// form_file.cpp: reading and writing the host's text form format.
//
// The reader splits the bytes into lines, then walks them with a stack of
// open blocks. Every line is kept as written (Item::raw), so the writer only
// joins lines; the host replaces the lines it rewrites. Nesting is bounded so
// that the recursive walks over a document (writer, host) stay shallow
// whatever the input.
#include "vantik/form_file.h"

#include "property_value.h"
#include "vantik/printable.h"

namespace vk::host::formfile {
namespace {

constexpr int kMaxDepth = 32;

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
  int number = 0;
};

// Splits at LF; a CR right before the LF belongs to the line end.
std::vector<SourceLine> SplitLines(std::string_view bytes, bool* finalNewline) {
  std::vector<SourceLine> lines;
  size_t start = 0;
  int number = 1;
  *finalNewline = false;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    size_t end = lf == std::string_view::npos ? bytes.size() : lf;
    size_t textEnd = end;
    if (lf != std::string_view::npos && textEnd > start && bytes[textEnd - 1] == '\r') --textEnd;
    lines.push_back({bytes.substr(start, textEnd - start), number++});
    if (lf == std::string_view::npos) {
      start = bytes.size();
    } else {
      start = lf + 1;
      if (start == bytes.size()) *finalNewline = true;
    }
  }
  return lines;
}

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
    std::string_view name = c.Word(false);
    if (!IsIdentifier(name)) return ErrorAt(nameColumn, "Begin " + std::string(cls) + " needs a control name");
    if (!RestIsEmptyOrComment(c)) return ErrorAt(c.Column(), "unexpected text after Begin " + std::string(cls) + " " + std::string(name));
    p.kind = LineParse::Begin;
    p.className = std::string(cls);
    p.name = std::string(name);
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
  Document doc;
  std::vector<SourceLine> lines = SplitLines(bytes, &doc.finalNewline);
  size_t i = 0;

  // Blank or comment lines, then VERSION 2.00.
  while (i < lines.size() && IsBlankOrComment(lines[i].text)) doc.before.emplace_back(lines[i++].text);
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
                  "form file version \"" + doc.version + "\" is not read; the version read is 2.00");
    if (!RestIsEmptyOrComment(c)) return Fail(lines[i].number, c.Column(), "unexpected text after VERSION 2.00");
    doc.versionRaw = std::string(lines[i].text);
    ++i;
  }

  // Blank or comment lines, then Begin Form.
  while (i < lines.size() && IsBlankOrComment(lines[i].text)) doc.between.emplace_back(lines[i++].text);
  if (i == lines.size()) return Fail(static_cast<int>(lines.size()) + 1, 1, "the file holds no form (Begin Form ...)");
  {
    LineParse p = ParseBlockLine(lines[i].text);
    if (p.kind == LineParse::Error) return Fail(lines[i].number, p.errorColumn, p.errorMessage);
    if (p.kind != LineParse::Begin || !EqualsNoCase(p.className, "Form"))
      return Fail(lines[i].number, FirstColumn(lines[i].text), "expected Begin Form <name>");
    doc.form.className = p.className;
    doc.form.name = p.name;
    doc.form.line = lines[i].number;
    doc.form.depth = 0;
    doc.form.beginRaw = std::string(lines[i].text);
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
        child.depth = top->depth + 1;
        child.beginRaw = std::string(line.text);
        top->children.push_back(std::move(child));
        open.push_back(&top->children.back());
        break;
      }
      case LineParse::End:
        top->endRaw = std::string(line.text);
        open.pop_back();
        break;
    }
  }
  if (!open.empty()) {
    const Block* unclosed = open.back();
    return Fail(unclosed->line, FirstColumn(unclosed->beginRaw),
                "Begin " + unclosed->className + " " + unclosed->name + " is not closed by an End");
  }
  for (; i < lines.size(); ++i) doc.code.emplace_back(lines[i].text);

  ParseResult r;
  r.document = std::move(doc);
  return r;
}

namespace {

void WriteLine(std::string& out, std::string_view line) {
  out.append(line);
  out.append("\r\n");
}

void WriteBlock(std::string& out, const Block& block) {
  WriteLine(out, block.beginRaw);
  for (const Item& item : block.items) {
    if (item.kind == ItemKind::Block) {
      if (item.child < block.children.size()) WriteBlock(out, block.children[item.child]);
    } else {
      WriteLine(out, item.raw);
    }
  }
  WriteLine(out, block.endRaw);
}

}  // namespace

std::string Write(const Document& document) {
  std::string out;
  for (const std::string& line : document.before) WriteLine(out, line);
  WriteLine(out, document.versionRaw);
  for (const std::string& line : document.between) WriteLine(out, line);
  WriteBlock(out, document.form);
  for (const std::string& line : document.code) WriteLine(out, line);
  if (!document.finalNewline && out.size() >= 2) out.resize(out.size() - 2);
  return out;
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

std::string FormatPropertyLine(int depth, std::string_view name, std::string_view value) {
  std::string out(static_cast<size_t>(3 * depth), ' ');
  out.append(name);
  size_t pad = name.size() < 16 ? 16 - name.size() : 1;
  out.append(pad, ' ');
  out.append("=   ");
  out.append(value);
  return out;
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
