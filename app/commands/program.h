// program.h: the vantik program: runs the command the command line named
// and returns the exit status (0 success, 1 failure, 2 bad usage) after
// writing its messages to stderr.
//
// Errors: a failure is a message "vantik COMMAND: ..." that names the input
// (the option, the file, the property and value) and what is wrong with it.
#pragma once

#include "vantik/cli.hpp"

namespace vk::app {

int RunProgram(const Options& options);

}  // namespace vk::app
