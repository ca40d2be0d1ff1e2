// module_path.h: where the program finds the code it loads at run time: the
// control module VANTIK.DLL and its own optional parts (the window display).
//
// Both live in the program's library folder, found from the executable's own
// location (bin/vantik finds ../lib/vantik, wherever the tree was installed
// or built), so the program runs from any folder with nothing set. The
// current folder is never searched: a VANTIK.DLL left where vantik is
// started must not run. VANTIK_MODULE_PATH names more folders for control
// modules, searched first; they are trusted to hold code, so a folder that
// anyone but its owner (the user or root) may write to is refused.
//
// Errors: a refused folder is a message naming the variable, the folder and
// why; nothing is searched then.
#pragma once

#include <string>
#include <vector>

namespace vk::app {

// The program's library folder: the executable's folder joined with the
// relative path it was built with. Empty when the executable's location
// cannot be read.
[[nodiscard]] std::string ProgramLibraryFolder();

// Why `folder` cannot be trusted to hold modules (writable by group or
// others, or owned by someone who is neither the user nor root), or empty
// when it can. A folder that does not exist holds nothing and is not refused.
[[nodiscard]] std::string UntrustedFolder(const std::string& folder);

struct ModuleSearch {
  std::vector<std::string> folders;  // in search order
  std::string error;                 // set when a folder was refused
};

// The folders searched for control modules: those of `overridePath`
// (VANTIK_MODULE_PATH's value, colon-separated, empty entries skipped, or
// null when unset), then the program's library folder.
[[nodiscard]] ModuleSearch ModuleSearchPath(const char* overridePath, const std::string& libraryFolder);

}  // namespace vk::app
