// Finding the program's library folder and checking the folders that
// VANTIK_MODULE_PATH adds.
#include "vantik/cli/module_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "vantik/printable.h"

// The library folder relative to the executable's folder, as installed (and
// mirrored in the build tree).
#ifndef VANTIK_LIBRARY_FROM_EXE
#define VANTIK_LIBRARY_FROM_EXE "../lib/vantik"
#endif

namespace vk::app {

std::string ProgramLibraryFolder() {
  // One readlink (read_symlink would first stat the link, a second look
  // into /proc at every start).
  char exe[PATH_MAX + 1];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  const std::filesystem::path path(std::string(exe, static_cast<size_t>(n)));
  return (path.parent_path() / VANTIK_LIBRARY_FROM_EXE).lexically_normal().string();
}

std::string UntrustedFolder(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return std::string("cannot be checked: ") + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  // Sticky or not: a shared folder such as /tmp lets anyone plant a file.
  if (st.st_mode & S_IWOTH) return "is writable by everyone";
  if (st.st_mode & S_IWGRP) return "is writable by its group";
  if (st.st_uid != 0 && st.st_uid != ::getuid()) return "belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  return {};
}

ModuleSearch ModuleSearchPath(const char* overridePath, const std::string& libraryFolder) {
  ModuleSearch search;
  if (overridePath) {
    const std::string list = overridePath;
    size_t start = 0;
    while (start <= list.size()) {
      const size_t end = std::min(list.find(':', start), list.size());
      // An empty entry would mean the current folder to a shell; here it
      // means nothing.
      if (end > start) {
        std::string folder = list.substr(start, end - start);
        if (const std::string why = UntrustedFolder(folder); !why.empty()) {
          search.error = "VANTIK_MODULE_PATH: the folder " + Quoted(folder) + " " + why +
                         "; name only folders that no one else can write to";
          search.folders.clear();
          return search;
        }
        search.folders.push_back(std::move(folder));
      }
      start = end + 1;
    }
  }
  if (!libraryFolder.empty()) search.folders.push_back(libraryFolder);
  return search;
}

}  // namespace vk::app
