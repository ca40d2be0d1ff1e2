// loop.cpp: the clock, timers, program events, the message queue and the
// loops that run them (RunUntil, RunPending, RunForever, the nested modal
// loop, GetMessage and PeekMessage).
//
// One turn of a loop takes the next piece of work that is due: a posted
// message, then WM_QUIT, then a window that needs painting, then the
// earliest due timer tick or program event (ordered by due time, ties by the
// order of the SetTimer or ScheduleAt call that last started them). Only
// when nothing is due does the loop wait: the virtual clock jumps to the
// next due time (never past the end of the running RunUntil), the real clock
// lets the display driver poll for input until then. So on the virtual clock
// every tick is delivered with the clock standing at its due time, and a
// tick never runs in the middle of a handler.
//
// Between any two pieces of work the loop looks at the end of the running
// RunUntil on the real clock and at a stop request (RequestStop, from a
// signal handler), and on the real clock it lets the display driver read
// input every 50 ms, so none of them waits for a long run of due events (a
// script of a million lines) to finish.
//
// Functions queued from other threads (RunOnLoop) wait in a queue of their
// own under a mutex: everything else here belongs to the loop's thread.
#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "core.h"

namespace vk::platform::internal {

namespace {

// Set by RequestStop, which a signal handler may call.
volatile std::sig_atomic_t g_stopRequested = 0;

// On the real clock the display driver is asked for input at least this
// often, even while due events keep the loop from waiting: a person's q
// still ends a run busy with a long script.
constexpr int64_t kPollEveryMs = 50;
int64_t g_lastPollMs = 0;
// The last turn of Retrieve ran a task from another thread.
bool g_taskRanLast = false;

int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A 32-bit time of the loop's clock as a 64-bit time not before now.
uint64_t To64(uint32_t t) {
  const uint64_t now = Now64();
  uint64_t candidate = (now & ~0xFFFFFFFFull) | t;
  if (candidate < now && now - candidate > 0x80000000ull) candidate += 0x100000000ull;
  return std::max(candidate, now);
}

// What other threads hand the loop. The driver is copied here, so that a
// RunOnLoop on another thread can wake it without reading the loop's state.
struct Outside {
  std::mutex mutex;
  std::condition_variable woken;
  std::deque<std::function<void()>> tasks;
  DisplayDriver* driver = nullptr;
};
Outside& O() {
  static Outside outside;
  return outside;
}
// How many tasks wait in Outside::tasks, changed with them under its lock,
// so that a loop turn with none (every tick of a sign on its own) looks
// without taking the lock. A task queued just after the look is taken by
// the next turn: RunOnLoop wakes a waiting loop, and a loop that waits
// without a driver tests the queue itself under the lock.
std::atomic<size_t> g_outsideTasks{0};

std::function<void()> TakeOutsideTask() {
  Outside& o = O();
  std::lock_guard lock(o.mutex);
  if (o.tasks.empty()) return {};
  std::function<void()> fn = std::move(o.tasks.front());
  o.tasks.pop_front();
  g_outsideTasks.store(o.tasks.size(), std::memory_order_relaxed);
  return fn;
}

Timer* FindTimer(HWND hwnd, UINT id) {
  for (Timer& t : S().timers)
    if (t.hwnd == hwnd && t.id == id) return &t;
  return nullptr;
}

// Erases the timers marked killed, unless a dispatch is running (it may be
// inside one's callback); a dispatch with none marked looks at none.
void SweepTimers() {
  State& s = S();
  if (s.timerDispatchDepth != 0 || !s.timersKilled) return;
  std::erase_if(s.timers, [](const Timer& t) { return t.killed; });
  s.timersKilled = false;
}

// The earliest due timer or event: its due time, and which one. Timers
// that a message filter excludes do not count, so a filtered GetMessage
// waits for what it can take instead of spinning on what it cannot.
struct Filter {
  HWND hwnd = 0;
  UINT lo = 0, hi = 0;
  bool TakesTimers() const { return !(lo || hi) || (WM_TIMER >= lo && WM_TIMER <= hi); }
};
// The earliest event is the first of the ordered events; nullptr for the
// timer means it is that event.
struct Due {
  uint64_t due = 0;
  uint64_t seq = 0;
  Timer* timer = nullptr;
  bool any = false;
};
[[gnu::always_inline]] inline Due EarliestDue(State& s, const Filter& filter = {}) {
  // Each is compared with the best so far, which starts past every real
  // one (a sequence number is never the largest): a loop turn looks at
  // every timer, so the look is a few instructions a timer.
  Due best{UINT64_MAX, UINT64_MAX, nullptr, false};
  auto earlier = [&](uint64_t due, uint64_t seq) { return due < best.due || (due == best.due && seq < best.seq); };
  if (filter.TakesTimers()) {
    const HWND only = filter.hwnd;
    for (Timer& t : s.timers)
      if (!t.killed && (!only || t.hwnd == only) && earlier(t.due, t.seq)) best = {t.due, t.seq, &t, true};
  }
  if (!s.events.Empty()) {
    const Event& e = s.events.Front();
    if (earlier(e.due, e.seq)) best = {e.due, e.seq, nullptr, true};
  }
  return best;
}

// The end of the running RunUntil has come on the real clock: nothing more
// is taken, however much is due, so the run ends on time.
bool PastRealLimit(const State& s, uint64_t now) {
  return s.clock == ClockKind::Real && s.runLimit && now >= *s.runLimit;
}

bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
  if (hwnd && m.hwnd != hwnd) return false;
  if ((lo || hi) && (m.message < lo || m.message > hi)) return false;
  return true;
}

MSG MakeMsg(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, uint64_t time) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wp;
  m.lParam = lp;
  m.time = static_cast<DWORD>(time);
  return m;
}

// A window that needs painting (parents before children), if the filter
// allows it.
HWND NextToPaintIn(const std::vector<HWND>& windows, HWND filter) {
  for (HWND h : windows) {
    Window* w = FindWindow(h);
    if (!w || w->destroying) continue;
    if (w->needsPaint && (!filter || filter == h)) return h;
    if (HWND c = NextToPaintIn(w->children, filter)) return c;
  }
  return 0;
}
HWND NextToPaint(State& s, HWND filter) {
  if (!s.paintMaybePending) return 0;
  const HWND next = NextToPaintIn(s.topLevels, filter);
  if (!next && !filter) s.paintMaybePending = false;
  return next;
}

// Takes the next message due now, running due program events on the way.
// False if nothing is due.
bool Retrieve(MSG* out, HWND hwnd, UINT lo, UINT hi, bool remove) {
  State& s = S();
  for (;;) {
    if (g_stopRequested) {
      g_stopRequested = 0;
      PostQuitMessage(0);
    }
    if (!s.queue.empty())
      for (auto it = s.queue.begin(); it != s.queue.end(); ++it)
        if (Matches(*it, hwnd, lo, hi)) {
          *out = *it;
          if (remove) s.queue.erase(it);
          return true;
        }
    if (s.quitPosted) {
      *out = MakeMsg(0, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, Now64());
      if (remove) s.quitPosted = false;
      return true;
    }
    if (!lo && !hi) {
      if (HWND p = NextToPaint(s, hwnd)) {
        *out = MakeMsg(p, WM_PAINT, 0, 0, Now64(s));
        if (remove) {
          Window* w = FindWindow(p);
          const bool erase = w->needsErase;
          w->needsPaint = w->needsErase = false;
          if (erase) {
            HDC dc = GetDC(p);
            SendMessage(p, WM_ERASEBKGND, dc, 0);
            ReleaseDC(p, dc);
            if (!IsWindow(p)) continue;
          }
        }
        return true;
      }
    }
    // Work from other threads takes turns with what is due: a steady stream
    // of it (clients of a server) cannot hold back the timers, and with
    // them the sign.
    const uint64_t now = Now64(s);
    Due d = EarliestDue(s, {hwnd, lo, hi});
    const bool dueNow = d.any && d.due <= now && !PastRealLimit(s, now);
    if (g_outsideTasks.load(std::memory_order_acquire) != 0 && !(g_taskRanLast && dueNow)) {
      if (std::function<void()> fn = TakeOutsideTask()) {
        g_taskRanLast = true;
        fn();
        PresentIfDirty();
        continue;
      }
    }
    g_taskRanLast = false;
    if (PastRealLimit(s, now)) return false;
    if (!d.any || d.due > now) return false;
    if (!d.timer) {
      if (s.clock == ClockKind::Real && s.driver && SteadyMs() - g_lastPollMs >= kPollEveryMs) {
        g_lastPollMs = SteadyMs();
        s.driver->Poll(0);
        continue;  // what it queued (a key) comes before the event
      }
      // A program event: run it here, between messages, then look again.
      Event e = s.events.TakeFront();
      e.fn();
      PresentIfDirty();
      continue;
    }
    Timer& t = *d.timer;
    *out = MakeMsg(t.hwnd, WM_TIMER, static_cast<WPARAM>(t.id), static_cast<LPARAM>(t.proc), t.due);
    // The next tick is set before this one is dispatched, so a SetTimer in
    // the callback (which restarts the timer) is not undone afterwards.
    if (remove) t.due = NextTimerDue(t.due, t.period, now, s.clock);
    return true;
  }
}

enum class WaitResult { Progress, LimitReached, Nothing };

// Nothing is due now: move the clock (virtual) or wait for input (real)
// until the next due time or the end of the running RunUntil.
WaitResult Wait(const Filter& filter = {}) {
  State& s = S();
  Due d = EarliestDue(s, filter);
  if (s.clock == ClockKind::Virtual) {
    if (s.runLimit) {
      if (d.any && d.due <= *s.runLimit) {
        s.virtualNow = std::max(s.virtualNow, d.due);
        return WaitResult::Progress;
      }
      s.virtualNow = std::max(s.virtualNow, *s.runLimit);
      return WaitResult::LimitReached;
    }
    if (!d.any) return WaitResult::Nothing;
    s.virtualNow = std::max(s.virtualNow, d.due);
    return WaitResult::Progress;
  }
  const uint64_t now = Now64();
  if (s.runLimit && now >= *s.runLimit) return WaitResult::LimitReached;
  std::optional<uint64_t> deadline;
  if (d.any) deadline = d.due;
  if (s.runLimit) deadline = deadline ? std::min(*deadline, *s.runLimit) : *s.runLimit;
  if (!deadline && !s.driver) return WaitResult::Nothing;  // no input can ever come
  // Wake at least every second so a driver's own state is looked at. The
  // wait is in steady ms, the deadline in the loop's (faster or slower) ms;
  // rounding up never wakes before it. Rounded by hand: a ceil is a call
  // into the maths library for some compilers, whose archive this library
  // may not take.
  const uint64_t ahead = deadline && *deadline > now ? *deadline - now : 0;
  const double steadyAhead = std::min(static_cast<double>(ahead) / s.clockRate, 1000.0);
  int timeout = 1000;
  if (deadline) {
    timeout = static_cast<int>(steadyAhead);
    if (timeout < steadyAhead) ++timeout;
  }
  if (s.driver) {
    s.driver->Poll(timeout);
    g_lastPollMs = SteadyMs();
  } else {
    Outside& o = O();
    std::unique_lock lock(o.mutex);
    o.woken.wait_for(lock, std::chrono::milliseconds(timeout), [&] { return !o.tasks.empty(); });
  }
  return WaitResult::Progress;
}

void Dispatch(MSG& m) {
  TranslateMessage(&m);
  DispatchMessage(&m);
  PresentIfDirty();
}

}  // namespace

uint64_t RealNow64() {
  const State& s = S();
  return s.realBase + static_cast<uint64_t>(static_cast<double>(SteadyMs() - s.realOriginMs) * s.clockRate);
}

uint64_t NextTimerDue(uint64_t due, uint32_t period, uint64_t now, ClockKind clock) {
  const uint64_t next = due + period;
  if (clock == ClockKind::Virtual || period == 0) return next;
  // More than a whole period already past: go to the latest point of the
  // grid that is not in the future (one late tick, not a burst).
  if (now >= due + 2ull * period) return due + ((now - due) / period) * period;
  return next;
}

void RemoveTimersOf(HWND hwnd) {
  State& s = S();
  for (Timer& t : s.timers)
    if (t.hwnd == hwnd) t.killed = s.timersKilled = true;
  SweepTimers();
}

// Whether a timer's message drew anything so far, cleared for the one about
// to run, so that EndTimerDrawing sees what this one drew (timers nest when a
// callback runs a modal loop).
bool BeginTimerDrawing() {
  State& s = S();
  return std::exchange(s.dirtyInTimer, false);
}

// Notes the timer's window among those a present shows drawn by a timer if
// its message drew, and keeps what was drawn before.
void EndTimerDrawing(HWND hwnd, bool drawnBefore) {
  State& s = S();
  if (s.dirtyInTimer && hwnd && std::find(s.timerDrawn.begin(), s.timerDrawn.end(), hwnd) == s.timerDrawn.end())
    s.timerDrawn.push_back(hwnd);
  s.dirtyInTimer = s.dirtyInTimer || drawnBefore;
}

void PresentNow() {
  State& s = S();
  s.dirty = false;
  s.presentingTimer = s.dirtyInTimer;
  s.dirtyInTimer = false;
  s.presentingTimerDrawn.swap(s.timerDrawn);
  s.timerDrawn.clear();
  if (s.driver) s.driver->Present();
  s.presentingTimer = false;
  s.presentingTimerDrawn.clear();
}

void ResetLoop() {
  State& s = S();
  s.timers.clear();
  s.events.Clear();
  g_stopRequested = 0;
  s.queue.clear();
  s.quitPosted = false;
  s.quitCode = 0;
  s.clock = ClockKind::Virtual;
  s.virtualNow = 0;
  s.clockRate = 1.0;
  s.runLimit.reset();
  s.modalDepth = 0;
  s.timerDispatchDepth = 0;
  s.timersKilled = false;
  s.dirtyInTimer = false;
  s.presentingTimer = false;
  s.timerDrawn.clear();
  s.presentingTimerDrawn.clear();
  std::deque<std::function<void()>> dropped;  // destroyed outside the lock
  {
    Outside& o = O();
    std::lock_guard lock(o.mutex);
    dropped.swap(o.tasks);
    g_outsideTasks.store(0, std::memory_order_relaxed);
    o.driver = nullptr;
  }
}

bool RunModalLoop(const bool& done, const std::function<bool(MSG& msg)>& filter) {
  State& s = S();
  ++s.modalDepth;
  bool ended = true;
  while (!done) {
    MSG m;
    if (Retrieve(&m, 0, 0, 0, true)) {
      if (m.message == WM_QUIT) {
        // Unwind this loop and let the enclosing one see the quit too.
        PostQuitMessage(static_cast<int16_t>(m.wParam));
        ended = false;
        break;
      }
      if (filter && filter(m)) {
        PresentIfDirty();
        continue;
      }
      Dispatch(m);
      continue;
    }
    if (!done && Wait() != WaitResult::Progress) PostQuitMessage(0);  // an event may have ended it
  }
  --s.modalDepth;
  return ended;
}

}  // namespace vk::platform::internal

using namespace vk::platform::internal;

extern "C" {

DWORD GetTickCount(void) { return static_cast<DWORD>(Now64()); }

int16_t GetKeyState(int16_t nVirtKey) { return KeyStateOf(S().keyLParam, nVirtKey); }

UINT SetTimer(HWND hwnd, UINT idTimer, UINT uTimeout, FARPROC lpTimerFunc) {
  EnsureStarted();
  State& s = S();
  if (uTimeout == 0) return 0;
  if (hwnd && !IsWindow(hwnd)) return 0;
  if (lpTimerFunc && !vk::platform::ResolveProc(lpTimerFunc)) return 0;
  if (!hwnd && !lpTimerFunc) return 0;  // nobody to tell
  if (hwnd && idTimer == 0) return 0;   // 0 is the failure result, so no timer has it
  if (!hwnd) {
    // A timer without a window gets an id of its own.
    do {
      idTimer = s.nextAnonymousTimer++;
      if (s.nextAnonymousTimer == 0) s.nextAnonymousTimer = 1;
    } while (FindTimer(0, idTimer) && !FindTimer(0, idTimer)->killed);
  }
  Timer* t = FindTimer(hwnd, idTimer);
  if (!t) {
    if (s.timers.size() >= 4096) return 0;
    s.timers.push_back({});
    t = &s.timers.back();
    t->hwnd = hwnd;
    t->id = idTimer;
  }
  // Starting a running timer replaces it: new period from now, and its
  // place among ties is that of this call.
  t->period = uTimeout;
  t->proc = lpTimerFunc;
  t->due = Now64() + uTimeout;
  t->seq = s.nextSeq++;
  t->killed = false;
  return idTimer;
}

BOOL KillTimer(HWND hwnd, UINT idTimer) {
  Timer* t = FindTimer(hwnd, idTimer);
  if (!t || t->killed) return FALSE;
  // Marked, not erased: the dispatcher may be inside this timer's callback.
  t->killed = S().timersKilled = true;
  SweepTimers();
  return TRUE;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  EnsureStarted();
  State& s = S();
  if (hwnd && !IsWindow(hwnd)) return FALSE;
  if (s.queue.size() >= 8192) return FALSE;  // a runaway poster must not eat all memory
  s.queue.push_back(MakeMsg(hwnd, msg, wp, lp, Now64()));
  return TRUE;
}

void PostQuitMessage(int16_t nExitCode) {
  S().quitPosted = true;
  S().quitCode = nExitCode;
}

BOOL PeekMessage(MSG* lpmsg, HWND hwnd, UINT uMsgFilterMin, UINT uMsgFilterMax, UINT fuRemove) {
  if (!lpmsg) return FALSE;
  EnsureStarted();
  return Retrieve(lpmsg, hwnd, uMsgFilterMin, uMsgFilterMax, (fuRemove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessage(MSG* lpmsg, HWND hwnd, UINT uMsgFilterMin, UINT uMsgFilterMax) {
  if (!lpmsg) return FALSE;
  EnsureStarted();
  for (;;) {
    if (Retrieve(lpmsg, hwnd, uMsgFilterMin, uMsgFilterMax, true)) return lpmsg->message != WM_QUIT;
    // The end of the running RunUntil, or nothing that could ever come:
    // answer as if the program were told to quit.
    if (Wait({hwnd, uMsgFilterMin, uMsgFilterMax}) != WaitResult::Progress) PostQuitMessage(0);
  }
}

BOOL TranslateMessage(const MSG*) {
  // InjectKey queues WM_CHAR itself, so there is nothing to translate.
  return FALSE;
}

LONG DispatchMessage(const MSG* lpmsg) {
  if (!lpmsg) return 0;
  State& s = S();
  if (lpmsg->message == WM_TIMER && lpmsg->lParam) {
    // A timer's callback, which a timer without a window has too.
    auto fn = reinterpret_cast<TIMERPROC_NATIVE>(vk::platform::ResolveProc(static_cast<FARPROC>(lpmsg->lParam)));
    if (!fn || (lpmsg->hwnd && !IsWindow(lpmsg->hwnd))) return 0;
    ++s.timerDispatchDepth;
    const bool drawnBefore = BeginTimerDrawing();
    {
      // The callback runs with the data of the window's control.
      Window* w = FindWindow(lpmsg->hwnd);
      const InstanceScope scope(w ? w->moduleInstance : nullptr);
      fn(lpmsg->hwnd, WM_TIMER, lpmsg->wParam, lpmsg->time);
    }
    EndTimerDrawing(lpmsg->hwnd, drawnBefore);
    --s.timerDispatchDepth;
    SweepTimers();
    return 0;
  }
  if (lpmsg->message == WM_TIMER) {
    ++s.timerDispatchDepth;
    const bool drawnBefore = BeginTimerDrawing();
    LRESULT r = SendMessage(lpmsg->hwnd, lpmsg->message, lpmsg->wParam, lpmsg->lParam);
    EndTimerDrawing(lpmsg->hwnd, drawnBefore);
    --s.timerDispatchDepth;
    SweepTimers();
    return r;
  }
  if (lpmsg->message >= WM_KEYDOWN && lpmsg->message <= WM_SYSCHAR) {
    const LPARAM outer = std::exchange(s.keyLParam, lpmsg->lParam);
    const LRESULT r = SendMessage(lpmsg->hwnd, lpmsg->message, lpmsg->wParam, lpmsg->lParam);
    s.keyLParam = outer;
    return r;
  }
  if (lpmsg->message == kRawMouseMessage && lpmsg->hwnd == 0) {
    DeliverRawMouse(*lpmsg);
    return 0;
  }
  return SendMessage(lpmsg->hwnd, lpmsg->message, lpmsg->wParam, lpmsg->lParam);
}

}  // extern "C"

namespace vk::platform {

void UseClock(ClockKind kind, uint32_t start) {
  State& s = S();
  const uint64_t before = Now64();
  if (kind == ClockKind::Virtual) {
    s.virtualNow = start;
  } else {
    // The real clock goes on from the time the loop reads now.
    s.realBase = before;
    s.realOriginMs = SteadyMs();
  }
  s.clock = kind;
  // Keep what is pending as far ahead of the new time as it was.
  const uint64_t after = Now64();
  auto rebase = [&](uint64_t due) { return after + (due > before ? due - before : 0); };
  for (Timer& t : s.timers) t.due = rebase(t.due);
  s.events.RebaseAll(rebase);
}

ClockKind CurrentClock() { return S().clock; }

void SetClockRate(double rate) {
  assert(rate > 0 && rate <= 1000 && "SetClockRate: the rate must be above 0 (1 is real time)");
  State& s = S();
  // The real clock goes on from the time it reads now, at the new rate.
  s.realBase = Now64();
  s.realOriginMs = SteadyMs();
  s.clockRate = rate;
}

double ClockRate() { return S().clockRate; }

uint32_t Now() { return static_cast<uint32_t>(Now64()); }

static RunResult RunLoop(std::optional<uint64_t> limit) {
  State& s = S();
  EnsureStarted();
  assert(!s.runLimit && "RunUntil, RunPending and RunForever cannot run inside each other; schedule work instead");
  // Kept and put back, so that even a nested call cannot leave the outer
  // loop without its end.
  const std::optional<uint64_t> outer = s.runLimit;
  s.runLimit = limit;
  RunResult result = RunResult::Idle;
  for (;;) {
    MSG m;
    if (Retrieve(&m, 0, 0, 0, true)) {
      if (m.message == WM_QUIT) {
        s.quitCode = static_cast<int16_t>(m.wParam);
        result = RunResult::Quit;
        break;
      }
      Dispatch(m);
      continue;
    }
    PresentIfDirty();
    WaitResult w = Wait();
    if (w == WaitResult::LimitReached) {
      result = RunResult::ReachedTime;
      break;
    }
    if (w == WaitResult::Nothing) break;
  }
  PresentIfDirty();
  s.runLimit = outer;
  return result;
}

RunResult RunUntil(uint32_t t) { return RunLoop(To64(t)); }

RunResult RunPending() {
  // Everything due now, and nothing later: a limit at the current time.
  State& s = S();
  EnsureStarted();
  assert(!s.runLimit && "RunPending cannot run inside another loop");
  const std::optional<uint64_t> outer = s.runLimit;
  s.runLimit = Now64();
  RunResult result = RunResult::Idle;
  for (;;) {
    MSG m;
    if (!Retrieve(&m, 0, 0, 0, true)) break;
    if (m.message == WM_QUIT) {
      result = RunResult::Quit;
      break;
    }
    Dispatch(m);
  }
  PresentIfDirty();
  s.runLimit = outer;
  return result;
}

int RunForever() {
  RunResult r = RunLoop(std::nullopt);
  return r == RunResult::Quit ? S().quitCode : 0;
}

EventId ScheduleAt(uint32_t t, std::function<void()> fn) {
  EnsureStarted();
  State& s = S();
  Event e;
  e.ordinal = s.nextEventOrdinal++;
  if (static_cast<EventId>(e.ordinal) == 0) e.ordinal = s.nextEventOrdinal++;  // 0 is no event's id
  e.due = To64(t);
  e.seq = s.nextSeq++;
  e.fn = std::move(fn);
  const auto id = static_cast<EventId>(e.ordinal);
  s.events.Add(std::move(e));
  return id;
}

void CancelEvent(EventId id) { S().events.Cancel(id); }

void RequestStop() { g_stopRequested = 1; }

int ModalDepth() { return S().modalDepth; }

void SetDisplayDriver(DisplayDriver* driver) {
  S().driver = driver;
  Outside& o = O();
  std::lock_guard lock(o.mutex);
  o.driver = driver;
}

void RunOnLoop(std::function<void()> fn) {
  Outside& o = O();
  std::lock_guard lock(o.mutex);
  o.tasks.push_back(std::move(fn));
  g_outsideTasks.store(o.tasks.size(), std::memory_order_release);
  // Under the lock, so the driver cannot be taken away and closed meanwhile.
  if (o.driver) o.driver->Wake();
  o.woken.notify_one();
}

bool PresentShowsTimerDrawing() { return S().presentingTimer; }

const std::vector<HWND>& WindowsDrawnByTimers() { return S().presentingTimerDrawn; }

}  // namespace vk::platform
