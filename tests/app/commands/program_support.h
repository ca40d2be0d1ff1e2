// program_support.h: the program's end-to-end tests run the vantik
// executable as a person would, each in a fresh folder of its own, with
// standard input from /dev/null and its output kept for the test to read.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

struct Result {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out, err;
};

inline std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ProgramTest : public ::testing::Test {
 protected:
  fs::path dir;
  // The tests run twice (CMakeLists.txt): the second time, with
  // VANTIK_TEST_SHARED_MODULE_STATE set, every command that loads a form
  // keeps the control module's one shared state, so a form with one sign is
  // seen to record, save and run the same either way. A test about the
  // module state itself chooses it and sets this.
  bool choosesModuleState = false;

  static void WithSharedModuleState(std::vector<std::string>& args) {
    if (args.empty()) return;
    const std::string& first = args.front();
    if (first == "run" || first == "record" || first == "save" || first == "serve" || first == "info")
      args.insert(args.begin() + 1, "--shared-module-state");
    else if (first.rfind("--", 0) != 0 && fs::is_regular_file(first))
      args.emplace_back("--shared-module-state");
  }
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vantik_program_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }

  // Starts the program with stdin from /dev/null, in the test's folder,
  // without the environment variables named in `drop`; its standard output
  // goes to `stdoutTo` (a file of the folder unless given). 0 if it could
  // not be started.
  pid_t Start(std::vector<std::string> args, const std::vector<std::string>& drop = {}, const std::string& stdoutTo = {}) {
    if (!choosesModuleState && std::getenv("VANTIK_TEST_SHARED_MODULE_STATE")) WithSharedModuleState(args);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::none_of(drop.begin(), drop.end(), [&](const std::string& d) { return std::string(*e).rfind(d + "=", 0) == 0; }))
        env.emplace_back(*e);
    return Spawn(VANTIK_EXE, std::move(args), std::move(env), {}, stdoutTo);
  }

  // Starts `exe` with `args` and exactly the environment `env`, in the
  // folder `cwd` (the current one when empty), as Start does.
  pid_t Spawn(const std::string& exe, std::vector<std::string> args, std::vector<std::string> env, const fs::path& cwd,
              const std::string& stdoutTo = {}) {
    args.insert(args.begin(), exe);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const fs::path out = stdoutTo.empty() ? dir / "stdout.txt" : fs::path(stdoutTo), err = dir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // The ending signals as a shell starts a program, whatever this test
    // inherited (nohup ignores SIGHUP).
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), envp.data()) != 0) pid = 0;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // Waits for a program Start gave and reads what it wrote.
  Result Finish(pid_t pid) {
    Result r;
    if (pid > 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    r.out = Slurp(dir / "stdout.txt");
    r.err = Slurp(dir / "stderr.txt");
    return r;
  }

  Result Run(std::vector<std::string> args, const std::vector<std::string>& drop = {}) {
    return Finish(Start(std::move(args), drop));
  }
  Result RunAs(const std::string& exe, std::vector<std::string> args, const fs::path& cwd, std::vector<std::string> env) {
    return Finish(Spawn(exe, std::move(args), std::move(env), cwd));
  }
};
