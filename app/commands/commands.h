// commands.h: the program's commands, a file each (run.cpp, record.cpp,
// save.cpp, info.cpp, serve.cpp, design.cpp), and what they share (shared.cpp): the
// messages, and the form opened on a session. Each command returns the exit
// status (0 success, 1 failure, 2 bad usage) after writing its messages to
// stderr.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vantik/cli.hpp"
#include "vantik/session.hpp"

namespace vk::app::commands {

int Run(const Options& o);
int Record(const Options& o);
int Save(const Options& o);
int Info(const Options& o);
int Serve(const Options& o);
int Design(const Options& o);

// What a command leaves for the end of the run, once the forms, the
// windows and the module are gone (RunProgram): a recording's single
// picture is flushed to the disk meanwhile and put in place then. Finish
// runs it when the command's status is 0, its status then the run's, and
// otherwise drops it (what it holds undoes itself).
void FinishAtEnd(std::function<int()> finish);
[[nodiscard]] int Finish(int status);

// A time of the recording or of a person's watch as the sign's clock has it.
[[nodiscard]] uint32_t SignMs(uint32_t ms, double speed);

// Every message of the program goes here. It may quote an input (a line of
// a script, a value, a file name), so it is escaped: no byte from a file
// reaches the terminal as a control code (the characters a notice names
// stay readable).
void Say(const std::string& command, const std::string& message);

// The session's notices, the captions the sign shows with blank blocks and
// the characters replaced on the way to the host.
void SayNotices(const std::string& command, const Options& o, const Session& session, const Script* script);

// Starts the session; on failure the form's warnings (the blocks it
// skipped) come before the error, since they may be why it failed.
[[nodiscard]] bool StartSession(const std::string& command, const Options& o, Session* session);

// What run, record and serve share before the clock runs: the session on a
// screen that fits its form, the script checked, the notices said. False
// after saying why not (the program then ends with 1).
[[nodiscard]] bool OpenForm(const std::string& command, const Options& o, Session* session, Script* script);

}  // namespace vk::app::commands
