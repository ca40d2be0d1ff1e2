// record.cpp: `vantik record`: the form on the virtual clock, captured
// into image files, in four steps: plan the captures, check what they will
// take, open the output, run the form and capture.
//
// Captures and script actions are events on the platform's clock, so they
// also happen while the About box's modal loop runs. A capture at t must see
// everything due at or before t: the event at t schedules a second event at
// the same instant, which comes after every timer tick already due then
// (ties go in the order the timers and events were started).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <utility>

#include "commands.h"
#include "vantik/record.hpp"

namespace vk::app::commands {
namespace {

class ProgressBar {
 public:
  ProgressBar(uint32_t endMs, bool quiet)
      : end_(std::max<uint32_t>(1, endMs)), on_(!quiet && isatty(STDERR_FILENO) != 0) {}
  void Show(uint32_t now) {
    if (!on_) return;
    const int width = 30;
    const int filled = static_cast<int>(static_cast<uint64_t>(std::min(now, end_)) * width / end_);
    if (filled == shown_) return;
    shown_ = filled;
    std::cerr << "\rvantik record: [" << std::string(static_cast<size_t>(filled), '#')
              << std::string(static_cast<size_t>(width - filled), '.') << "] " << FormatDuration(now) << " of "
              << FormatDuration(end_) << std::flush;
  }
  void Clear() {
    if (on_ && shown_ >= 0) std::cerr << "\r\x1b[K" << std::flush;
  }

 private:
  uint32_t end_;
  bool on_;
  int shown_ = -1;
};

// The limits past which a recording needs --yes: more than this many
// captures, or an output that may grow past this many bytes.
constexpr uint64_t kAskAboveCaptures = 100000;
constexpr uint64_t kAskAboveBytes = 2ull << 30;

std::string Bytes(uint64_t n) {
  char text[32];
  if (n >= 1ull << 30) std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(n) / (1ull << 30));
  else std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(n) / (1ull << 20));
  return text;
}

// The sign's time at the recording's moment 0: its first paint (the first
// scroll tick), so that no recording starts with the grey window the
// platform shows before it; with --start, the platform's own time 0, so
// that --start 0s shows what the platform shows then.
uint32_t FirstMomentMs(const Options& o) { return o.startGiven ? 0 : kColumnMs; }

// The recording's time of capture k for --for.
uint64_t TimedCaptureMs(const Options& o, uint64_t k) {
  const uint64_t fps = static_cast<uint64_t>(o.fps);
  return o.startMs + (k * 1000 + fps / 2) / fps;
}

// How many captures --for takes, worked out without making them: a
// recording of days would take gigabytes before its first frame.
uint64_t TimedCaptureCount(const Options& o, OutputKind kind) {
  if (kind == OutputKind::Snapshot) return 1;
  // The first k whose time is at or past the end.
  uint64_t lo = 0, hi = static_cast<uint64_t>(*o.forMs) * static_cast<uint64_t>(o.fps) / 1000 + 2;
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (TimedCaptureMs(o, mid) >= *o.forMs) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// Captures for --for: `fps` a second of the recording from --start (or the
// first paint), each taken at the sign's time of that moment.
Captures TimedCaptures(const Options& o, OutputKind kind) {
  Captures c;
  const uint32_t first = FirstMomentMs(o);
  if (kind == OutputKind::Snapshot) {
    c.times.push_back(first + SignMs(o.startMs, o.speed));
    c.delaysCs.push_back(0);
    return c;
  }
  const uint64_t count = TimedCaptureCount(o, kind);
  c.times.reserve(count);
  c.delaysCs.reserve(count);
  for (uint64_t k = 0; k < count; ++k) {
    c.times.push_back(first + SignMs(static_cast<uint32_t>(TimedCaptureMs(o, k)), o.speed));
    // The delays repeat every second (fps captures).
    c.delaysCs.push_back(FrameDelayCs(static_cast<int>(k % static_cast<uint64_t>(o.fps)), o.fps));
  }
  return c;
}

// Captures without --for: whole passes of the message the form shows now,
// from the first moment the sign is full and a pass begins (or --start), so
// that every frame is painted and the last one leads into the first.
Captures PassCaptures(const Options& o, OutputKind kind, const Session& session) {
  // A form without a sign has no pass: one picture of it.
  if (session.control() == 0) return Captures{{o.startGiven ? SignMs(o.startMs, o.speed) : 0}, {0}};
  const int length = session.GetInt("Length");
  const int pass = engine::PassColumns(length, MessageTextLength(session.Get("Caption")));
  const uint32_t start = o.startGiven ? SignMs(o.startMs, o.speed) : FirstFullPassTick(pass, length) * kColumnMs;
  if (kind == OutputKind::Snapshot) return Captures{{start}, {0}};
  return LoopCaptures(start, LoopSpanMs(pass, o.passes.value_or(1), session.GetBool("Flash")), o.fps, o.speed);
}

// What --capture names, never empty (a window of no size is one pixel).
platform::Image Grab(const Options& o, const Session& session) {
  platform::Image image;
  switch (o.capture) {
    case CaptureKind::Control: image = platform::CaptureWindow(session.controlWindow()); break;
    case CaptureKind::Form: image = platform::CaptureWindow(session.formWindow(), true); break;
    case CaptureKind::Screen: image = platform::CaptureScreen(); break;
  }
  if (image.width <= 0 || image.height <= 0) image = platform::Image{1, 1, {0}};
  return image;
}

// The size of what Grab gives now, without drawing it.
std::pair<int, int> GrabSize(const Options& o, const Session& session) {
  std::pair<int, int> size;
  switch (o.capture) {
    case CaptureKind::Control: size = platform::CaptureWindowSize(session.controlWindow()); break;
    case CaptureKind::Form: size = platform::CaptureWindowSize(session.formWindow(), true); break;
    case CaptureKind::Screen: size = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; break;
  }
  if (size.first <= 0 || size.second <= 0) size = {1, 1};
  return size;
}

// The checks of the command line that need no form: the output's name, and
// time left after --start. False after saying why not (bad usage).
bool CheckOutput(const Options& o, OutputKind* kind) {
  std::string why;
  *kind = ClassifyOutput(o.out, &why);
  if (*kind == OutputKind::Bad) {
    Say("record", "-o " + o.out + ": " + why);
    return false;
  }
  if (o.forMs && TimedCaptureCount(o, *kind) == 0) {
    Say("record", "--start " + FormatDuration(o.startMs) + " leaves no time to record before --for " + FormatDuration(*o.forMs));
    return false;
  }
  return true;
}

// Plans the captures of whole passes (without --for). The property actions
// a script starts with at 0 s make the message whose pass is recorded, so
// they are done first, and leave the script; they would run before the
// sign's first tick all the same. False after saying which one failed.
bool PlanPasses(const Options& o, OutputKind kind, Session& session, Script& script, Captures* plan) {
  size_t done = 0;
  for (; done < script.actions.size(); ++done) {
    const ScriptAction& action = script.actions[done];
    if (action.time != 0 || action.kind != ScriptAction::Kind::SetProperty) break;
    if (host::Status st = session.RunAction(action); !st) {
      Say("record", script.name + ":" + std::to_string(action.line) + ": " + st.message);
      return false;
    }
  }
  script.actions.erase(script.actions.begin(), script.actions.begin() + static_cast<std::ptrdiff_t>(done));
  *plan = PassCaptures(o, kind, session);
  return true;
}

// Before anything is made or written: what the recording will take, from
// the first capture's size, at most (a GIF keeps a byte a pixel before it
// compresses, a PNG or BMP three). False, after saying so, when that is
// past the limits and --yes was not given.
bool WithinBudget(const Options& o, OutputKind kind, uint64_t count, std::pair<int, int> first) {
  const int scale = std::max(1, o.scale);
  const int width = first.first * scale, height = first.second * scale;
  const uint64_t perCapture = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * (kind == OutputKind::Gif ? 1 : 3);
  const uint64_t bytes = perCapture * count;
  if ((count > kAskAboveCaptures || bytes > kAskAboveBytes) && !o.yes) {
    Say("record", "this recording would take " + std::to_string(count) + " captures of " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels and up to " + Bytes(bytes) +
                      " of output; give --yes to record it anyway (or a shorter --for, a lower --fps)");
    return false;
  }
  return true;
}

// Runs the form on the virtual clock with the rest of the script, and takes
// each capture of the plan into `output`; the exit status.
int RunCaptures(const Options& o, OutputKind kind, const Captures& plan, Session& session, Script script,
                const std::shared_ptr<RecordingOutput>& output) {
  const std::vector<uint32_t>& times = plan.times;
  const uint32_t end = o.forMs ? FirstMomentMs(o) + SignMs(*o.forMs, o.speed) : times.back();
  std::string error;
  bool failed = false;
  bool finished = false;
  int written = 0;
  ProgressBar progress(kind == OutputKind::Snapshot ? times.back() : end, o.quiet);
  session.ScheduleScript(std::move(script), 0, [&](const std::string& message) {
    Say("record", message);
    failed = true;
    PostQuitMessage(1);
  });

  auto capture = [&](size_t k) {
    if (!output->Add(Grab(o, session), k, plan.delaysCs[k], &error)) {
      Say("record", error);
      failed = true;
      PostQuitMessage(1);
      return;
    }
    ++written;
    progress.Show(times[k]);
  };
  // Step one at t only re-schedules at t, so that step two runs after every
  // tick due at t (see the top of this file).
  std::function<void(size_t)> arm = [&](size_t k) {
    platform::ScheduleAt(times[k], [&, k] {
      platform::ScheduleAt(times[k], [&, k] {
        if (failed) return;
        capture(k);
        if (failed) return;
        if (k + 1 < times.size()) {
          arm(k + 1);
        } else {
          finished = true;
          PostQuitMessage(0);
        }
      });
    });
  };
  arm(0);
  (void)platform::RunUntil(std::max(end, times.back()));
  progress.Clear();
  platform::SetKeyFilter(nullptr);
  if (failed) return 1;
  const bool early = !finished && !session.quitRequested();
  auto finish = [output, early, written, count = times.size(), quiet = o.quiet, out = o.out] {
    std::string error;
    if (!output->Close(&error)) {
      Say("record", error);
      return 1;
    }
    if (early) {
      Say("record", "the recording stopped early after " + std::to_string(written) + " of " + std::to_string(count) + " captures");
      return 1;
    }
    if (!quiet) Say("record", "wrote " + std::to_string(written) + (written == 1 ? " capture" : " captures") + " to " + out);
    return 0;
  };
  // A single picture is put in place as the run ends: its flush to the disk
  // began as it was written, and the form and the module go meanwhile.
  if (kind == OutputKind::Snapshot) {
    FinishAtEnd(std::move(finish));
    return 0;
  }
  return finish();
}

}  // namespace

int Record(const Options& o) {
  OutputKind kind = OutputKind::Bad;
  if (!CheckOutput(o, &kind)) return 2;

  platform::UseClock(platform::ClockKind::Virtual, 0);
  Session session;
  Script script;
  if (!OpenForm("record", o, &session, &script)) return 1;
  session.InstallKeys();

  Captures plan;
  if (!o.forMs && !PlanPasses(o, kind, session, script, &plan)) return 1;
  // --for's captures are counted first and made only once allowed: a
  // recording of days would take gigabytes before its first frame.
  const uint64_t count = o.forMs ? TimedCaptureCount(o, kind) : plan.times.size();
  if (!WithinBudget(o, kind, count, GrabSize(o, session))) return 2;
  if (o.forMs) plan = TimedCaptures(o, kind);

  auto output = std::make_shared<RecordingOutput>(o.out, kind, std::max(1, o.scale));
  if (std::string error; !output->Open(&error)) {
    Say("record", error);
    return 1;
  }
  return RunCaptures(o, kind, plan, session, std::move(script), output);
}

}  // namespace vk::app::commands
