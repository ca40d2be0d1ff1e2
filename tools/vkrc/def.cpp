// def.cpp: the module definition reader. A definition is line oriented:
// a keyword and its values per line, ';' starts a comment, and the lines
// after SEGMENTS or EXPORTS list segments or exports until the next keyword.
//
//   LIBRARY name            DESCRIPTION 'text'       EXETYPE WINDOWS 3.10
//   CODE attributes         DATA attributes          HEAPSIZE bytes
//   SEGMENTS: name [CLASS 'class'] attributes [SIZE bytes]
//   EXPORTS:  name @ordinal [RESIDENTNAME] [NODATA]
//
// SIZE is ours: a segment without initial data has no other source of its
// size. DATA SINGLE (one automatic data segment for every user) is recorded
// as a shared segment.
#include <algorithm>
#include <cctype>
#include <set>

#include "vantik/module_abi.h"
#include "vkrc.h"

namespace vk::rc {
namespace {

// One token of a line. The column counts from 1 and points at the opening quote of a quoted text.
// The quoted flag must travel with the text, because the quotes are stripped and Line would
// otherwise take 'DATA' for the keyword DATA.
struct Word {
  std::string text;
  int column = 0;
  bool quoted = false;
};

// Run cuts the text into lines, Split turns a line into words and Line hands them to a statement
// or to the open section. Each step returns false after storing a message, and the first false
// ends the parse. The reader borrows def and error, which must outlive it, and its state is good
// for one Run.
class DefReader {
 public:
  DefReader(const std::string& path, ModuleDef* def, std::string* error) : path_(path), def_(def), error_(error) {}

  bool Run(const std::string& text) {
    size_t start = 0;
    int line = 0;
    // The test is <= so that an empty text, or the end after a final newline, still passes through
    // once as an empty line. At the end of the text, end becomes text.size() and start moves one
    // past it, which stops the loop.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      ++line;
      // Set before Split and Line run, because Error takes the line number from here.
      line_ = line;
      std::vector<Word> words;
      if (!Split(text.substr(start, end - start), &words)) return false;
      if (!words.empty() && !Line(words)) return false;
      start = end + 1;
    }
    // The LIBRARY check has to wait for the last line, since statements may come in any order.
    return Finish();
  }

 private:
  // Always returns false, so a caller can report and give up in one return statement.
  bool Error(int column, const std::string& message) {
    *error_ = path_ + ":" + std::to_string(line_) + ":" + std::to_string(column) + ": " + message;
    return false;
  }

  bool Split(const std::string& s, std::vector<Word>* words) {
    size_t i = 0;
    while (i < s.size()) {
      char c = s[i];
      // Reached only between words, so a ';' inside quotes is kept as text: the quoted branch
      // below steps over the whole text at once.
      if (c == ';') break;
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
        continue;
      }
      Word w;
      w.column = static_cast<int>(i) + 1;
      if (c == '\'' || c == '"') {
        // Only the same quote character closes the text, so "it's" is one word. There is no escape
        // character, and a quoted text can't run on to the next line.
        size_t close = s.find(c, i + 1);
        if (close == std::string::npos) return Error(w.column, "unterminated quoted text");
        w.text = s.substr(i + 1, close - i - 1);
        w.quoted = true;
        i = close + 1;
      } else if (c == '@' || c == '=') {
        // These two are words of their own even without spaces around them. Both "Foo@5" and "Foo
        // @5" give Foo, @, 5, and ExportLine depends on that shape.
        w.text = std::string(1, c);
        ++i;
      } else {
        size_t j = i;
        // The first character has already failed every one of these tests, so the word holds at
        // least one character and the outer loop moves forward.
        while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j])) && s[j] != ';' && s[j] != '@' &&
               s[j] != '=' && s[j] != '\'' && s[j] != '"')
          ++j;
        w.text = s.substr(i, j - i);
        i = j;
      }
      words->push_back(w);
    }
    return true;
  }

  // Accepts values from 0 to max inclusive and writes *value only on success. Base 0 makes the
  // prefix choose the base: 16 and 0x10 are both sixteen, while 010 is eight.
  bool Number(const Word& w, uint32_t max, uint32_t* value) {
    if (w.text.empty() || w.quoted) return Error(w.column, "expected a number");
    size_t used = 0;
    unsigned long long v = 0;
    try {
      v = std::stoull(w.text, &used, 0);
    } catch (...) {
      // Text that isn't a number and values too large for 64 bits both throw. Zero can't equal the
      // length of the non-empty text, so the check below reports them.
      used = 0;
    }
    // The length test refuses trailing characters: for "12k" used is 2 but the length is 3. The
    // digit test refuses a sign, which stoull accepts; "-1" would otherwise wrap to a huge value.
    if (used != w.text.size() || !std::isdigit(static_cast<unsigned char>(w.text[0])))
      return Error(w.column, "\"" + w.text + "\" is not a number");
    if (v > max) return Error(w.column, w.text + " is larger than " + std::to_string(max));
    *value = static_cast<uint32_t>(v);
    return true;
  }

  // Segment attributes shared by CODE, DATA and SEGMENTS lines.
  bool Attributes(const std::vector<Word>& words, size_t from, bool data, uint16_t* flags, uint32_t* size) {
    // Words apply from left to right on top of the flags passed in, so of two opposites the later
    // wins: "FIXED MOVEABLE" ends up moveable. SINGLE and MULTIPLE count only when data is true,
    // and SIZE only when the caller passes a place for it, which CODE and DATA lines don't.
    for (size_t i = from; i < words.size(); ++i) {
      std::string a = Upper(words[i].text);
      if (a == "MOVEABLE" || a == "MOVABLE") *flags |= VK_SEGF_MOVEABLE;
      else if (a == "FIXED") *flags &= static_cast<uint16_t>(~VK_SEGF_MOVEABLE);
      else if (a == "PRELOAD") *flags |= VK_SEGF_PRELOAD;
      else if (a == "LOADONCALL") *flags &= static_cast<uint16_t>(~VK_SEGF_PRELOAD);
      else if (a == "SHARED" || a == "PURE" || (data && a == "SINGLE")) *flags |= VK_SEGF_SHARED;
      else if (a == "NONSHARED" || a == "IMPURE" || (data && a == "MULTIPLE")) *flags &= static_cast<uint16_t>(~VK_SEGF_SHARED);
      else if (a == "DISCARDABLE" || a == "READONLY" || a == "READWRITE" || a == "EXECUTEONLY" || a == "EXECUTEREAD") {
        // Accepted; the platform keeps every segment in memory.
      } else if (a == "SIZE" && size) {
        if (i + 1 >= words.size()) return Error(words[i].column, "SIZE needs a number of bytes");
        // The limit is 65536, one more than 16 bits hold, so a full 64 KB segment can be given.
        // That is why the size is 32 bits wide.
        if (!Number(words[i + 1], 65536, size)) return false;
        // Steps over the number, which would otherwise be read as an unknown attribute.
        ++i;
      } else {
        return Error(words[i].column, "unknown segment attribute \"" + words[i].text + "\"");
      }
    }
    return true;
  }

  // Needs at least one word; Run skips empty lines and the call for the rest of a section line
  // checks for it. Keywords are tested before the open section, so a bare DATA under SEGMENTS
  // starts a DATA statement, while a quoted 'DATA' there is a segment name.
  bool Line(const std::vector<Word>& w) {
    std::string key = Upper(w[0].text);
    static const std::set<std::string> kKeywords = {"LIBRARY", "NAME", "DESCRIPTION", "EXETYPE", "CODE", "DATA",
                                                    "HEAPSIZE", "STACKSIZE", "SEGMENTS", "EXPORTS", "IMPORTS", "STUB"};
    if (w[0].quoted || !kKeywords.count(key)) {
      if (section_ == Section::Segments) return SegmentLine(w);
      if (section_ == Section::Exports) return ExportLine(w);
      return Error(w[0].column, "unknown statement \"" + w[0].text + "\"");
    }
    // Any keyword closes the open section; SEGMENTS and EXPORTS open theirs again below.
    section_ = Section::None;
    if (key == "LIBRARY") {
      if (w.size() < 2 || w[1].quoted) return Error(w[0].column, "LIBRARY needs the module name");
      for (size_t i = 2; i < w.size(); ++i) {
        std::string a = Upper(w[i].text);
        if (a != "INITINSTANCE" && a != "INITGLOBAL") return Error(w[i].column, "unexpected \"" + w[i].text + "\" after the module name");
      }
      // The name is kept in upper case, so later comparisons with it must use upper case too.
      std::string name = Upper(w[1].text);
      if (name.size() > 8) return Error(w[1].column, "module name \"" + w[1].text + "\" is longer than 8 characters");
      for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
          return Error(w[1].column, "module name \"" + w[1].text + "\" may hold only letters, digits and _");
      def_->name = name;
      haveName_ = true;
    } else if (key == "NAME") {
      return Error(w[0].column, "NAME defines a program; a module is defined with LIBRARY");
    } else if (key == "DESCRIPTION") {
      if (w.size() != 2 || !w[1].quoted) return Error(w[0].column, "DESCRIPTION needs one quoted text");
      // The platform refuses a module whose description is longer.
      if (w[1].text.size() > 256) return Error(w[1].column, "DESCRIPTION is longer than 256 characters");
      def_->description = w[1].text;
    } else if (key == "EXETYPE") {
      if (w.size() < 2 || Upper(w[1].text) != "WINDOWS") return Error(w[0].column, "EXETYPE must be WINDOWS");
      if (w.size() > 3) return Error(w[3].column, "unexpected \"" + w[3].text + "\"");
      // Without a version, EXETYPE WINDOWS leaves the expected version as it was.
      if (w.size() == 3 && !Version(w[2])) return false;
    } else if (key == "CODE" || key == "DATA") {
      // Starts from a fresh segment, so a second CODE or DATA line replaces the first one instead
      // of adding to it. "DATA PRELOAD SINGLE" gives the autodata, preload and shared flags.
      Segment s;
      s.name = key == "CODE" ? "_TEXT" : "DGROUP";
      s.kind = key == "CODE" ? VK_SEG_CODE : VK_SEG_DATA;
      s.flags = key == "CODE" ? 0 : VK_SEGF_AUTODATA;
      if (!Attributes(w, 1, key == "DATA", &s.flags, nullptr)) return false;
      (key == "CODE" ? code_ : data_) = s;
    } else if (key == "HEAPSIZE") {
      uint32_t v = 0;
      if (w.size() != 2) return Error(w[0].column, "HEAPSIZE needs one number");
      if (!Number(w[1], 65535, &v)) return false;
      def_->heapSize = static_cast<uint16_t>(v);
    } else if (key == "STACKSIZE") {
      return Error(w[0].column, "STACKSIZE: a library runs on its caller's stack");
    } else if (key == "IMPORTS" || key == "STUB") {
      return Error(w[0].column, key + " is not supported: platform calls bind when the module is loaded");
    } else if (key == "SEGMENTS" || key == "EXPORTS") {
      section_ = key == "SEGMENTS" ? Section::Segments : Section::Exports;
      if (w.size() > 1) {
        // An entry may share the keyword's line: "EXPORTS Foo @1" goes back through Line as "Foo
        // @1". section_ has to be set before this call, or the entry would be an unknown
        // statement.
        std::vector<Word> rest(w.begin() + 1, w.end());
        return Line(rest);
      }
    }
    return true;
  }

  // Packs the version with the major number in the high byte and the minor in the low byte: 3.10
  // becomes 3 * 256 + 10 = 778. Packed this way, versions compare as plain integers.
  bool Version(const Word& w) {
    const std::string& v = w.text;
    size_t dot = v.find('.');
    auto digits = [](const std::string& s) {
      // At most two digits each, so stoi can't overflow and each part fits its byte. This also
      // refuses "3." for its empty minor and "3.1.0", whose minor would be "1.0".
      return !s.empty() && s.size() <= 2 && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    };
    std::string major = v.substr(0, dot), minor = dot == std::string::npos ? "0" : v.substr(dot + 1);
    if (!digits(major) || !digits(minor)) return Error(w.column, "\"" + v + "\" is not a version such as 3.10");
    if (minor.size() == 1) minor += "0";  // 3.1 is 3.10
    const int version = (std::stoi(major) << 8) | std::stoi(minor);
    // The platform refuses a module marked for a later version than its own.
    if (version > ModuleDef{}.expectedVersion) return Error(w.column, "version " + v + " is later than the platform's 3.10");
    def_->expectedVersion = static_cast<uint16_t>(version);
    return true;
  }

  // A segment is data unless a quoted CLASS 'CODE' comes directly after its name; other class
  // names leave it data. The kind is settled before the attributes are read because it decides
  // whether SINGLE and MULTIPLE are allowed.
  bool SegmentLine(const std::vector<Word>& w) {
    Segment s;
    s.name = w[0].text;
    s.kind = VK_SEG_DATA;
    size_t from = 1;
    if (w.size() > 1 && Upper(w[1].text) == "CLASS") {
      if (w.size() < 3 || !w[2].quoted) return Error(w[1].column, "CLASS needs a quoted class name");
      if (Upper(w[2].text) == "CODE") s.kind = VK_SEG_CODE;
      // Name, CLASS and the class text take words 0 to 2, so attributes start at 3.
      from = 3;
    }
    if (!Attributes(w, from, s.kind == VK_SEG_DATA, &s.flags, &s.size)) return false;
    // The platform's limit is 256 segments, the code and data segments included.
    if (segments_.size() >= 254) return Error(w[0].column, "more than 256 segments (with CODE and DATA)");
    for (const Segment& other : segments_)
      if (Upper(other.name) == Upper(s.name)) return Error(w[0].column, "segment \"" + s.name + "\" is listed twice");
    segments_.push_back(s);
    return true;
  }

  // Expects the words name, @, number and then options. RESIDENTNAME and NODATA are accepted but
  // leave no trace in the export. Unlike segments, exports go straight into def, so a failed parse
  // can leave some there.
  bool ExportLine(const std::vector<Word>& w) {
    Export e;
    e.name = w[0].text;
    if (w[0].quoted) return Error(w[0].column, "an export name is not quoted");
    // The platform's limits: it finds exports by names of up to 64
    // characters, without regard to case, in a table of up to 1024.
    if (e.name.size() > 64) return Error(w[0].column, "export name \"" + e.name + "\" is longer than 64 characters");
    if (def_->exports.size() >= 1024) return Error(w[0].column, "more than 1024 exports");
    size_t i = 1;
    if (i < w.size() && w[i].text == "=")
      return Error(w[i].column, "export aliases are not supported: an export is found under its own name");
    if (i >= w.size() || w[i].text != "@") return Error(w[0].column, "export \"" + e.name + "\" needs an ordinal (@n)");
    if (i + 1 >= w.size()) return Error(w[i].column, "@ needs an ordinal number");
    uint32_t ordinal = 0;
    if (!Number(w[i + 1], 65535, &ordinal)) return false;
    if (ordinal == 0) return Error(w[i + 1].column, "ordinal 0 is not allowed");
    e.ordinal = static_cast<uint16_t>(ordinal);
    for (i += 2; i < w.size(); ++i) {
      std::string a = Upper(w[i].text);
      if (a != "RESIDENTNAME" && a != "NODATA")
        return Error(w[i].column, "unexpected \"" + w[i].text + "\" after the ordinal");
    }
    // Names are compared without case, so Foo and FOO clash, and an ordinal may be used once. In
    // the message below, w[2] is the number, because the checks above fixed w[1] as the @.
    for (const Export& other : def_->exports) {
      if (Upper(other.name) == Upper(e.name)) return Error(w[0].column, "export \"" + e.name + "\" is listed twice");
      if (other.ordinal == e.ordinal)
        return Error(w[2].column, "ordinal " + std::to_string(e.ordinal) + " is already given to " + other.name);
    }
    def_->exports.push_back(e);
    return true;
  }

  // Puts the code segment at index 0, the data segment at index 1 and the listed ones after them
  // in file order. The error has no line number because a missing statement belongs to no line.
  bool Finish() {
    if (!haveName_) {
      *error_ = path_ + ": no LIBRARY statement names the module";
      return false;
    }
    def_->segments.clear();
    def_->segments.push_back(code_);
    def_->segments.push_back(data_);
    def_->segments.insert(def_->segments.end(), segments_.begin(), segments_.end());
    return true;
  }

  // Tells Line what a line that starts with no keyword means; with None it is an error.
  enum class Section { None, Segments, Exports };
  std::string path_;
  ModuleDef* def_;
  std::string* error_;
  int line_ = 0;
  Section section_ = Section::None;
  bool haveName_ = false;
  // These two stand in when the definition has no CODE or DATA line, so a module gets both
  // segments either way.
  Segment code_{"_TEXT", VK_SEG_CODE, 0, 0};
  Segment data_{"DGROUP", VK_SEG_DATA, VK_SEGF_AUTODATA, 0};
  std::vector<Segment> segments_;
};

}  // namespace

// The cast to unsigned char matters: toupper is undefined for negative values, which bytes above
// 127 are where char is signed.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Clears *def first, so nothing from an earlier parse remains. After a false return *def may be
// half filled and only *error is meaningful.
bool ParseDef(const std::string& path, const std::string& text, ModuleDef* def, std::string* error) {
  *def = ModuleDef{};
  // Names and the description become zero-terminated texts of the module,
  // which a NUL inside would cut short.
  if (text.find('\0') != std::string::npos) {
    *error = path + ": the module definition holds a NUL byte";
    return false;
  }
  return DefReader(path, def, error).Run(text);
}

}  // namespace vk::rc
