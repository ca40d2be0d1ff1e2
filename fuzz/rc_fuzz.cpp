// rc_fuzz.cpp: the resource compiler's script reader over arbitrary text,
// with the files it names taken from the module's resources folder (the
// real pictures and icon).
//
// A script is either refused with one message that names the file, or
// compiled into resources that the platform accepts: the packed block must
// register as a module's block, every dialog template must parse, and every
// bitmap and icon group must load.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialog.h"
#include "internal.h"
#include "vantik/platform.hpp"
#include "vkrc.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "rc_fuzz: %s\n", what.c_str());
  std::abort();
}

LPCSTR NameOf(const vk::rc::Resource& r) { return r.name.empty() ? MAKEINTRESOURCE(r.id) : r.name.c_str(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<vk::rc::Resource> resources;
  std::vector<std::string> dependencies;
  std::string error;
  if (!vk::rc::CompileRc("fuzz.rc", text, VANTIK_RESOURCE_DIR, &resources, &dependencies, &error)) {
    if (!error.starts_with("fuzz.rc")) Fail("a message that does not name the script: " + error);
    return 0;
  }
  vk::platform::Reset();
  const HINSTANCE module = vk::platform::internal::RegisterResourceModule("FUZZ", vk::rc::PackResources(resources), &error);
  if (!module) Fail("the platform refuses the compiled resources: " + error);
  for (const vk::rc::Resource& r : resources) {
    switch (r.type) {
      case 5: {  // RT_DIALOG
        vk::platform::internal::DialogTemplate t;
        if (!vk::platform::internal::ParseDialogTemplate(r.data, &t, &error)) Fail("a compiled dialog does not parse: " + error);
        break;
      }
      case 2:  // RT_BITMAP
        if (HBITMAP b = LoadBitmap(module, NameOf(r))) {
          DeleteObject(b);
        } else {
          Fail("a compiled bitmap does not load");
        }
        break;
      case 14:  // RT_GROUP_ICON
        if (!LoadIcon(module, NameOf(r))) Fail("a compiled icon does not load");
        break;
      default:
        break;
    }
  }
  FreeLibrary(module);
  return 0;
}
