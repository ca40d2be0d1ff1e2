// Loading the window display's module. Only the program's library folder is
// looked in, never the current folder or a variable: the module is part of
// the program, as its executable is.
#include "vantik/display/window_module.h"

#include <dlfcn.h>

#include <string>
#include <utility>

#include "vantik/cli.hpp"

namespace vk::app {
namespace {

// Stands in for a window whose module could not be loaded: Open says why,
// as any display that cannot be had does.
class MissingDisplay : public ProgramDisplay {
 public:
  explicit MissingDisplay(std::string why) : why_(std::move(why)) {}
  bool Open(std::string* error) override {
    *error = why_;
    return false;
  }
  void Close() override {}
  void Present() override {}
  void Poll(int) override {}

 private:
  std::string why_;
};

using Factory = ProgramDisplay* (*)(Session&, int);

}  // namespace

std::unique_ptr<ProgramDisplay> LoadWindowDisplay(Session& session, int scale) {
  const std::string folder = ProgramLibraryFolder();
  if (folder.empty()) return std::make_unique<MissingDisplay>("the window display cannot be found: the program's own location cannot be read");
  const std::string path = folder + "/" + kWindowModule;
  // Never closed: the display's code and its SDL stay in use to the end.
  // RTLD_LOCAL keeps SDL's names out of the lookups of later modules.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = ::dlerror();
    return std::make_unique<MissingDisplay>("the window display cannot be loaded: " + std::string(why ? why : path));
  }
  auto factory = reinterpret_cast<Factory>(::dlsym(module, "VkNewWindowDisplay"));
  if (!factory) return std::make_unique<MissingDisplay>("the window display " + path + " has no entry VkNewWindowDisplay");
  return std::unique_ptr<ProgramDisplay>(factory(session, scale));
}

}  // namespace vk::app
