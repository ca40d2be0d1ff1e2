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
#include <utility>
#include <vector>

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
  explicit Tmux(const std::string& command, int cols = 100, int rows = 30, const std::string& env = "COLORTERM=truecolor")
      : name_("vantik_test_" + std::to_string(getpid())) {
    Shell("tmux kill-session -t " + name_ + " 2>/dev/null");
    Shell("TERM=xterm-256color tmux new-session -d -s " + name_ + " -x " + std::to_string(cols) + " -y " +
          std::to_string(rows) + " \"env " + env + " " + command + "; echo EXIT=\\$?; sleep 60\"");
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

// `s` on a new form asks for a name; a file already there under it is
// replaced only when the person says so.
TEST(TerminalDisplay, SavingOverAFileThatIsThereAsksFirst) {
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  const fs::path dir = fs::temp_directory_path() / ("vantik_save_keys_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "lumaro.frm";
  std::ofstream(file) << "someone's notes";
  auto contents = [&] {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  {
    Tmux t("sh -c 'cd " + dir.string() + " && exec " + VANTIK_EXE + " --caption hello'");
    ASSERT_TRUE(t.Shows("Caption: hello")) << t.Pane();
    t.Keys("s");
    ASSERT_TRUE(t.Shows("Save the form as: lumaro.frm")) << t.Pane();
    t.Keys("Enter");
    ASSERT_TRUE(t.Shows("lumaro.frm exists. Replace it?")) << t.Pane();
    t.Keys("n Enter");
    EXPECT_TRUE(t.Shows("not saved")) << t.Pane();
    EXPECT_EQ(contents(), "someone's notes");
    t.Keys("s");
    ASSERT_TRUE(t.Shows("Save the form as: lumaro.frm")) << t.Pane();
    t.Keys("Enter");
    ASSERT_TRUE(t.Shows("Replace it?")) << t.Pane();
    t.Keys("Escape");
    EXPECT_TRUE(t.Gone("Replace it?")) << t.Pane();
    EXPECT_EQ(contents(), "someone's notes");
    t.Keys("s");
    t.Keys("Enter");
    ASSERT_TRUE(t.Shows("Replace it?")) << t.Pane();
    t.Keys("y Enter");
    EXPECT_TRUE(t.Shows("saved the form to lumaro.frm")) << t.Pane();
    EXPECT_EQ(contents().rfind("VERSION", 0), 0u) << contents();
    // From now on it is the form's own file: saved at once.
    auto flashLine = [&] {
      const std::string text = contents();
      const size_t at = text.find("Flash");
      return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    ASSERT_EQ(flashLine().find("True"), std::string::npos) << flashLine();
    t.Keys("f s");
    EXPECT_TRUE(WaitFor([&] { return flashLine().find("True") != std::string::npos; })) << contents();
    EXPECT_EQ(t.Pane().find("Replace it?"), std::string::npos) << t.Pane();
    t.Keys("q");
    EXPECT_TRUE(t.Shows("EXIT=0")) << t.Pane();
  }
  // The name offered is selected: after an arrow key typing goes on it, and
  // a name typed at once replaces it.
  {
    Tmux t("sh -c 'cd " + dir.string() + " && exec " + VANTIK_EXE + " --caption hello'");
    ASSERT_TRUE(t.Shows("Caption: hello")) << t.Pane();
    t.Keys("s");
    ASSERT_TRUE(t.Shows("Save the form as: lumaro.frm")) << t.Pane();
    t.Keys("Left");
    t.Keys("-l 2");
    ASSERT_TRUE(t.Shows("Save the form as: lumaro.fr2m")) << t.Pane();
    t.Keys("Escape");
    ASSERT_TRUE(t.Gone("Save the form as")) << t.Pane();
    t.Keys("s");
    ASSERT_TRUE(t.Shows("Save the form as: lumaro.frm")) << t.Pane();
    t.Keys("-l shop.frm");
    t.Keys("Enter");
    EXPECT_TRUE(t.Shows("saved the form to shop.frm")) << t.Pane();
    EXPECT_TRUE(fs::exists(dir / "shop.frm"));
    EXPECT_FALSE(fs::exists(dir / "lumaro.frmshop.frm"));
    t.Keys("q");
    EXPECT_TRUE(t.Shows("EXIT=0")) << t.Pane();
  }
  fs::remove_all(dir);
}

// q is read while the loop is busy with a long run of due script actions
// (before, keys were read only when nothing was due).
TEST(TerminalDisplay, QuitsAtOnceWhileALongScriptRuns) {
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  const fs::path script = fs::temp_directory_path() / ("vantik_flood_" + std::to_string(getpid()) + ".vts");
  {
    std::ofstream out(script);
    out << "0s Caption = started\n";
    for (int i = 0; i < 200000; ++i) out << "0.5s Caption = line " << i << "\n";
  }
  Tmux t(std::string(VANTIK_EXE) + " --script " + script.string());
  ASSERT_TRUE(t.Shows("Caption: started")) << t.Pane();
  ASSERT_TRUE(t.Shows("Caption: line")) << "the long run of actions has begun: " << t.Pane();
  t.Keys("q");
  EXPECT_TRUE(t.Shows("EXIT=0")) << t.Pane();
  fs::remove(script);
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

// The words of a line, split at blanks.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Line `row` of a pane (0 at the top).
std::string PaneLine(const std::string& pane, int row) {
  std::istringstream in(pane);
  std::string line;
  for (int i = 0; i <= row && std::getline(in, line); ++i) {
  }
  return line;
}

TEST(TerminalDisplay, FortyByTenShowsWholeWordsTheWholeAboutBoxAndAnEditorThatScrolls) {
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  Tmux t(std::string(VANTIK_EXE) + " --caption 'Open nine to five'", 40, 10);
  ASSERT_TRUE(t.Shows("Open nine to five")) << t.Pane();
  ASSERT_TRUE(t.Shows("/s")) << t.Pane();  // the rate, once measured
  // Every word of the two lines is a whole word of what a wide terminal
  // shows, or one of the brief forms.
  const std::vector<std::string> known = {"Open", "nine", "to", "five", "\xE2\x94\x82", "Len", "30", "type", "1",
                                          "c", "caption", "f", "flash", "e", "enable", "t", "=-", "length",
                                          "a", "about", "s", "save", "q", "quit"};
  const std::string pane = t.Pane();
  for (int row : {8, 9}) {
    const std::string line = PaneLine(pane, row);
    for (const std::string& w : Words(line)) {
      const bool rate = w.size() > 2 && w.substr(w.size() - 2) == "/s";
      EXPECT_TRUE(rate || std::find(known.begin(), known.end(), w) != known.end())
          << "'" << w << "' is no whole word, in: " << line;
    }
  }
  EXPECT_NE(PaneLine(pane, 9).find("q quit"), std::string::npos) << pane;

  t.Keys("a");
  ASSERT_TRUE(t.Shows("About Lumaro...")) << t.Pane();
  for (const char* line : {" Lumaro ", "for Visual Basic 3.0", "Version 1.0a", "[ OK ]"})
    EXPECT_TRUE(t.Shows(line)) << "'" << line << "' is not whole on the screen:\n" << t.Pane();
  t.Keys("Enter");
  ASSERT_TRUE(t.Gone("About Lumaro...")) << t.Pane();

  // The editor scrolls to its end, takes Home, Delete, End, Left and
  // Backspace, and sets what it shows.
  t.Keys("c");
  ASSERT_TRUE(t.Shows("Caption: ")) << t.Pane();
  t.Keys("' and all of Sunday'");
  ASSERT_TRUE(t.Shows("of Sunday")) << t.Pane();
  t.Keys("Home Delete Delete Delete Delete Delete");  // "Open "
  ASSERT_TRUE(t.Shows("Caption: nine to")) << t.Pane();
  t.Keys("End Left BSpace Enter");  // "Sunday" loses its 'a'
  EXPECT_TRUE(t.Shows("nine to five and")) << t.Pane();
  t.Keys("c");
  ASSERT_TRUE(t.Shows("Caption: ")) << t.Pane();
  EXPECT_TRUE(t.Shows("of Sundy")) << t.Pane();
  t.Keys("Escape");  // alone: Escape and a letter at once are Alt and the letter
  EXPECT_TRUE(t.Shows("q quit")) << t.Pane();
  t.Keys("q");
  EXPECT_TRUE(t.Shows("EXIT=0")) << t.Pane();
}

TEST(TerminalDisplay, SmallLedsAreOneLedAHalfCellAndSolidUnderNoColour) {
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  // The caption "I" is a bar three LEDs wide; the small LED look at Length
  // 9 would alias in pixels.
  Tmux t(std::string(VANTIK_EXE) + " --caption I --led-type 0 --length 9 --cells led", 40, 10, "NO_COLOR=1");
  ASSERT_TRUE(t.Shows("Caption: I")) << t.Pane();
  // The letter's stem, five LEDs high from the second row: half, full, full.
  EXPECT_TRUE(WaitFor([&] {
    const std::string pane = t.Pane();
    for (int row = 0; row + 2 < 8; ++row) {
      const std::string a = PaneLine(pane, row), b = PaneLine(pane, row + 1), c = PaneLine(pane, row + 2);
      if (a.find("\xE2\x96\x84\xE2\x96\x84\xE2\x96\x84") != std::string::npos &&
          b.find("\xE2\x96\x88") != std::string::npos && c.find("\xE2\x96\x88") != std::string::npos)
        return true;
    }
    return false;
  })) << t.Pane();
  t.Keys("q");
  EXPECT_TRUE(t.Shows("EXIT=0")) << t.Pane();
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

// An Xvfb server of its own with its framebuffer in a file, and the programs
// started on it; whatever ends a test, they end with it.
class XServer {
 public:
  XServer(int width, int height)
      : dir_(fs::temp_directory_path() / ("vantik_xvfb_" + std::to_string(getpid()))),
        display_(std::string(":") + std::to_string(100 + (getpid() % 1000) * 8 + servers_++ % 8)) {
    fs::create_directories(dir_);
    server_ = Spawn({"Xvfb", display_, "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24", "-fbdir",
                     dir_.string(), "-nolisten", "tcp"});
    const fs::path fb = dir_ / "Xvfb_screen0";
    up_ = server_ != 0 && WaitFor([&] { return fs::exists(fb) && fs::file_size(fb) > 0; });
  }
  ~XServer() {
    if (program_ > 0) kill(program_, SIGKILL), waitpid(program_, nullptr, 0);
    // Terminated, not killed: the server removes its lock file and socket,
    // so the next server of this process can take another display at once.
    if (server_ > 0) kill(server_, SIGTERM), waitpid(server_, nullptr, 0);
    fs::remove_all(dir_);
  }
  [[nodiscard]] bool up() const { return up_; }
  // Starts vantik with `args`; one program at a time.
  bool Run(std::vector<std::string> args) {
    args.insert(args.begin(), VANTIK_EXE);
    program_ = Spawn(args, {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11"});
    return program_ != 0;
  }
  // Waits for the program to end after a key; false if it did not.
  bool Ended() {
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(program_, &status, WNOHANG) == program_; });
    if (ended) program_ = 0;
    return ended;
  }
  bool Shot(Xwd* shot) { return ReadXwd(dir_ / "Xvfb_screen0", shot); }
  std::string X(const std::string& command) { return Shell("DISPLAY=" + display_ + " xdotool " + command + " 2>/dev/null"); }
  // The program's window, once it is there, with the keyboard's focus.
  std::string Window() {
    const std::vector<std::string> found = Words(X("search --sync --name vantik"));
    if (found.empty()) return "none";
    X("windowfocus --sync " + found.front());
    return found.front();
  }
  // The window's place and size: x, y, width, height.
  std::vector<int> Geometry(const std::string& window) {
    std::vector<int> g;
    for (const std::string& line : Words(X("getwindowgeometry --shell " + window)))
      for (const char* key : {"X=", "Y=", "WIDTH=", "HEIGHT="})
        if (line.rfind(key, 0) == 0) g.push_back(std::stoi(line.substr(std::strlen(key))));
    return g;
  }

 private:
  fs::path dir_;
  std::string display_;
  pid_t server_ = 0;
  pid_t program_ = 0;
  bool up_ = false;
  static inline int servers_ = 0;  // each server of this process its own display
};

TEST(WindowDisplay, ShowsTheScaledSignAndTheAboutBoxOnAnXServer) {
  if (!Have("Xvfb") || !Have("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  // Large enough for the window at scale 3 with the About box open.
  XServer x(1800, 2400);
  ASSERT_TRUE(x.up());
  ASSERT_TRUE(x.Run({"run", "--display", "window", "--for", "20s", "--caption", "HI"}));

  // The dark LEDs of the silver look at scale 3: grey and black 3 x 3 squares.
  Xwd shot;
  EXPECT_TRUE(WaitFor([&] { return x.Shot(&shot) && CountColour(shot, 0x808080) > 30 * 7 * 9 * 5; }))
      << "no sign on the screen";
  // 'a' opens the About box, drawn in pixels: a large white face.
  const size_t whiteBefore = CountColour(shot, 0xFFFFFF);
  x.Window();
  auto open = [&] {
    x.X("key a");
    return WaitFor([&] { return x.Shot(&shot) && CountColour(shot, 0xFFFFFF) > whiteBefore + 100000; });
  };
  auto closed = [&] {
    return WaitFor([&] { return x.Shot(&shot) && CountColour(shot, 0xFFFFFF) < whiteBefore + 20000; });
  };
  ASSERT_TRUE(open()) << "no About box";
  x.X("key Return");
  EXPECT_TRUE(closed()) << "Enter did not close the About box";
  // Once more, closed by a click on its OK button.
  ASSERT_TRUE(open()) << "no About box the second time";
  // The sign stands still while the box is open: once two pictures in a row
  // are the same, the box and its caption bar are drawn in full.
  std::vector<uint32_t> previous;
  std::pair<int, int> ok{-1, -1};
  EXPECT_TRUE(WaitFor([&] {
    const bool still = x.Shot(&shot) && shot.pixels == previous;
    previous = shot.pixels;
    return still && (ok = OkButtonCentre(shot)).first >= 0;
  })) << "no OK button on the screen";
  const auto [okX, okY] = ok;
  x.X("mousemove --sync " + std::to_string(okX) + " " + std::to_string(okY) + " click 1");
  EXPECT_TRUE(closed()) << "a click at " << okX << "," << okY << " did not close the About box";
  x.X("key q");
  EXPECT_TRUE(x.Ended()) << "q did not end the program";
}

TEST(WindowDisplay, FitsA1280By800ScreenAtScale4WithTheAboutBoxOpen) {
  if (!Have("Xvfb") || !Have("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  XServer x(1280, 800);
  ASSERT_TRUE(x.up());
  ASSERT_TRUE(x.Run({"run", "--display", "window", "--scale", "4", "--for", "30s", "--caption", "HI"}));
  const std::string w = x.Window();
  const auto inside = [](const std::vector<int>& g) {
    return g.size() == 4 && g[0] >= 0 && g[1] >= 0 && g[0] + g[2] <= 1280 && g[1] + g[3] <= 800;
  };
  // The form fits at the scale asked: four window pixels a screen pixel. The
  // window is mapped before it is sized and placed, so its geometry is read
  // once two readings in a row agree.
  std::vector<int> alone, previous;
  EXPECT_TRUE(WaitFor([&] {
    previous = std::exchange(alone, x.Geometry(w));
    return alone == previous && inside(alone);
  }));
  ASSERT_TRUE(inside(alone)) << "the window reaches past the screen";
  EXPECT_EQ(alone[2] % 4, 0);
  EXPECT_GT(alone[2], 4 * 200) << "not at scale 4";
  // The strip of text below the form, in the platform's text on its dark grey.
  Xwd shot;
  EXPECT_TRUE(WaitFor([&] { return x.Shot(&shot) && CountColour(shot, 0x202020) > static_cast<size_t>(alone[2]) * 20; }))
      << "no status strip";

  // The About box: the window shrinks to hold the form and the box within
  // the screen, and the box is there to be clicked.
  x.X("key a");
  std::vector<int> open;
  ASSERT_TRUE(WaitFor([&] {
    previous = std::exchange(open, x.Geometry(w));
    return open == previous && open != alone && !open.empty();
  })) << "the window kept its size";
  EXPECT_TRUE(inside(open)) << open[0] << "," << open[1] << " " << open[2] << "x" << open[3];
  // The sign stands still while the box is open: once two pictures in a row
  // are the same, the window has its new size and the box is drawn in full,
  // so the OK button found is where a click reaches it.
  std::pair<int, int> ok{-1, -1};
  std::vector<uint32_t> before;
  ASSERT_TRUE(WaitFor([&] {
    const bool still = x.Shot(&shot) && shot.pixels == before;
    before = shot.pixels;
    return still && (ok = OkButtonCentre(shot)).first >= 0;
  })) << "no OK button";
  EXPECT_TRUE(ok.first < 1280 && ok.second < 800);
  x.X("mousemove --sync " + std::to_string(ok.first) + " " + std::to_string(ok.second) + " click 1");
  // The scale comes back: the window's size is the one it had alone (where
  // it stands may differ, as the box may have moved it to stay on screen).
  std::vector<int> closed;
  EXPECT_TRUE(WaitFor([&] {
    closed = x.Geometry(w);
    return closed.size() == 4 && closed[2] == alone[2] && closed[3] == alone[3];
  })) << "the scale did not come back when the box closed: " << ::testing::PrintToString(closed) << " against "
      << ::testing::PrintToString(alone);
  x.X("key q");
  EXPECT_TRUE(x.Ended()) << "q did not end the program";
}

TEST(WindowDisplay, ASignWiderThanTheScreenPansAtScale1) {
  if (!Have("Xvfb") || !Have("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  XServer x(1280, 800);
  ASSERT_TRUE(x.up());
  ASSERT_TRUE(x.Run({"run", "--display", "window", "--length", "300", "--for", "30s"}));
  const std::string w = x.Window();
  std::vector<int> g;
  ASSERT_TRUE(WaitFor([&] { return (g = x.Geometry(w)).size() == 4; }));
  EXPECT_EQ(g[0], 0) << "the window is not on the screen";
  EXPECT_EQ(g[2], 1280) << "the window is not the screen's width";
  Xwd before, after;
  ASSERT_TRUE(x.Shot(&before));
  // Right pans: the form's right edge (its grey frame) comes into view. The
  // keys go again while it has not: on a busy machine the first ones can
  // reach the window before it takes keys.
  EXPECT_TRUE(WaitFor([&] {
    x.X("key Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right");
    return x.Shot(&after) && after.pixels[static_cast<size_t>(g[1] + g[3] / 2) * after.width + 1279] !=
                                 before.pixels[static_cast<size_t>(g[1] + g[3] / 2) * before.width + 1279];
  })) << "Right did not pan the view";
  x.X("key q");
  EXPECT_TRUE(x.Ended()) << "q did not end the program";
}

}  // namespace
