// main.cpp: the vantik program's entry: the command line, then the command.
#include <exception>
#include <iostream>

#include "cli.h"
#include "program.h"

int main(int argc, char** argv) {
  vk::app::Options options;
  const int status = vk::app::ParseCommandLine(argc, argv, &options, std::cout, std::cerr);
  if (status >= 0) return status;
  try {
    return vk::app::RunProgram(options);
  } catch (const std::exception& e) {
    std::cerr << "vantik: " << e.what() << "\n";
    return 1;
  }
}
