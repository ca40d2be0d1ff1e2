// caption_pipe_test.cpp: `--caption-from -` fed through a pipe, line by line,
// into the running program: `vantik serve` shows each line as the Caption as
// it comes (read back through the API), a line waits for its end, the end of
// the pipe leaves the sign running, and SIGTERM stops it cleanly; `vantik
// run` takes the same pipe and says which line had characters outside the
// host's character set. A file named is followed as it grows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"

extern char** environ;

namespace {

using testing_http::Call;

// The program with its standard input and output on pipes of the test's.
struct Child {
  pid_t pid = 0;
  int in = -1;   // the program's standard input
  int out = -1;  // its standard output
  int err = -1;  // its standard error

  explicit Child(std::vector<std::string> args) {
    args.insert(args.begin(), VANTIK_EXE);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int inPipe[2], outPipe[2], errPipe[2];
    EXPECT_EQ(pipe2(inPipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    EXPECT_EQ(posix_spawn(&pid, VANTIK_EXE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    in = inPipe[1];
    out = outPipe[0];
    err = errPipe[0];
  }
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    for (int fd : {in, out, err})
      if (fd >= 0) close(fd);
  }
  void Send(const std::string& text) const { ASSERT_EQ(write(in, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
  void CloseInput() {
    close(in);
    in = -1;
  }
  // A line of standard output, waiting up to 20 s for it.
  std::string Line() const {
    std::string line;
    char c;
    while (line.size() < 200) {
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0 || read(out, &c, 1) != 1 || c == '\n') break;
      line += c;
    }
    return line;
  }
  std::string Errors() const {
    std::string all;
    char buf[4096];
    for (ssize_t n; (n = read(err, buf, sizeof buf)) > 0;) all.append(buf, static_cast<size_t>(n));
    return all;
  }
  int Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    pid = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

std::string CaptionAt(uint16_t port) {
  return Call(port, "GET", "/api/controls/Lumaro1").json()["properties"]["Caption"].get<std::string>();
}

// Waits until the sign's Caption is `expected` (up to 20 s); returns the last seen.
std::string AwaitCaption(uint16_t port, const std::string& expected) {
  std::string seen;
  for (int i = 0; i < 400 && (seen = CaptionAt(port)) != expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return seen;
}

TEST(CaptionPipe, ServeShowsEachLineAsItComes) {
  Child child({"serve", "--port", "0", "--caption", "start", "--caption-from", "-", "--for", "120s"});
  const std::string url = child.Line();
  ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
  const auto port = static_cast<uint16_t>(std::stoi(url.substr(17)));
  EXPECT_EQ(CaptionAt(port), "start");

  child.Send("first line\n");
  EXPECT_EQ(AwaitCaption(port, "first line"), "first line");
  child.Send("zweite Zeile \xC3\xBC\r\n");  // UTF-8, and a CR LF line end
  EXPECT_EQ(AwaitCaption(port, "zweite Zeile \xC3\xBC"), "zweite Zeile \xC3\xBC");
  // A line without its end yet is not a caption yet.
  child.Send("thi");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(CaptionAt(port), "zweite Zeile \xC3\xBC");
  child.Send("rd\n");
  EXPECT_EQ(AwaitCaption(port, "third"), "third");
  // The end of the pipe ends the captions, not the sign.
  child.CloseInput();
  // The rate is measured over a second: waited for, as a busy machine can take longer.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  nlohmann::json form;
  for (int i = 0; i < 400; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(50)))
    if ((form = Call(port, "GET", "/api/form").json())["columnsPerSecond"].is_number() &&
        form["columnsPerSecond"].get<double>() > 0)
      break;
  ASSERT_TRUE(form["columnsPerSecond"].is_number()) << form.dump();  // measured with no display of its own
  EXPECT_GT(form["columnsPerSecond"].get<double>(), 0);
  kill(child.pid, SIGTERM);
  EXPECT_EQ(child.Wait(), 0) << child.Errors();
}

TEST(CaptionPipe, AFileIsFollowedAsItGrowsAndReadAgainWhenCutShorter) {
  const std::string path = (std::filesystem::temp_directory_path() / ("vantik_captions_" + std::to_string(getpid()) + ".log")).string();
  std::ofstream(path) << "old line\nnewest line\n";
  Child child({"serve", "--port", "0", "--caption-from", path, "--for", "120s"});
  const std::string url = child.Line();
  ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
  const auto port = static_cast<uint16_t>(std::stoi(url.substr(17)));
  EXPECT_EQ(AwaitCaption(port, "newest line"), "newest line");  // the file as it was, to its last line
  std::ofstream(path, std::ios::app) << "appended\n";
  EXPECT_EQ(AwaitCaption(port, "appended"), "appended");
  std::ofstream(path, std::ios::trunc) << "again\n";  // a log started anew
  EXPECT_EQ(AwaitCaption(port, "again"), "again");
  kill(child.pid, SIGTERM);
  EXPECT_EQ(child.Wait(), 0) << child.Errors();
  std::filesystem::remove(path);
}

TEST(CaptionPipe, RunTakesThePipeAndNamesTheLineWithReplacedCharacters) {
  Child child({"run", "--display", "none", "--caption-from", "-", "--for", "2s"});
  child.Send("plain\n");
  child.Send("snow \xE2\x98\x83\n");
  child.CloseInput();
  EXPECT_EQ(child.Wait(), 0);
  const std::string errors = child.Errors();
  EXPECT_NE(errors.find("--caption-from -:2: characters outside the host's character set"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("-:1:"), std::string::npos) << errors;
}

// The characters the sign shows blank are named once for each set of them,
// at the first line that has it, not on every line.
TEST(CaptionPipe, BlankCharactersAreNamedOnceForEachSetOfThem) {
  Child child({"serve", "--port", "0", "--caption-from", "-", "--for", "120s"});
  const std::string url = child.Line();
  ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
  const auto port = static_cast<uint16_t>(std::stoi(url.substr(17)));
  // Each line taken before the next comes: lines that come faster than the
  // sign takes them are skipped but the newest.
  for (const char* line : {"Gate: 4", "Gate: 5", "Boarding now!", "Gate: 6", "plain"}) {
    child.Send(std::string(line) + "\n");
    EXPECT_EQ(AwaitCaption(port, line), line);
  }
  kill(child.pid, SIGTERM);
  EXPECT_EQ(child.Wait(), 0);
  const std::string errors = child.Errors();
  EXPECT_NE(errors.find("--caption-from -:1: ':' shows blank (the sign's font has A-Z, 0-9 and the blank)\n"),
            std::string::npos) << errors;
  EXPECT_NE(errors.find("--caption-from -:3: '!' shows blank"), std::string::npos) << errors;
  for (const char* quiet : {"-:2:", "-:4:", "-:5:"}) EXPECT_EQ(errors.find(quiet), std::string::npos) << quiet << errors;
}

}  // namespace
