// def_fuzz.cpp: the resource compiler's module definition reader over
// arbitrary text.
//
// A definition is either refused with one message that names the file, or
// read into a module definition that the platform will load: the rules
// below are the platform's checks of a loaded module's definition, so that
// what vkrc accepts never fails only when the module is loaded. (The one
// exception is the platform version a module is marked for: a later one is
// a sound definition that this platform refuses, as it should.)
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "vantik/module_abi.h"
#include "vkrc.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "def_fuzz: %s\n", what.c_str());
  std::abort();
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A zero-terminated text of the emitted source: no NUL inside it.
bool PlainText(const std::string& s) { return s.find('\0') == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vk::rc::ModuleDef def;
  std::string error;
  if (!vk::rc::ParseDef("fuzz.def", text, &def, &error)) {
    if (!error.starts_with("fuzz.def")) Fail("a message that does not name the file: " + error);
    return 0;
  }
  // The platform's checks of a loaded module's definition.
  if (def.name.empty() || def.name.size() > 64 || !PlainText(def.name)) Fail("module name \"" + def.name + "\"");
  if (def.description.size() > 256 || !PlainText(def.description)) Fail("a description the platform refuses");
  if (def.segments.size() > 256) Fail("more segments than the platform takes");
  int autodata = 0;
  for (const vk::rc::Segment& s : def.segments) {
    if (s.kind != VK_SEG_CODE && s.kind != VK_SEG_DATA) Fail("a segment of unknown kind");
    if (s.size > 65536) Fail("a segment larger than 64 KB");
    autodata += (s.flags & VK_SEGF_AUTODATA) != 0;
  }
  if (autodata > 1) Fail("more than one automatic data segment");
  if (def.exports.size() > 1024) Fail("more exports than the platform takes");
  std::set<uint16_t> ordinals;
  std::set<std::string> names;
  for (const vk::rc::Export& e : def.exports) {
    if (e.name.empty() || e.name.size() > 64 || !PlainText(e.name)) Fail("export name \"" + e.name + "\"");
    if (e.ordinal == 0 || !ordinals.insert(e.ordinal).second) Fail("ordinal " + std::to_string(e.ordinal) + " repeated");
    // The platform finds exports without regard to case.
    if (!names.insert(Upper(e.name)).second) Fail("export " + e.name + " listed twice (in another case)");
  }
  (void)vk::rc::EmitSource(def, {});
  return 0;
}
