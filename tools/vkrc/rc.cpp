// rc.cpp: the resource script compiler. A script lists resources, one
// statement each:
//
//   8000 BITMAP "toolbox8000.bmp"        a picture by number (or name)
//   ABOUT ICON "about.ico"                an icon by name (or number)
//   ABOUT DIALOG x, y, cx, cy             a dialog template, then
//   STYLE expr / CAPTION "text" / FONT points, "face" / MENU name / CLASS "name"
//   BEGIN
//     CONTROL "text", id, "class", style, x, y, cx, cy
//     PUSHBUTTON / DEFPUSHBUTTON "text", id, x, y, cx, cy [, style]
//     LTEXT / CTEXT / RTEXT "text", id, x, y, cx, cy [, style]
//     ICON "name", id, x, y [, cx, cy [, style]]
//     EDITTEXT id, x, y, cx, cy [, style]
//   END
//
// with C comments, `{`/`}` for BEGIN/END, and style expressions made of
// numbers and style names joined by `|`. Memory options (MOVEABLE, PURE,
// ...) after the resource type are accepted and have no effect. Every
// message names the script, line and column.
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "vantik/resource_format.h"
#include "vantik/win16.h"
#include "vkrc.h"

namespace vk::rc {
namespace {

// Begin and Finish each stand for two spellings, BEGIN or `{` and END or `}`, so the parser tests
// one kind for either.
enum class Tok { End, Word, Number, String, Comma, Bar, Begin, Finish };

// Check kind before using number: the lexer sets number for Number tokens and otherwise leaves the
// value of an earlier token in place. For a number, text keeps the digits as written, with any
// minus sign, because messages and unquoted control names use it.
struct Token {
  Tok kind = Tok::End;
  std::string text;  // word or string contents
  int64_t number = 0;
  int line = 0, column = 0;
};

const std::map<std::string, uint32_t>& StyleNames() {
  // The platform's own values, so a script means what the platform reads.
#define VK_STYLE(name) {#name, static_cast<uint32_t>(name)}
  // The macro turns each name into both the lookup key and its value, so the two cannot drift
  // apart. Keys must be upper case, since Style() looks words up after Upper().
  static const std::map<std::string, uint32_t> names = {
      VK_STYLE(WS_OVERLAPPED), VK_STYLE(WS_POPUP),       VK_STYLE(WS_CHILD),      VK_STYLE(WS_VISIBLE),
      VK_STYLE(WS_DISABLED),   VK_STYLE(WS_BORDER),      VK_STYLE(WS_DLGFRAME),   VK_STYLE(WS_CAPTION),
      VK_STYLE(WS_SYSMENU),    VK_STYLE(WS_THICKFRAME),  VK_STYLE(WS_GROUP),      VK_STYLE(WS_TABSTOP),
      VK_STYLE(DS_SETFONT),    VK_STYLE(DS_MODALFRAME),  VK_STYLE(BS_PUSHBUTTON), VK_STYLE(BS_DEFPUSHBUTTON),
      VK_STYLE(SS_LEFT),       VK_STYLE(SS_CENTER),      VK_STYLE(SS_RIGHT),      VK_STYLE(SS_ICON),
      {"ES_LEFT", 0x0u},  // the platform's edit control has no styles of its own
  };
#undef VK_STYLE
  return names;
}

// Hands out one token per Next() call and tracks the position for messages. It keeps a reference
// to the text, not a copy, so the caller's string must outlive it.
class Lexer {
 public:
  Lexer(const std::string& path, const std::string& text) : path_(path), text_(text) {}

  // Reads the next token into t, reusing the caller's object. At the end of the text it keeps
  // returning End, so a parser may ask again without harm.
  bool Next(Token* t, std::string* error) {
    SkipSpace();
    // The position is taken before anything is consumed, so an unterminated string or comment is
    // reported where it opens, not where the text ran out.
    t->line = line_;
    t->column = column_;
    t->text.clear();
    if (at_ >= text_.size()) {
      t->kind = Tok::End;
      return true;
    }
    char c = text_[at_];
    if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '*') {
      size_t close = text_.find("*/", at_ + 2);
      if (close == std::string::npos) return Fail(t, "unterminated comment", error);
      while (at_ < close + 2) Advance();
      // Starting over records a new position, so the token after the comment reports its own line
      // and column.
      return Next(t, error);
    }
    if (c == '#') return Fail(t, "preprocessor lines are not supported", error);
    if (c == ',') return Single(t, Tok::Comma);
    if (c == '|') return Single(t, Tok::Bar);
    if (c == '{') return Single(t, Tok::Begin);
    if (c == '}') return Single(t, Tok::Finish);
    if (c == '"') return String(t, error);
    // A minus sign is part of the number, as there is no arithmetic: `-1` is one token.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') return Number(t, error);
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      // Dots belong to words so that a file name such as about.ico can stand without quotes. A
      // path with a slash, or a name starting with a digit, needs them.
      while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_' || text_[at_] == '.'))
        t->text += Advance();
      t->kind = Tok::Word;
      std::string u = Upper(t->text);
      // Only bare words become block marks; a quoted "END" has already been returned as a String.
      // text keeps the script's spelling for messages.
      if (u == "BEGIN") t->kind = Tok::Begin;
      if (u == "END") t->kind = Tok::Finish;
      return true;
    }
    return Fail(t, std::string("unexpected character '") + c + "'", error);
  }

  // Returns false in every case, so that callers can write `return Fail(...)`. The compiler
  // reports through it too, which gives all positioned messages one format.
  bool Fail(const Token* t, const std::string& message, std::string* error) const {
    *error = path_ + ":" + std::to_string(t->line) + ":" + std::to_string(t->column) + ": " + message;
    return false;
  }

 private:
  // Scanning must go through here, since moving at_ directly would leave line_ and column_ behind.
  // It does no bounds check: callers make sure that at_ is inside the text. Columns count bytes
  // from 1, a tab being one.
  char Advance() {
    char c = text_[at_++];
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    return c;
  }

  void SkipSpace() {
    while (at_ < text_.size()) {
      char c = text_[at_];
      if (std::isspace(static_cast<unsigned char>(c))) {
        Advance();
      } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/') {
        while (at_ < text_.size() && text_[at_] != '\n') Advance();
      } else {
        break;
      }
    }
  }

  bool Single(Token* t, Tok kind) {
    t->text = std::string(1, Advance());
    t->kind = kind;
    return true;
  }

  // Called with at_ on the opening quote. A string must close on its own line, so a forgotten
  // quote is caught there and does not swallow the statements after it.
  bool String(Token* t, std::string* error) {
    Advance();
    for (;;) {
      if (at_ >= text_.size() || text_[at_] == '\n') return Fail(t, "unterminated string", error);
      char c = Advance();
      if (c == '"') {
        // For example, `"say ""hi"""` gives say "hi". Two strings written with no space between
        // them therefore read as one string with a quote in the middle.
        if (at_ < text_.size() && text_[at_] == '"') {  // "" is a quote
          t->text += Advance();
          continue;
        }
        break;
      }
      // A backslash in a file name has to be doubled, as in "art\\box.bmp"; a single one starts an
      // escape, and `\b` is rejected as unknown.
      if (c == '\\' && at_ < text_.size()) {
        char e = Advance();
        switch (e) {
          case 'n': t->text += '\n'; break;
          case 't': t->text += '\t'; break;
          case '\\': t->text += '\\'; break;
          case '"': t->text += '"'; break;
          default: return Fail(t, std::string("unknown escape \\") + e, error);
        }
        continue;
      }
      t->text += c;
    }
    t->kind = Tok::String;
    return true;
  }

  bool Number(Token* t, std::string* error) {
    bool negative = false;
    if (text_[at_] == '-') {
      negative = true;
      Advance();
    }
    // Takes the whole run of letters and digits before judging it, so `12ab` is one bad number and
    // not 12 followed by a word.
    std::string digits;
    while (at_ < text_.size() && std::isalnum(static_cast<unsigned char>(text_[at_]))) digits += Advance();
    // The C long suffix is dropped: `100L` reads as 100.
    if (!digits.empty() && (digits.back() == 'L' || digits.back() == 'l')) digits.pop_back();
    int base = 10;
    size_t from = 0;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      base = 16;
      from = 2;
    }
    // Catches a lone `-`, and `-L` once its suffix is gone. A bare `0x` is too short to count as
    // hex and fails below on the x.
    if (digits.size() == from) return Fail(t, "expected a number", error);
    int64_t v = 0;
    for (size_t i = from; i < digits.size(); ++i) {
      // Anything that is not a hex digit becomes 99, which is above either base. In base 10 the
      // letter A becomes 10 and is refused by the same test.
      int d = std::isdigit(static_cast<unsigned char>(digits[i])) ? digits[i] - '0'
              : std::isxdigit(static_cast<unsigned char>(digits[i]))
                  ? std::toupper(static_cast<unsigned char>(digits[i])) - 'A' + 10
                  : 99;
      if (d >= base) return Fail(t, "\"" + digits + "\" is not a number", error);
      v = v * base + d;
      // Testing after each digit keeps v far from overflowing: it is at most 0xFFFFFFFF before a
      // step, and 16 times that plus 15 fits easily in 64 bits.
      if (v > 0xFFFFFFFFll) return Fail(t, "number " + digits + " is too large", error);
    }
    t->kind = Tok::Number;
    t->number = negative ? -v : v;
    t->text = (negative ? "-" : "") + digits;
    return true;
  }

  std::string path_;
  const std::string& text_;
  size_t at_ = 0;
  int line_ = 1, column_ = 1;
};

// A recursive descent parser with one token of lookahead. Each parsing method starts with tok_ on
// its first token and, on success, leaves tok_ on the one after its last. The first failure sets
// the error and false travels up to Run(), so resources added before it stay in the output list.
class Compiler {
 public:
  Compiler(const std::string& path, const std::string& text, const std::string& baseDir,
           std::vector<Resource>* out, std::vector<std::string>* deps, std::string* error)
      : lex_(path, text), path_(path), baseDir_(baseDir), out_(out), deps_(deps), error_(error) {}

  bool Run() {
    if (!Advance()) return false;
    while (tok_.kind != Tok::End) {
      if (!Statement()) return false;
    }
    return true;
  }

 private:
  bool Advance() { return lex_.Next(&tok_, error_); }
  bool Fail(const Token& t, const std::string& message) { return lex_.Fail(&t, message, error_); }
  // Checks the current token and moves past it; on a mismatch the token stays, and the message
  // says what was found.
  bool Expect(Tok kind, const char* what) {
    if (tok_.kind != kind) return Fail(tok_, std::string("expected ") + what + Found());
    return Advance();
  }
  std::string Found() const {
    switch (tok_.kind) {
      case Tok::End: return ", found the end of the file";
      case Tok::String: return ", found \"" + tok_.text + "\"";
      default: return ", found '" + tok_.text + "'";
    }
  }
  bool Comma() { return Expect(Tok::Comma, "','"); }

  // A number within [lo, hi]; -1 style ids are written as 0xFFFF by the caller.
  bool Int(int64_t lo, int64_t hi, const char* what, int64_t* v) {
    if (tok_.kind != Tok::Number) return Fail(tok_, std::string("expected ") + what + Found());
    if (tok_.number < lo || tok_.number > hi)
      return Fail(tok_, std::string(what) + " " + tok_.text + " is out of range " + std::to_string(lo) + ".." + std::to_string(hi));
    *v = tok_.number;
    return Advance();
  }

  // Joins the parts with OR, so `WS_CHILD | 0x10` is one value. The result replaces what *style
  // held, and is stored only when the whole expression is good; a caller that wants to add to
  // defaults must do so itself, as OptionalStyle() does.
  bool Style(uint32_t* style) {
    uint32_t v = 0;
    for (;;) {
      if (tok_.kind == Tok::Number) {
        if (tok_.number < 0) return Fail(tok_, "a style cannot be negative");
        v |= static_cast<uint32_t>(tok_.number);
      } else if (tok_.kind == Tok::Word) {
        auto it = StyleNames().find(Upper(tok_.text));
        if (it == StyleNames().end()) return Fail(tok_, "unknown style \"" + tok_.text + "\"");
        v |= it->second;
      } else {
        return Fail(tok_, "expected a style" + Found());
      }
      if (!Advance()) return false;
      if (tok_.kind != Tok::Bar) break;
      // After a bar another part is required, so a trailing `|` fails at the top of the loop.
      if (!Advance()) return false;
    }
    *style = v;
    return true;
  }

  bool Text(std::string* s, const char* what) {
    if (tok_.kind != Tok::String) return Fail(tok_, std::string("expected ") + what + " in quotes" + Found());
    *s = tok_.text;
    return Advance();
  }

  // A set, not a scan of the earlier resources: an .ico of 65535 images
  // (all sharing one image's bytes) would otherwise cost billions of
  // comparisons. The block's limits are the platform's: a 16-bit count and
  // VK_RESOURCE_MAX_BLOCK bytes.
  bool Add(const Token& at, Resource r) {
    // The type is part of the key, so a bitmap 5 and an icon 5 can live side by side. Numbered
    // resources have an empty name and named ones id 0, so the two sorts cannot clash.
    if (!seen_.emplace(r.type, r.id, r.name).second)
      return Fail(at, "resource " + (r.name.empty() ? std::to_string(r.id) : r.name) + " is defined twice");
    if (out_->size() >= 65535) return Fail(at, "more than 65535 resources");
    // Each entry costs 10 bytes plus its name and data. A first numbered resource with 100 bytes
    // of data brings the total from 8 to 118.
    blockBytes_ += 10 + r.name.size() + r.data.size();
    if (blockBytes_ > VK_RESOURCE_MAX_BLOCK) return Fail(at, "the resources come to more than 16 MB");
    out_->push_back(std::move(r));
    return true;
  }

  // Hands back the operand's token as well as the path, because tok_ has moved on by the time the
  // file is read and a message must still point at the name.
  bool FileOperand(std::string* path, Token* at) {
    *at = tok_;
    if (tok_.kind != Tok::String && tok_.kind != Tok::Word) return Fail(tok_, "expected a file name" + Found());
    std::filesystem::path p(tok_.text);
    *path = p.is_absolute() ? p.string() : (std::filesystem::path(baseDir_) / p).string();
    return Advance();
  }

  bool ReadNamed(const Token& at, const std::string& file, std::vector<uint8_t>* bytes) {
    std::string why;
    if (!ReadFile(file, bytes, &why)) return Fail(at, "cannot read \"" + at.text + "\" (" + why + ")");
    // Recorded once the file is read but before its format is checked, so a malformed picture is
    // still listed as a dependency. A file used twice is listed twice.
    deps_->push_back(file);
    return true;
  }

  bool Statement() {
    // Kept so that a duplicate or an exceeded limit is reported at the resource's name, long after
    // tok_ has moved on.
    Token nameTok = tok_;
    Resource r;
    if (tok_.kind == Tok::Number) {
      if (tok_.number < 1 || tok_.number > 65535) return Fail(tok_, "resource number " + tok_.text + " is out of range 1..65535");
      r.id = static_cast<uint16_t>(tok_.number);
    } else if (tok_.kind == Tok::Word || tok_.kind == Tok::String) {
      // An empty name is refused because an empty name in Resource means that the resource goes by
      // its number. A quoted "12" is a name, not number 12.
      if (tok_.text.empty() || tok_.text.size() > 255) return Fail(tok_, "a resource name has 1 to 255 characters");
      r.name = Upper(tok_.text);
    } else {
      return Fail(tok_, "expected a resource number or name" + Found());
    }
    if (!Advance()) return false;
    if (tok_.kind != Tok::Word) return Fail(tok_, "expected a resource type (BITMAP, ICON, DIALOG)" + Found());
    Token typeTok = tok_;
    std::string type = Upper(tok_.text);
    if (!Advance()) return false;
    // Stops at the first word that is not an option, since that may be an unquoted file name, as
    // in `1 BITMAP PURE box.bmp`. A file whose name is itself an option word must be quoted.
    while (tok_.kind == Tok::Word) {
      std::string option = Upper(tok_.text);
      if (option != "MOVEABLE" && option != "FIXED" && option != "PURE" && option != "IMPURE" && option != "PRELOAD" &&
          option != "LOADONCALL" && option != "DISCARDABLE")
        break;
      if (!Advance()) return false;
    }
    if (type == "BITMAP") {
      std::string file;
      Token at;
      std::vector<uint8_t> bytes;
      if (!FileOperand(&file, &at) || !ReadNamed(at, file, &bytes)) return false;
      std::string why;
      if (!BitmapFromBmpFile(file, bytes, &r.data, &why)) return Fail(at, why);
      r.type = 2;
      return Add(nameTok, std::move(r));
    }
    if (type == "ICON") {
      std::string file;
      Token at;
      std::vector<uint8_t> bytes;
      if (!FileOperand(&file, &at) || !ReadNamed(at, file, &bytes)) return false;
      std::vector<IconImage> images;
      std::string why;
      if (!IconFromIcoFile(file, bytes, &images, &why)) return Fail(at, why);
      // One ICON statement yields several resources: this directory (type 14), which carries the
      // script's name or number, and one type 3 resource for each image, which the directory
      // refers to by id.
      r.type = 14;
      auto put16 = [&](uint16_t v) { Put16(r.data, v); };
      put16(0);
      put16(1);
      // The directory is this 6-byte head followed by 14 bytes for each image, so an icon with two
      // images makes 34 bytes.
      put16(static_cast<uint16_t>(images.size()));
      std::vector<Resource> parts;
      for (IconImage& image : images) {
        // The 16-bit counter starts at 1 and wraps to 0 after 65535 has been handed out, so 0
        // means that no ids are left. It runs on across the script: if the first icon takes 1 to
        // 3, the next one starts at 4.
        if (nextIconId_ == 0) return Fail(at, "too many icon images");
        uint16_t id = nextIconId_++;
        r.data.insert(r.data.end(), {image.width, image.height, image.colours, 0});
        put16(image.planes);
        put16(image.bits);
        // The size must be taken before the image's data is moved into its part below.
        uint32_t size = static_cast<uint32_t>(image.data.size());
        Put32(r.data, size);
        put16(id);
        Resource part;
        part.type = 3;
        part.id = id;
        part.data = std::move(image.data);
        parts.push_back(std::move(part));
      }
      // The directory goes in before its images, which is why the parts were held back. Its name
      // is checked first, so a duplicate icon adds none of its images.
      if (!Add(nameTok, std::move(r))) return false;
      for (Resource& part : parts)
        if (!Add(at, std::move(part))) return false;
      return true;
    }
    if (type == "DIALOG") {
      r.type = 5;
      if (!Dialog(&r.data)) return false;
      return Add(nameTok, std::move(r));
    }
    return Fail(typeTok, "unknown resource type \"" + typeTok.text + "\" (expected BITMAP, ICON or DIALOG)");
  }

  // One control as parsed, before it is packed. Dialog() also borrows it for the frame, using only
  // the four coordinates.
  struct Item {
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint16_t id = 0;
    uint32_t style = 0;
    uint8_t cls = 0;
    std::string text;
  };

  // Reads x, y, cx, cy. With sizeOptional the list may end after y, leaving the size 0 by 0, but a
  // comma there commits to both cx and cy. A style on an ICON control can therefore only follow a
  // size.
  bool Rect(Item* item, bool sizeOptional) {
    int64_t v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      if (i > 0) {
        if (sizeOptional && i == 2 && tok_.kind != Tok::Comma) break;
        if (!Comma()) return false;
      }
      // These bounds are those of int16_t, so the casts below lose nothing.
      if (!Int(-32768, 32767, i < 2 ? "a position" : "a size", &v[i])) return false;
    }
    item->x = static_cast<int16_t>(v[0]);
    item->y = static_cast<int16_t>(v[1]);
    item->cx = static_cast<int16_t>(v[2]);
    item->cy = static_cast<int16_t>(v[3]);
    return true;
  }

  // Accepts signed and unsigned spellings of the same 16 bits: -1 and 65535 give the same id.
  bool Id(uint16_t* id) {
    int64_t v = 0;
    if (!Int(-32768, 65535, "a control id", &v)) return false;
    *id = static_cast<uint16_t>(v);  // -1 is 0xFFFF
    return true;
  }

  // The style is ORed onto the statement's defaults, so a script can add bits here but cannot
  // remove any.
  bool OptionalStyle(Item* item) {
    if (tok_.kind != Tok::Comma) return true;
    if (!Advance()) return false;
    uint32_t extra = 0;
    if (!Style(&extra)) return false;
    item->style |= extra;
    return true;
  }

  // Parses one control statement. The keyword decides the class, the default style and the order
  // of the operands.
  bool Control(Item* item) {
    Token kw = tok_;
    std::string k = Upper(tok_.text);
    if (tok_.kind != Tok::Word) return Fail(tok_, "expected a control statement or END" + Found());
    if (!Advance()) return false;
    constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE;
    if (k == "CONTROL") {
      if (tok_.kind == Tok::String) {
        item->text = tok_.text;
      } else if (tok_.kind == Tok::Word || tok_.kind == Tok::Number) {
        item->text = tok_.text;  // an icon's resource name without quotes
      } else {
        return Fail(tok_, "expected the control's text" + Found());
      }
      if (!Advance() || !Comma() || !Id(&item->id) || !Comma()) return false;
      Token clsTok = tok_;
      std::string cls;
      if (tok_.kind == Tok::String || tok_.kind == Tok::Word) {
        cls = Upper(tok_.text);
        if (!Advance()) return false;
      } else {
        return Fail(tok_, "expected the control's class" + Found());
      }
      if (cls == "BUTTON") item->cls = VK_DLGCLASS_BUTTON;
      else if (cls == "EDIT") item->cls = VK_DLGCLASS_EDIT;
      else if (cls == "STATIC") item->cls = VK_DLGCLASS_STATIC;
      else return Fail(clsTok, "unknown control class \"" + clsTok.text + "\" (expected BUTTON, EDIT or STATIC)");
      // CONTROL gets exactly the style written: unlike the short forms below, it has no WS_CHILD
      // or WS_VISIBLE added. The style also comes before the rectangle here, and is required.
      if (!Comma() || !Style(&item->style) || !Comma()) return false;
      return Rect(item, false);
    }
    if (k == "PUSHBUTTON" || k == "DEFPUSHBUTTON" || k == "LTEXT" || k == "CTEXT" || k == "RTEXT") {
      bool button = k.find("BUTTON") != std::string::npos;
      item->cls = button ? VK_DLGCLASS_BUTTON : VK_DLGCLASS_STATIC;
      // Buttons start as tab stops and texts start a group. A DEFPUSHBUTTON thus gets WS_CHILD,
      // WS_VISIBLE, WS_TABSTOP and BS_DEFPUSHBUTTON before any style of the script's own.
      item->style = kChild | (button ? WS_TABSTOP : WS_GROUP);
      if (k == "DEFPUSHBUTTON") item->style |= BS_DEFPUSHBUTTON;
      if (k == "CTEXT") item->style |= SS_CENTER;
      if (k == "RTEXT") item->style |= SS_RIGHT;
      if (!Text(&item->text, "the control's text") || !Comma() || !Id(&item->id) || !Comma() || !Rect(item, false))
        return false;
      return OptionalStyle(item);
    }
    if (k == "ICON") {
      item->cls = VK_DLGCLASS_STATIC;
      item->style = kChild | SS_ICON;
      if (tok_.kind == Tok::String || tok_.kind == Tok::Word || tok_.kind == Tok::Number) {
        item->text = tok_.text;
        if (!Advance()) return false;
      } else {
        return Fail(tok_, "expected the icon's name" + Found());
      }
      if (!Comma() || !Id(&item->id) || !Comma() || !Rect(item, true)) return false;
      return OptionalStyle(item);
    }
    if (k == "EDITTEXT") {
      item->cls = VK_DLGCLASS_EDIT;
      item->style = kChild | WS_BORDER | WS_TABSTOP;
      if (!Id(&item->id) || !Comma() || !Rect(item, false)) return false;
      return OptionalStyle(item);
    }
    return Fail(kw, "unknown control statement \"" + kw.text + "\"");
  }

  // Parses the whole dialog before writing a byte, because the packed form starts with the final
  // style and the control count, and neither is known until later statements have been read.
  bool Dialog(std::vector<uint8_t>* data) {
    Item frame;
    if (!Rect(&frame, false)) return false;
    uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;  // a modal pop-up, as classic scripts assume
    bool haveFont = false;
    int64_t points = 0;
    std::string face, caption, menu, cls;
    Token styleTok = tok_;
    // The statements may come in any order, and a repeated one replaces the earlier. BEGIN and `{`
    // are not Word tokens, so either ends the loop.
    for (;;) {
      if (tok_.kind != Tok::Word) break;
      std::string k = Upper(tok_.text);
      Token kw = tok_;
      if (k == "STYLE") {
        styleTok = tok_;
        // STYLE replaces the default style as a whole, so WS_CAPTION and the rest must be written
        // again if wanted.
        if (!Advance() || !Style(&style)) return false;
      } else if (k == "CAPTION") {
        if (!Advance() || !Text(&caption, "the caption")) return false;
      } else if (k == "FONT") {
        if (!Advance() || !Int(1, 255, "a point size", &points) || !Comma() || !Text(&face, "the font face"))
          return false;
        haveFont = true;
      } else if (k == "MENU") {
        if (!Advance()) return false;
        if (tok_.kind != Tok::Word && tok_.kind != Tok::String) return Fail(tok_, "expected a menu name" + Found());
        menu = tok_.text;
        if (!Advance()) return false;
      } else if (k == "CLASS") {
        if (!Advance() || !Text(&cls, "the class name")) return false;
      } else {
        return Fail(kw, "unknown dialog statement \"" + kw.text + "\" (expected STYLE, CAPTION, FONT, MENU, CLASS or BEGIN)");
      }
    }
    // From here on DS_SETFONT is set exactly when a FONT was given. The packing below relies on
    // that bit to decide whether the point size and face are written.
    if (haveFont) style |= DS_SETFONT;
    else if (style & DS_SETFONT) return Fail(styleTok, "the style asks for the dialog's own font (DS_SETFONT) but no FONT is given");
    if (!Expect(Tok::Begin, "BEGIN")) return false;
    std::vector<Item> items;
    // A missing END cannot loop forever: at the end of the file Control() fails, as it needs a
    // word.
    while (tok_.kind != Tok::Finish) {
      Token at = tok_;
      Item item;
      if (!Control(&item)) return false;
      // The count is packed into one byte, where 256 would turn into 0.
      if (items.size() == 255) return Fail(at, "a dialog holds at most 255 controls");
      items.push_back(item);
    }
    if (!Advance()) return false;

    auto u8 = [&](uint32_t v) { data->push_back(static_cast<uint8_t>(v)); };
    auto u16 = [&](uint32_t v) { Put16(*data, v); };
    auto u32 = [&](uint32_t v) { Put32(*data, v); };
    // Strings end with a zero byte, so they must not contain one. That holds because CompileRc()
    // refuses scripts with NUL bytes and no escape produces one.
    auto str = [&](const std::string& s) {
      data->insert(data->end(), s.begin(), s.end());
      u8(0);
    };
    // The fixed part is 13 bytes: 4 for the style, 1 for the count and 8 for the frame. An unused
    // menu, class or caption still takes its zero byte, which keeps the fields in step.
    u32(style);
    u8(static_cast<uint32_t>(items.size()));
    // Negative coordinates are stored as two's complement: -2 becomes the bytes FE FF.
    u16(static_cast<uint16_t>(frame.x));
    u16(static_cast<uint16_t>(frame.y));
    u16(static_cast<uint16_t>(frame.cx));
    u16(static_cast<uint16_t>(frame.cy));
    str(menu);
    str(cls);
    str(caption);
    if (style & DS_SETFONT) {
      u16(static_cast<uint32_t>(points));
      str(face);
    }
    // Each control takes 17 bytes plus its text, its two zero bytes included, so one labelled "OK"
    // takes 19.
    for (const Item& item : items) {
      u16(static_cast<uint16_t>(item.x));
      u16(static_cast<uint16_t>(item.y));
      u16(static_cast<uint16_t>(item.cx));
      u16(static_cast<uint16_t>(item.cy));
      u16(item.id);
      u32(item.style);
      u8(item.cls);
      str(item.text);
      u8(0);
    }
    return true;
  }

  Lexer lex_;
  // The lookahead token. Each Advance() overwrites it, so code that needs an earlier token, for a
  // message or its text, copies it first.
  Token tok_;
  std::string path_, baseDir_;
  // Borrowed from the caller of CompileRc(), like the two pointers after it; the compiler never
  // frees them.
  std::vector<Resource>* out_;
  std::vector<std::string>* deps_;
  std::string* error_;
  uint16_t nextIconId_ = 1;
  std::set<std::tuple<uint16_t, uint16_t, std::string>> seen_;  // type, number, name
  uint64_t blockBytes_ = 8;  // the packed block so far, its header included
};

}  // namespace

bool CompileRc(const std::string& path, const std::string& text, const std::string& baseDir,
               std::vector<Resource>* resources, std::vector<std::string>* dependencies, std::string* error) {
  // Only the resources are cleared. Dependencies are appended to what the caller already has, and
  // both lists may hold partial results after a failure.
  resources->clear();
  for (char c : text)
    if (c == '\0') {
      *error = path + ": the script holds a NUL byte";
      return false;
    }
  // The compiler lives only for this call, so its reference to the text and its pointers to the
  // outputs stay valid throughout.
  return Compiler(path, text, baseDir, resources, dependencies, error).Run();
}

}  // namespace vk::rc
