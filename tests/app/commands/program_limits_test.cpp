// The program against inputs that are too long or too large: a script of
// hundreds of thousands of lines (checked whole before the run, ended at
// once by SIGTERM), a recording that would take days, many About requests,
// and standard output that cannot be written.
#include <chrono>
#include <string>
#include <thread>

#include "program_support.h"
#include "vantik/platform.hpp"

namespace {

// Whether the process has a handler of its own for `sig` (the SigCgt mask of
// /proc/PID/status), so a signal sent now is the program's to handle.
bool Catches(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

std::string LongScript(int lines, const std::string& last = {}) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "+1ms Caption = line " + std::to_string(i) + "\n";
  return text + last;
}

TEST_F(ProgramTest, EveryValueOfALongScriptIsCheckedBeforeTheRun) {
  // The bad value comes long after the recording ends: it is told anyway,
  // and nothing is recorded.
  const fs::path script = Write("long.vts", LongScript(100000, "10m Length = lots\n+1s LedType = 9\n"));
  Result r = Run({"record", "--script", script.string(), "--for", "1s", "-o", (dir / "out.gif").string()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("long.vts:100001: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\"lots\" is no value of Length"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("long.vts:100002: "), std::string::npos) << "every bad line is told: " << r.err;
  EXPECT_FALSE(fs::exists(dir / "out.gif"));
}

// A run busy with a script whose actions are all due is ended by SIGTERM at
// once (it used to look at the signal only when nothing was due).
TEST_F(ProgramTest, SigtermEndsARunWithALongScriptAtOnce) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "0s Caption = line " + std::to_string(i) + "\n";
  const fs::path script = Write("long.vts", text);
  const pid_t pid = Start({"run", "--display", "none", "--script", script.string(), "--for", "10m"});
  ASSERT_GT(pid, 0);
  // Its handler is there once the script is loaded and the run begins.
  for (int i = 0; i < 3000 && !Catches(pid, SIGTERM); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(Catches(pid, SIGTERM)) << Finish(pid).err;
  kill(pid, SIGTERM);
  // A hang, not a speed, is what this looks for: far longer than an end at
  // once takes, far shorter than the run or the script would.
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 600 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended) << "the run went on after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status)) << "ended by its own handler, in order";
}

TEST_F(ProgramTest, ARecordingPastTheLimitsNeedsYes) {
  struct Case {
    std::vector<std::string> args;
    const char* says;  // "": recorded
  } cases[] = {
      {{"--for", "596h", "--fps", "100"}, "would take 214560000 captures of 210 x 56 pixels and up to 2349.9 GB"},
      {{"--for", "20001s", "--fps", "5"}, "would take 100005 captures"},      // captures alone
      {{"--for", "1s", "--length", "1999", "--capture", "screen", "--scale", "16", "--fps", "100"}, "up to"},  // size alone
      {{"--for", "20000s", "--fps", "5"}, ""},                                // 100000 captures: no question
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"record"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", (dir / "big.gif").string()});
    if (*c.says == 0) {
      // Only the question is looked at: stopped before it records much.
      const pid_t pid = Start(args);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(pid, SIGTERM);
      Result r = Finish(pid);
      EXPECT_EQ(r.err.find("--yes"), std::string::npos) << r.err;
      continue;
    }
    Result r = Run(args);
    EXPECT_EQ(r.status, 2) << c.args[1] << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("give --yes"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "big.gif"));
  }
}

TEST_F(ProgramTest, ANumberedNameTakesItsNumberInTheFileNameOnly) {
  Result r = Run({"record", "--for", "1s", "-o", (dir / "d%d" / "x.png").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the %d goes in the file's name, not in a folder's"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "d0"));
  Result ok = Run({"record", "--for", "1s", "-o", (dir / "new" / "deeper" / "%02d.png").string()});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_TRUE(fs::exists(dir / "new" / "deeper" / "04.png")) << "the folders are made for the frames";
}

TEST_F(ProgramTest, AFailedWriteToStandardOutputIsAFailure) {
  for (std::vector<std::string> args : {std::vector<std::string>{"info"}, {"--help"}, {"record", "--help"}, {"--version"}}) {
    Result r = Finish(Start(args, {}, "/dev/full"));
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find("vantik: cannot write to standard output"), std::string::npos) << r.err;
  }
}

// Many About requests in a row: while the box is shown a request does
// nothing, so the screen after one Escape is the same as after one About.
TEST_F(ProgramTest, ManyAboutRequestsOpenOneBox) {
  auto screenAfter = [&](int abouts, const std::string& name) {
    std::string text;
    for (int i = 0; i < abouts; ++i) text += "0.5s about\n";
    text += "1s key Escape\n";
    const fs::path script = Write(name + ".vts", text);
    const fs::path png = dir / (name + ".png");
    Result r = Run({"record", "--script", script.string(), "--for", "2s", "--start", "1.5s", "--capture", "screen", "-o",
                    png.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    vk::platform::Image image;
    std::string error;
    EXPECT_TRUE(vk::platform::ReadPng(png.string(), &image, &error)) << error;
    return image;
  };
  const vk::platform::Image many = screenAfter(10000, "many");
  const vk::platform::Image one = screenAfter(1, "one");
  EXPECT_EQ(many, one) << "a box is still open after the Escape";
}

}  // namespace
