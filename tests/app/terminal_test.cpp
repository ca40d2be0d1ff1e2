// The live displays, driven as a person would: the terminal display inside
// tmux (keys with send-keys, the picture with capture-pane -e), and the
// window display on an Xvfb screen (keys and clicks with xdotool, the
// picture from the server's framebuffer file). Skipped where tmux or Xvfb is
// missing.
//
// These run on the real clock, since that is what they test: they wait for
// what should appear on the screen, with a deadline, never for a fixed time.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

bool Have(const char* tool) {
  const std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string Shell(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Polls `probe` until it holds or 15 s have passed.
bool WaitFor(const std::function<bool()>& probe) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    if (probe()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return probe();
}

class Tmux {
 public:
  explicit Tmux(const std::string& command) : name_("vantik_test_" + std::to_string(getpid())) {
    Shell("tmux kill-session -t " + name_ + " 2>/dev/null");
    Shell("TERM=xterm-256color tmux new-session -d -s " + name_ + " -x 100 -y 30 \"env COLORTERM=truecolor " + command +
          "; echo EXIT=\\$?; sleep 60\"");
  }
  ~Tmux() { Shell("tmux kill-session -t " + name_ + " 2>/dev/null"); }
  std::string Pane(bool escapes = false) { return Shell("tmux capture-pane -p " + std::string(escapes ? "-e " : "") + "-t " + name_); }
  void Keys(const std::string& keys) { Shell("tmux send-keys -t " + name_ + " " + keys); }
  bool Shows(const std::string& text) {
    return WaitFor([&] { return Pane().find(text) != std::string::npos; });
  }
  bool Gone(const std::string& text) {
    return WaitFor([&] { return Pane().find(text) == std::string::npos; });
  }

 private:
  std::string name_;
};

TEST(TerminalDisplay, ShowsTheSignTakesKeysAndOpensTheAboutBox) {
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  Tmux t(std::string(VANTIK_EXE) + " --caption hello");
  ASSERT_TRUE(t.Shows("Caption: hello")) << t.Pane();
  EXPECT_TRUE(t.Shows("LedType 1 - Mono"));
  const std::string colours = t.Pane(true);
  EXPECT_NE(colours.find("38;2;"), std::string::npos) << "no 24-bit colour in the picture";

  t.Keys("t");
  EXPECT_TRUE(t.Shows("LedType 2 - Small")) << t.Pane();
  t.Keys("f");
  EXPECT_TRUE(t.Shows("Flash on")) << t.Pane();
  t.Keys("+");  // Shift with the =/+ key: by 10
  EXPECT_TRUE(t.Shows("Length 40")) << t.Pane();
  t.Keys("-");
  EXPECT_TRUE(t.Shows("Length 39")) << t.Pane();
  t.Keys("c");
  EXPECT_TRUE(t.Shows("Caption: hello")) << t.Pane();
  t.Keys("BSpace BSpace BSpace BSpace BSpace Hi Enter");
  EXPECT_TRUE(t.Shows("Caption: Hi ")) << t.Pane();
  t.Keys("c");
  t.Keys("'!' Enter");  // a character the font has no glyph for: said on the hint line
  EXPECT_TRUE(t.Shows("'!' shows blank")) << t.Pane();

  t.Keys("a");
  ASSERT_TRUE(t.Shows("About Lumaro...")) << t.Pane();
  EXPECT_TRUE(t.Shows("for Visual Basic 3.0"));
  EXPECT_TRUE(t.Shows("[ OK ]"));
  t.Keys("q");  // goes to the dialog, not to the program
  t.Keys("Escape");
  EXPECT_TRUE(t.Gone("About Lumaro...")) << t.Pane();
  EXPECT_EQ(t.Pane().find("EXIT="), std::string::npos) << "q quit while the About box was open";
  t.Keys("q");
  EXPECT_TRUE(t.Shows("EXIT=0")) << t.Pane();
}

TEST(TerminalDisplay, CtrlCRestoresTheTerminal) {
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  Tmux t(VANTIK_EXE);
  ASSERT_TRUE(t.Shows("Caption: (the demonstration text)")) << t.Pane();
  t.Keys("C-c");
  ASSERT_TRUE(t.Shows("EXIT=0")) << t.Pane();
  // Back on the normal screen: the picture is gone, the shell's line is there.
  EXPECT_EQ(t.Pane().find("columns/s"), std::string::npos) << t.Pane();
}

// ---- The window display on Xvfb --------------------------------------------------

// The 24-bit pixels of an XWD file written by Xvfb -fbdir.
struct Xwd {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
bool ReadXwd(const fs::path& path, Xwd* out) {
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), {});
  if (data.size() < 100) return false;
  auto be = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(data[at]) << 24 | static_cast<unsigned char>(data[at + 1]) << 16 |
                                 static_cast<unsigned char>(data[at + 2]) << 8 | static_cast<unsigned char>(data[at + 3]));
  };
  const uint32_t headerSize = be(0), width = be(16), height = be(20), bitsPerPixel = be(44), bytesPerLine = be(48),
                 colours = be(76);
  const bool msbFirst = be(28) != 0;
  const size_t start = headerSize + colours * 12;
  if (bitsPerPixel != 32 || data.size() < start + static_cast<size_t>(bytesPerLine) * height) return false;
  out->width = static_cast<int>(width), out->height = static_cast<int>(height);
  out->pixels.resize(static_cast<size_t>(width) * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(data.data() + start + static_cast<size_t>(y) * bytesPerLine + x * 4);
      out->pixels[static_cast<size_t>(y) * width + x] =
          msbFirst ? (p[1] << 16 | p[2] << 8 | p[3]) : (p[2] << 16 | p[1] << 8 | p[0]);
    }
  return true;
}

size_t CountColour(const Xwd& x, uint32_t rgb) {
  return static_cast<size_t>(std::count(x.pixels.begin(), x.pixels.end(), rgb));
}

// The middle of the OK button of the dialog on the screen, found as a person
// finds it: the first wide run of button-face grey below the active (navy)
// caption bar. The icon above it is a narrower grey square; the dialog's
// grey frame comes only below the button. {-1, -1} if there is none.
std::pair<int, int> OkButtonCentre(const Xwd& x) {
  int left = x.width, right = -1, bottom = -1;
  for (int y = 0; y < x.height; ++y)
    for (int i = 0; i < x.width; ++i)
      if (x.pixels[static_cast<size_t>(y) * x.width + i] == 0x000080)
        left = std::min(left, i), right = std::max(right, i), bottom = std::max(bottom, y);
  if (right < 0) return {-1, -1};
  auto face = [&](int i, int y) { return x.pixels[static_cast<size_t>(y) * x.width + i] == 0xC0C0C0; };
  for (int y = bottom + 1; y < x.height; ++y)
    for (int i = left; i <= right; ++i) {
      if (!face(i, y)) continue;
      int end = i;
      while (end <= right && face(end, y)) ++end;
      if (end - i >= (right - left) / 4) {
        int low = y;
        while (low + 1 < x.height && face(i, low + 1)) ++low;
        return {(i + end - 1) / 2, (y + low) / 2};
      }
      i = end;
    }
  return {-1, -1};
}

pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings(env);
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST(WindowDisplay, ShowsTheScaledSignAndTheAboutBoxOnAnXServer) {
  if (!Have("Xvfb") || !Have("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  const fs::path dir = fs::temp_directory_path() / ("vantik_xvfb_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string display = std::string(":") + std::to_string(90 + getpid() % 500);
  // Large enough for the window at scale 3 with the About box open: the
  // window opens in the middle of the screen at the form's size and grows
  // down and to the right with the box.
  pid_t server = Spawn({"Xvfb", display, "-screen", "0", "1800x2400x24", "-fbdir", dir.string(), "-nolisten", "tcp"});
  pid_t program = 0;
  // Whatever ends the test, the program and the server end with it.
  struct Cleanup {
    pid_t& program;
    pid_t& server;
    fs::path dir;
    ~Cleanup() {
      for (pid_t* p : {&program, &server})
        if (*p > 0) kill(*p, SIGKILL), waitpid(*p, nullptr, 0);
      fs::remove_all(dir);
    }
  } cleanup{program, server, dir};
  ASSERT_NE(server, 0);
  const fs::path fb = dir / "Xvfb_screen0";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(fb) && fs::file_size(fb) > 0; }));
  program = Spawn({VANTIK_EXE, "run", "--display", "window", "--for", "20s", "--caption", "HI"},
                  {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11"});
  ASSERT_NE(program, 0);

  // The dark LEDs of the silver look at scale 3: grey and black 3 x 3 squares.
  Xwd shot;
  EXPECT_TRUE(WaitFor([&] { return ReadXwd(fb, &shot) && CountColour(shot, 0x808080) > 30 * 7 * 9 * 5; }))
      << "no sign on the screen";
  // 'a' opens the About box, drawn in pixels: a large white face.
  const size_t whiteBefore = CountColour(shot, 0xFFFFFF);
  Shell("DISPLAY=" + display + " xdotool search --sync --name vantik windowfocus --sync 2>/dev/null");
  auto open = [&] {
    Shell("DISPLAY=" + display + " xdotool key a");
    return WaitFor([&] { return ReadXwd(fb, &shot) && CountColour(shot, 0xFFFFFF) > whiteBefore + 100000; });
  };
  auto closed = [&] {
    return WaitFor([&] { return ReadXwd(fb, &shot) && CountColour(shot, 0xFFFFFF) < whiteBefore + 20000; });
  };
  ASSERT_TRUE(open()) << "no About box";
  Shell("DISPLAY=" + display + " xdotool key Return");
  EXPECT_TRUE(closed()) << "Enter did not close the About box";
  // Once more, closed by a click on its OK button.
  ASSERT_TRUE(open()) << "no About box the second time";
  // The sign stands still while the box is open: once two pictures in a row
  // are the same, the box and its caption bar are drawn in full.
  std::vector<uint32_t> previous;
  std::pair<int, int> ok{-1, -1};
  EXPECT_TRUE(WaitFor([&] {
    const bool still = ReadXwd(fb, &shot) && shot.pixels == previous;
    previous = shot.pixels;
    return still && (ok = OkButtonCentre(shot)).first >= 0;
  })) << "no OK button on the screen";
  const auto [okX, okY] = ok;
  Shell("DISPLAY=" + display + " xdotool mousemove --sync " + std::to_string(okX) + " " + std::to_string(okY) + " click 1");
  EXPECT_TRUE(closed()) << "a click at " << okX << "," << okY << " did not close the About box";
  Shell("DISPLAY=" + display + " xdotool key q");
  int status = 0;
  const bool ended = WaitFor([&] { return waitpid(program, &status, WNOHANG) == program; });
  if (ended) program = 0;
  EXPECT_TRUE(ended) << "q did not end the program";
}

}  // namespace
