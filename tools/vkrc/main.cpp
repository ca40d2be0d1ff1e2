// main.cpp: the vkrc tool. Compiles a module's definition and resource
// script into one generated C++ source:
//
//   vkrc --def FILE.def --rc FILE.rc --out OUT.cpp [--depfile OUT.d] [--name MOD]
//
// --name checks that the definition's LIBRARY is the module name the build
// expects. --depfile lists every file the script named, for the build to
// rerun vkrc when a picture changes. Exit status 1 with one message on error;
// the output is replaced only when everything compiled.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "vkrc.h"

namespace {

// Writes beside the target and renames into place; a failure leaves the
// target as it was and no temporary file behind.
bool WriteWhole(const std::string& path, const std::string& text, std::string* error) {
  const std::string tmp = path + ".tmp";
  bool written;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    written = static_cast<bool>(out.flush());
  }
  std::error_code ec;
  if (written) std::filesystem::rename(tmp, path, ec);
  if (!written || ec) {
    *error = path + ": cannot write" + (ec ? " (" + ec.message() + ")" : std::string());
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

std::string DepEscape(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

int Usage() {
  std::fprintf(stderr, "usage: vkrc --def FILE.def --rc FILE.rc --out OUT.cpp [--depfile OUT.d] [--name MODULE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string defPath, rcPath, outPath, depPath, expectedName;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    std::string v = argv[++i];
    if (a == "--def") defPath = v;
    else if (a == "--rc") rcPath = v;
    else if (a == "--out") outPath = v;
    else if (a == "--depfile") depPath = v;
    else if (a == "--name") expectedName = v;
    else return Usage();
  }
  if (defPath.empty() || rcPath.empty() || outPath.empty()) return Usage();

  std::string error;
  std::vector<uint8_t> defBytes, rcBytes;
  vk::rc::ModuleDef def;
  std::vector<vk::rc::Resource> resources;
  std::vector<std::string> deps;
  bool ok = vk::rc::ReadFile(defPath, &defBytes, &error) &&
            vk::rc::ParseDef(defPath, std::string(defBytes.begin(), defBytes.end()), &def, &error) &&
            vk::rc::ReadFile(rcPath, &rcBytes, &error) &&
            vk::rc::CompileRc(rcPath, std::string(rcBytes.begin(), rcBytes.end()),
                              std::filesystem::path(rcPath).parent_path().string(), &resources, &deps, &error);
  if (ok && !expectedName.empty() && def.name != expectedName) {
    error = defPath + ": LIBRARY names the module " + def.name + " but the build makes " + expectedName;
    ok = false;
  }
  // The depfile first: if it cannot be written, the generated source stays
  // as it was, so a failed run never leaves a new source behind. (If the
  // source then fails to write, the depfile already names this run's inputs,
  // which at most costs one more run.)
  if (ok && !depPath.empty()) {
    std::string d = DepEscape(outPath) + ":";
    for (const std::string& dep : deps) d += " \\\n  " + DepEscape(std::filesystem::absolute(dep).string());
    ok = WriteWhole(depPath, d + "\n", &error);
  }
  if (ok) ok = WriteWhole(outPath, vk::rc::EmitSource(def, vk::rc::PackResources(resources)), &error);
  if (!ok) {
    std::fprintf(stderr, "vkrc: error: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
