// main.cpp: the vantik program's entry: the command line, then the command,
// then a check that everything meant for standard output got there.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

#include "vantik/cli.hpp"
#include "program.h"
#include "vantik/printable.h"

namespace {

// Output that could not be written (a full disk, a closed pipe, /dev/full)
// is a failure, whatever the command said: the reader got less than it was
// told. std::cout writes through stdout's buffer, so both are flushed.
int CheckedExit(int status) {
  errno = 0;
  std::cout.flush();
  const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
  if (!failed) return status;
  // errno says why only when the last flush was what failed.
  std::cerr << "vantik: cannot write to standard output" << (errno ? std::string(": ") + std::strerror(errno) : "") << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  vk::app::Options options;
  const int status = vk::app::ParseCommandLine(argc, argv, &options, std::cout, std::cerr);
  if (status >= 0) return CheckedExit(status);
  try {
    return CheckedExit(vk::app::RunProgram(options));
  } catch (const std::exception& e) {
    std::cerr << "vantik: " << vk::PrintableUtf8(e.what()) << "\n";
    return 1;
  }
}
