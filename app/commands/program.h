// program.h: the vantik program's commands, each returning the exit status
// (0 success, 1 failure, 2 bad usage) after writing its messages to stderr.
//
// Errors: a failure is a message "vantik COMMAND: ..." that names the input
// (the option, the file, the property and value) and what is wrong with it.
#pragma once

#include "vantik/cli.hpp"

namespace vk::app {

int RunProgram(const Options& options);

// How `record` writes OUT, told from its name.
enum class OutputKind { Gif, Sequence, Snapshot, Bad };
// `why` explains a Bad name.
OutputKind ClassifyOutput(const std::string& out, std::string* why);
// The file name of capture k of a numbered pattern ("frames/%04d.png").
std::string SequenceFileName(const std::string& pattern, int k);

}  // namespace vk::app
