// The terminal display. Input is read raw (no echo, no line buffering, no
// signals: Ctrl-C arrives as a byte and quits like q), decoded from UTF-8 and
// the usual escape sequences, and injected as keys. A self-pipe carries
// SIGWINCH and termination signals into the wait of Poll.
//
// The sign shows as the form's pixels when they fit the terminal, and as one
// LED a half cell when they do not (or when asked): the LEDs are read back
// from the sign's picture with the LED pictures of its look, loaded once per
// look.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "vantik/display/displays.h"
#include "vantik/display/rate_meter.h"
#include "vantik/display/terminal_layout.h"
#include "vantik/cli.hpp"

namespace vk::app {
namespace {

int g_wakePipe[2] = {-1, -1};
volatile sig_atomic_t g_terminate = 0;
volatile sig_atomic_t g_resized = 0;

// What a crash handler restores, set while a terminal display is open.
volatile sig_atomic_t g_terminalOpen = 0;
struct termios g_savedTermios;
constexpr char kRestore[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

void Wake() {
  if (g_wakePipe[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] ssize_t n = write(g_wakePipe[1], &b, 1);
  }
}

// The loop is told too: it may be busy with a long run of due events (a
// long script) and not come to the display's wait for a long time.
void OnTerminate(int) {
  g_terminate = 1;
  vk::platform::RequestStop();
  Wake();
}
void OnResize(int) {
  g_resized = 1;
  Wake();
}
void RestoreTerminalNow() {
  if (!g_terminalOpen) return;
  g_terminalOpen = 0;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTermios);
  [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, kRestore, sizeof kRestore - 1);
}
void OnCrash(int sig) {
  RestoreTerminalNow();
  signal(sig, SIG_DFL);
  raise(sig);
}

void EnsurePipe() {
  if (g_wakePipe[0] >= 0) return;
  if (pipe(g_wakePipe) != 0) return;
  for (int fd : g_wakePipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

void DrainPipe() {
  char buf[64];
  while (g_wakePipe[0] >= 0 && read(g_wakePipe[0], buf, sizeof buf) > 0) {
  }
}

void WriteAll(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(STDOUT_FILENO, s.data() + done, s.size() - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void CatchTerminationSignals() {
  EnsurePipe();
  struct sigaction sa {};
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

void WakeDisplayWait() { Wake(); }

bool TakeTerminationSignal() {
  const bool seen = g_terminate != 0;
  g_terminate = 0;
  return seen;
}

// Waits up to timeoutMs for the wake pipe or (if fd >= 0) input on fd.
bool WaitForInput(int fd, int timeoutMs) {
  EnsurePipe();
  pollfd fds[2] = {{g_wakePipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
  const int n = poll(fds, fd >= 0 ? 2 : 1, std::max(0, timeoutMs));
  if (n > 0 && (fds[0].revents & POLLIN)) DrainPipe();
  return n > 0 && fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP));
}

namespace {

class TerminalDisplay : public ProgramDisplay {
 public:
  TerminalDisplay(Session& session, CellsKind cells)
      : session_(session), cells_(cells), renderer_(ColorModeFromEnvironment()) {}
  ~TerminalDisplay() override { Close(); }

  bool Open(std::string* error) override {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
      *error = "the terminal display needs a terminal on standard input and output (use --display none or window)";
      return false;
    }
    if (tcgetattr(STDIN_FILENO, &g_savedTermios) != 0) {
      *error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
      return false;
    }
    EnsurePipe();
    CatchTerminationSignals();
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnResize;
    sigaction(SIGWINCH, &sa, nullptr);
    sa.sa_handler = OnCrash;
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &sa, nullptr);

    termios raw = g_savedTermios;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) {
      *error = std::string("cannot set the terminal to raw input: ") + std::strerror(errno);
      return false;
    }
    g_terminalOpen = 1;
    std::atexit(RestoreTerminalNow);
    WriteAll("\x1b[?1049h\x1b[?25l\x1b[2J");
    open_ = true;
    session_.onChange = [this] { dirtyStatus_ = true; };
    Draw();
    return true;
  }

  void Close() override {
    if (!open_) return;
    open_ = false;
    session_.onChange = nullptr;
    RestoreTerminalNow();
  }

  void Present() override {
    // Only a tick's drawing counts, each sign's for its own rate: keys
    // pressed fast present as often, and several signs together more often.
    rates_.Presented(MonotonicMs());
    Draw();
  }

  void Draw() {
    if (!open_) return;
    winsize ws{};
    int cols = 80, rows = 24;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) cols = ws.ws_col, rows = ws.ws_row;
    if (g_resized) {
      g_resized = 0;
      renderer_.Invalidate();
    }
    rates_.Update(MonotonicMs(), session_.signWindows(), [this](HWND w, double r) { session_.SetSignRate(w, r); });
    const std::vector<platform::WindowView> views = platform::DescribeScreen();
    const bool dialogOpen = std::any_of(views.begin(), views.end(), [](const auto& v) { return v.isDialog; });
    platform::Image screen;
    if (dialogOpen) screen = platform::CaptureScreen();
    const platform::Image form = platform::CaptureWindow(session_.formWindow());
    TerminalScene scene;
    scene.form = &form;
    scene.screen = &views;
    scene.screenImage = dialogOpen ? &screen : nullptr;
    LedSign leds;
    if (cells_ == CellsKind::Leds || (cells_ == CellsKind::Auto && !FitsAsPixels(form, cols, rows))) {
      const int type = session_.GetInt("LedType");
      if (looks_.find(type) == looks_.end()) looks_[type] = session_.LedPictures(type);
      const auto& [lit, dark] = looks_[type];
      leds = ReadLeds(platform::CaptureWindow(session_.controlWindow()), lit, dark);
      if (leds.cols > 0) scene.leds = &leds;
    }
    scene.status.text = session_.StatusLine(cols - 1);
    scene.hint = session_.HintLine(cols - 1);
    const CellGrid grid = ComposeTerminal(cols, rows, renderer_.mode(), scene);
    WriteAll(renderer_.Render(grid));
    dirtyStatus_ = false;
  }

  void Poll(int timeoutMs) override {
    if (WaitForInput(STDIN_FILENO, timeoutMs)) ReadInput();
    if (TakeTerminationSignal()) session_.RequestQuit();
    if (g_resized || dirtyStatus_ || rates_.Due(MonotonicMs())) Draw();
  }
  void Wake() override { WakeDisplayWait(); }

 private:
  void Key(uint16_t vk, uint8_t mods, char ch) { platform::InjectKey(vk, mods, ch); }

  void ReadInput() {
    char buf[256];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      if (n == 0) session_.RequestQuit();  // the terminal went away
      return;
    }
    pending_.append(buf, static_cast<size_t>(n));
    while (!pending_.empty()) {
      const size_t used = DecodeOne();
      if (used == 0) break;  // an incomplete character: wait for the rest
      pending_.erase(0, used);
    }
    if (pending_.size() > 16) pending_.clear();
  }

  // Decodes one key from pending_; returns the bytes it took.
  size_t DecodeOne() {
    const auto c = static_cast<unsigned char>(pending_[0]);
    if (c == 0x1B) {
      if (pending_.size() == 1) {
        Key(VK_ESCAPE, 0, 0x1B);
        return 1;
      }
      const char next = pending_[1];
      if (next == '[' || next == 'O') {
        size_t i = 2;
        while (i < pending_.size() && (static_cast<unsigned char>(pending_[i]) < 0x40 || pending_[i] > 0x7E)) ++i;
        if (i >= pending_.size()) {
          if (next == 'O') {  // Alt+Shift+O, not a sequence
            Key('O', platform::kAlt, 'o');
            return 2;
          }
          return 0;
        }
        switch (pending_[i]) {
          case 'A': Key(VK_UP, 0, 0); break;
          case 'B': Key(VK_DOWN, 0, 0); break;
          case 'C': Key(VK_RIGHT, 0, 0); break;
          case 'D': Key(VK_LEFT, 0, 0); break;
          case 'H': Key(VK_HOME, 0, 0); break;
          case 'F': Key(VK_END, 0, 0); break;
          case 'Z': Key(VK_TAB, platform::kShift, '\t'); break;  // Shift+Tab
          case '~': {
            // ESC [ n ~: 1 and 7 Home, 4 and 8 End, 3 Delete.
            const int n = std::atoi(pending_.substr(2, i - 2).c_str());
            if (n == 1 || n == 7) Key(VK_HOME, 0, 0);
            if (n == 4 || n == 8) Key(VK_END, 0, 0);
            if (n == 3) Key(VK_DELETE, 0, 0);
            break;
          }
          default: break;  // other function keys: not used
        }
        return i + 1;
      }
      // ESC and a character: that character with Alt.
      const auto a = static_cast<unsigned char>(next);
      if (a < 0x80 && std::isalnum(a)) {
        Key(static_cast<uint16_t>(std::toupper(a)), platform::kAlt, static_cast<char>(std::tolower(a)));
      } else if (a == 0x1B) {
        Key(VK_ESCAPE, 0, 0x1B);
        return 1;
      }
      return 2;
    }
    if (c == 0x03) {  // Ctrl-C
      session_.RequestQuit();
      return 1;
    }
    if (c == '\r' || c == '\n') return Key(VK_RETURN, 0, '\r'), 1;
    if (c == '\t') return Key(VK_TAB, 0, '\t'), 1;
    if (c == 0x7F || c == 0x08) return Key(VK_BACK, 0, 0x08), 1;
    if (c < 0x20) return 1;  // other control keys: not used
    if (c < 0x80) {
      if (std::isalpha(c)) {
        Key(static_cast<uint16_t>(std::toupper(c)), std::isupper(c) ? platform::kShift : 0, static_cast<char>(c));
      } else if (std::isdigit(c) || c == ' ') {
        Key(c, 0, static_cast<char>(c));
      } else if (c == '=' || c == '+') {
        Key(0xBB, c == '+' ? platform::kShift : 0, static_cast<char>(c));  // the =/+ key
      } else if (c == '-' || c == '_') {
        Key(0xBD, c == '_' ? platform::kShift : 0, static_cast<char>(c));  // the -/_ key
      } else {
        Key(0, 0, static_cast<char>(c));
      }
      return 1;
    }
    char32_t cp = 0;
    const size_t used = DecodeUtf8(pending_, &cp);
    if (used == 0) return 0;
    const unsigned char b = CodePointTo1252(cp);
    Key(0, 0, b ? static_cast<char>(b) : '?');
    return used;
  }

  Session& session_;
  CellsKind cells_;
  std::map<int, std::pair<platform::Image, platform::Image>> looks_;  // by LedType
  TerminalRenderer renderer_;
  bool open_ = false;
  bool dirtyStatus_ = false;
  std::string pending_;
  SignRates rates_;
};

class NullDisplay : public ProgramDisplay {
 public:
  bool Open(std::string*) override {
    CatchTerminationSignals();
    return true;
  }
  void Close() override {}
  void Present() override {}
  void Poll(int timeoutMs) override {
    WaitForInput(-1, timeoutMs);
    if (TakeTerminationSignal()) PostQuitMessage(0);
  }
  void Wake() override { WakeDisplayWait(); }
};

}  // namespace

std::unique_ptr<ProgramDisplay> MakeTerminalDisplay(Session& session, CellsKind cells) {
  return std::make_unique<TerminalDisplay>(session, cells);
}
std::unique_ptr<ProgramDisplay> MakeNullDisplay() { return std::make_unique<NullDisplay>(); }

}  // namespace vk::app
