// What the terminal display writes, against the least a terminal needs.
//
// TerminalBytes runs the default form (the demonstration text) on the
// virtual clock for 1,000 scroll ticks, lays out each frame as the terminal
// display does, and feeds it both to the program's renderer and to a minimal
// encoder written here for comparison: it sends only the cells that changed,
// a colour only when it differs from the one in force, and moves the cursor
// only when that is shorter than rewriting the cells in between (the
// choices: an absolute move, a move to the right, a carriage return and line
// feeds, or rewriting). Counters: bytes of each, their ratio, and bytes a
// frame. The time is that of the program's layout and renderer alone.
//
// LiveCpu runs `vantik` itself in a pseudo-terminal for 30 s with default
// options and reports the CPU it used, as a share of one core.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "vantik/display/cells.h"
#include "vantik/session/session.h"
#include "vantik/display/terminal_layout.h"
#include "vantik/host.hpp"
#include "vantik/platform.hpp"

namespace vk::app {
namespace {

// ---- The minimal encoder ------------------------------------------------------

class MinimalEncoder {
 public:
  explicit MinimalEncoder(ColorMode mode) : mode_(mode) {}

  std::string Encode(const CellGrid& next) {
    std::string out;
    const bool first = shown_.cols() != next.cols() || shown_.rows() != next.rows();
    if (first) {
      out += "\x1b[0m\x1b[2J";
      state_ = {};
    }
    for (int r = 0; r < next.rows(); ++r)
      for (int c = 0; c < next.cols(); ++c) {
        if (!first && shown_.At(c, r) == next.At(c, r)) continue;
        MoveTo(out, next, c, r);
        Put(out, state_, next.At(c, r), next.cols());
      }
    shown_ = next;
    return out;
  }

 private:
  // What the terminal is known to have in force.
  struct State {
    bool known = false;
    uint8_t attrs = 0;
    uint32_t fg = 0, bg = 0;
    int col = -1, row = -1;
  };

  // The SGR that brings the terminal from `in` to `cell`.
  std::string Sgr(const Cell& cell, const State& in) const {
    const bool reset = !in.known || cell.attrs != in.attrs;
    std::vector<std::string> parts;
    if (reset) {
      parts.push_back("0");
      if (cell.attrs & kBold) parts.push_back("1");
      if (cell.attrs & kUnderline) parts.push_back("4");
      if (cell.attrs & kReverse) parts.push_back("7");
    }
    auto colour = [&](const char* which, uint32_t rgb) {
      if (mode_ == ColorMode::Truecolor)
        parts.push_back(std::string(which) + ";2;" + std::to_string(rgb >> 16 & 0xFF) + ";" +
                        std::to_string(rgb >> 8 & 0xFF) + ";" + std::to_string(rgb & 0xFF));
      else
        parts.push_back(std::string(which) + ";5;" + std::to_string(Ansi256(rgb)));
    };
    if (mode_ != ColorMode::Mono && (reset || cell.fg != in.fg)) colour("38", cell.fg);
    if (mode_ != ColorMode::Mono && (reset || cell.bg != in.bg)) colour("48", cell.bg);
    if (parts.empty()) return {};
    std::string s = "\x1b[";
    for (size_t i = 0; i < parts.size(); ++i) s += (i ? ";" : "") + parts[i];
    return s + "m";
  }

  void Put(std::string& out, State& state, const Cell& cell, int cols) const {
    out += Sgr(cell, state);
    state.known = true;
    state.attrs = cell.attrs, state.fg = cell.fg, state.bg = cell.bg;
    out += cell.glyph;
    if (++state.col >= cols) state.col = state.row = -1;  // waiting to wrap: the next move is absolute
  }

  void MoveTo(std::string& out, const CellGrid& next, int c, int r) {
    State& s = state_;
    if (c == s.col && r == s.row) return;
    std::string best = "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
    if (s.row >= 0 && r > s.row && c == 0) {
      const std::string lines = std::string("\r").append(static_cast<size_t>(r - s.row), '\n');
      if (lines.size() < best.size()) best = lines;
    }
    if (s.row == r && c > s.col) {
      const std::string right = "\x1b[" + std::to_string(c - s.col) + "C";
      if (right.size() < best.size()) best = right;
      State copy = s;
      std::string rewrite;
      for (int k = s.col; k < c && rewrite.size() < best.size(); ++k) Put(rewrite, copy, next.At(k, r), next.cols());
      if (rewrite.size() < best.size()) {
        s = copy;
        out += rewrite;
        return;
      }
    }
    out += best;
    s.col = c, s.row = r;
  }

  ColorMode mode_;
  CellGrid shown_;
  State state_;
};

// ---- The frames -----------------------------------------------------------------

// The default form on the virtual clock, laid out as the terminal display
// lays it out.
class Sign {
 public:
  explicit Sign(CellsKind cells) : cells_(cells) {
    platform::UseClock(platform::ClockKind::Virtual, 0);
    std::string error;
    ok_ = session_.Start(Options{}, &error);
    if (!ok_) {
      error_ = error;
      return;
    }
    RECT r{};
    GetWindowRect(session_.formWindow(), &r);
    platform::SetScreenSize(std::max<int>(640, r.right + 8), std::max<int>(480, r.bottom + 8));
    session_.SetMeasuredRate(5.0);
    pictures_ = session_.LedPictures(session_.GetInt("LedType"));
  }
  ~Sign() {
    host::Reset();
    platform::Reset();
  }
  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] const std::string& error() const { return error_; }

  void Tick() { (void)platform::RunUntil(platform::Now() + 200); }

  CellGrid Frame(int cols, int rows, ColorMode mode) {
    const platform::Image form = platform::CaptureWindow(session_.formWindow());
    const std::vector<platform::WindowView> views = platform::DescribeScreen();
    TerminalScene scene;
    scene.form = &form;
    scene.screen = &views;
    LedSign leds;
    if (cells_ == CellsKind::Leds || (cells_ == CellsKind::Auto && !FitsAsPixels(form, cols, rows))) {
      leds = ReadLeds(platform::CaptureWindow(session_.controlWindow()), pictures_.first, pictures_.second);
      scene.leds = &leds;
    }
    scene.status.text = session_.StatusLine(cols - 1);
    scene.hint = session_.HintLine(cols - 1);
    return ComposeTerminal(cols, rows, mode, scene);
  }

 private:
  CellsKind cells_;
  Session session_;
  bool ok_ = false;
  std::string error_;
  std::pair<platform::Image, platform::Image> pictures_;
};

// Args: columns, rows, cells (0 auto, 1 pixels, 2 LEDs), colour (0 24-bit,
// 1 256 colours, 2 none).
void TerminalBytes(benchmark::State& state) {
  const int cols = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
  const CellsKind cells = static_cast<CellsKind>(state.range(2));
  const ColorMode mode = static_cast<ColorMode>(state.range(3));
  constexpr int kFrames = 1000;
  double ours = 0, minimal = 0;
  for (auto _ : state) {
    Sign sign(cells);
    if (!sign.ok()) {
      state.SkipWithError(sign.error().c_str());
      return;
    }
    TerminalRenderer renderer(mode);
    MinimalEncoder encoder(mode);
    double seconds = 0;
    ours = minimal = 0;
    for (int i = 0; i < kFrames; ++i) {
      sign.Tick();
      const auto start = std::chrono::steady_clock::now();
      const CellGrid grid = sign.Frame(cols, rows, mode);
      const std::string bytes = renderer.Render(grid);
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ours += static_cast<double>(bytes.size());
      minimal += static_cast<double>(encoder.Encode(grid).size());
    }
    state.SetIterationTime(seconds / kFrames);
  }
  state.counters["bytes_ours"] = ours;
  state.counters["bytes_minimal"] = minimal;
  state.counters["ratio"] = minimal > 0 ? ours / minimal : 0;
  state.counters["bytes_per_frame"] = ours / kFrames;
}
BENCHMARK(TerminalBytes)
    ->ArgNames({"cols", "rows", "cells", "colour"})
    ->Args({200, 50, 0, 0})
    ->Args({80, 24, 0, 0})
    ->Args({200, 50, 1, 0})
    ->Args({200, 50, 1, 1})
    ->Args({80, 24, 2, 2})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

// ---- The live view ---------------------------------------------------------------

// Args: columns, rows, seconds.
void LiveCpu(benchmark::State& state) {
  const int cols = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
  const int seconds = static_cast<int>(state.range(2));
  double share = 0;
  for (auto _ : state) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &ws);
    if (child < 0) {
      state.SkipWithError("forkpty failed");
      return;
    }
    if (child == 0) {
      setenv("COLORTERM", "truecolor", 1);
      setenv("TERM", "xterm-256color", 1);
      execl(VANTIK_EXE, VANTIK_EXE, static_cast<char*>(nullptr));
      _exit(127);
    }
    // Read what it writes, as a terminal would, until the time is up.
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    char buf[65536];
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) > 0 && read(master, buf, sizeof buf) <= 0) break;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    [[maybe_unused]] ssize_t n = write(master, "q", 1);
    // The CPU is the child's own, taken when it is reaped.
    int status = 0;
    rusage usage{};
    bool reaped = false;
    for (int i = 0; i < 50 && !(reaped = wait4(child, &status, WNOHANG, &usage) == child); ++i) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) (void)!read(master, buf, sizeof buf);
    }
    if (!reaped) {
      kill(child, SIGKILL);
      wait4(child, &status, 0, &usage);
    }
    close(master);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    share = cpu / wall;
    state.SetIterationTime(wall);
  }
  state.counters["cpu_percent_of_a_core"] = share * 100;
}
BENCHMARK(LiveCpu)
    ->ArgNames({"cols", "rows", "seconds"})
    ->Args({80, 24, 30})
    ->Args({200, 50, 30})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vk::app

BENCHMARK_MAIN();
