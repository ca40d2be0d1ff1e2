// loop_test.cpp: the message loop: posted messages, the clock and program
// events, the nested modal loop and WM_QUIT, and presenting the screen at
// most once per turn, the real clock at a rate, and functions handed to the
// loop from other threads.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "event_store.h"
#include "internal.h"
#include "platform_test_util.h"

#include <chrono>
#include <thread>

namespace vk::platform::testing {
namespace {

class LoopTest : public PlatformTest {};

TEST_F(LoopTest, PostedMessagesArriveInOrderFromTheLoop) {
  HWND a = Top(0, 0, 5, 5);
  HWND b = Top(0, 0, 5, 5);
  RunPending();
  Log().clear();
  EXPECT_TRUE(PostMessage(a, WM_USER + 1, 1, 10));
  EXPECT_TRUE(PostMessage(b, WM_USER + 2, 2, 20));
  EXPECT_TRUE(PostMessage(a, WM_USER + 3, 3, 30));
  EXPECT_FALSE(PostMessage(0x7777, WM_USER, 0, 0));
  EXPECT_TRUE(Log().empty());  // PostMessage returns at once
  DestroyWindow(b);            // its queued message goes with it
  Log().clear();
  EXPECT_EQ(RunPending(), RunResult::Idle);
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].msg, WM_USER + 1u);
  EXPECT_EQ(Log()[0].lp, 10);
  EXPECT_EQ(Log()[1].msg, WM_USER + 3u);
  EXPECT_EQ(Now(), 0u);  // RunPending does not move the clock
}

TEST_F(LoopTest, EventsAndTicksShareOneTimeOrder) {
  HWND wnd = Top(0, 0, 5, 5);
  std::vector<std::string> order;
  Hook() = [&](const Received& r, LRESULT*) {
    if (r.msg == WM_TIMER) order.push_back("tick@" + std::to_string(Now()));
    return false;
  };
  ScheduleAt(100, [&] { order.push_back("first@" + std::to_string(Now())); });  // before the timer was started
  SetTimer(wnd, 1, 100, 0);
  ScheduleAt(100, [&] { order.push_back("after@" + std::to_string(Now())); });  // after it
  EventId cancelled = ScheduleAt(150, [&] { order.push_back("cancelled"); });
  ScheduleAt(150, [&] { CancelEvent(cancelled); });  // too late: the earlier one runs first
  EventId gone = ScheduleAt(160, [&] { order.push_back("gone"); });
  CancelEvent(gone);
  ScheduleAt(250, [&] { ScheduleAt(0, [&] { order.push_back("past@" + std::to_string(Now())); }); });
  EXPECT_EQ(RunUntil(300), RunResult::ReachedTime);
  const std::vector<std::string> expected = {"first@100", "tick@100", "after@100", "cancelled", "tick@200",
                                             "past@250", "tick@300"};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(Now(), 300u);
  EXPECT_EQ(RunUntil(100), RunResult::ReachedTime);  // a time already past: nothing moves back
  EXPECT_EQ(Now(), 300u);
}

// Events run by due time and then in the order they were scheduled, whether
// they came in time order (a script's) or due before some already waiting,
// and with some of either kind cancelled. Each step schedules "name@time",
// cancels "-name", or moves the virtual clock ">time" (rebasing what waits);
// the events say when they ran.
TEST_F(LoopTest, EventsRunByTimeThenByTheOrderTheyWereScheduledIn) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    std::string ran;
  } cases[] = {
      {"in time order, with ties", {"a@10", "b@10", "c@20", "d@20"}, "a@10 b@10 c@20 d@20"},
      {"due before some waiting", {"a@30", "b@10", "c@10", "d@30", "e@20", "f@5"}, "f@5 b@10 c@10 e@20 a@30 d@30"},
      {"ties across both kinds", {"a@20", "b@30", "c@20", "d@30", "e@20"}, "a@20 c@20 e@20 b@30 d@30"},
      {"cancelled first, middle and last", {"a@10", "b@20", "c@30", "d@40", "-a", "-c", "-d"}, "b@20"},
      {"cancelled twice, unknown, then one more", {"a@10", "b@20", "-b", "-b", "-zz", "c@20"}, "a@10 c@20"},
      {"the last cancelled, so a tie comes after", {"a@30", "b@40", "x@30", "-b", "y@30"}, "a@30 x@30 y@30"},
      {"the early ones cancelled", {"a@30", "b@10", "c@20", "-b", "-a"}, "c@20"},
      {"every one cancelled, then more", {"a@30", "b@10", "-a", "-b", "c@5", "d@5"}, "c@5 d@5"},
      {"moved with the clock", {"a@100", "b@50", "c@100", ">1000"}, "b@1050 a@1100 c@1100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    std::map<std::string, EventId> ids;
    std::string ran;
    for (const std::string& step : c.steps) {
      if (step[0] == '-') {
        CancelEvent(ids.count(step.substr(1)) ? ids[step.substr(1)] : 0xBAD);
      } else if (step[0] == '>') {
        UseClock(ClockKind::Virtual, static_cast<uint32_t>(std::stoul(step.substr(1))));
      } else {
        const size_t at = step.find('@');
        const std::string name = step.substr(0, at);
        ids[name] = ScheduleAt(static_cast<uint32_t>(std::stoul(step.substr(at + 1))), [&ran, name] {
          ran += (ran.empty() ? "" : " ") + name + "@" + std::to_string(Now());
        });
      }
    }
    EXPECT_EQ(RunUntil(Now() + 10000), RunResult::ReachedTime);
    EXPECT_EQ(ran, c.ran);
  }
}

// Events that keep scheduling more never let the store run dry: each of
// three chains schedules its next a millisecond on, and the three still take
// turns, every one of them run, however many have been taken before.
TEST_F(LoopTest, EventsThatKeepSchedulingMoreRunInOrder) {
  std::vector<int> order;
  std::function<void(int, int)> chain = [&](int which, int left) {
    order.push_back(which);
    if (left > 0) ScheduleAt(Now() + 1, [&chain, which, left] { chain(which, left - 1); });
  };
  for (int which = 0; which < 3; ++which) ScheduleAt(0, [&chain, which] { chain(which, 9999); });
  EXPECT_EQ(RunUntil(20000), RunResult::ReachedTime);
  ASSERT_EQ(order.size(), 30000u);
  for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], static_cast<int>(i % 3)) << "event " << i;
}

// Ids are the low 32 bits of a count that goes on past them: an event is
// still found and cancelled by its id once the count has gone past 2^32.
TEST(EventStoreIds, AnIdPastTheWrapFindsItsEvent) {
  internal::EventStore store;
  std::vector<uint64_t> ran;
  const uint64_t ordinals[] = {0xFFFFFFFEull, 0xFFFFFFFFull, 0x100000001ull, 0x100000002ull};
  for (uint64_t ordinal : ordinals) {
    internal::Event e;
    e.ordinal = ordinal;
    e.due = 10;
    e.seq = ordinal;
    store.Add(std::move(e));
  }
  store.Cancel(1);           // 0x100000001
  store.Cancel(0xFFFFFFFF);  // the one before the wrap
  store.Cancel(3);           // none
  while (!store.Empty()) ran.push_back(store.TakeFront().ordinal);
  EXPECT_EQ(ran, (std::vector<uint64_t>{0xFFFFFFFEull, 0x100000002ull}));
}

// A stop request (a signal handler's) is seen between two events, however
// many more are due, and unwinds an open modal loop too; the end of a run on
// the real clock is seen there as well.
TEST_F(LoopTest, AStopRequestOrTheEndOfARealRunIsSeenBetweenEvents) {
  int ran = 0;
  for (int i = 0; i < 1000; ++i) ScheduleAt(10, [&] {
      if (++ran == 3) RequestStop();
    });
  EXPECT_EQ(RunUntil(100), RunResult::Quit);
  EXPECT_EQ(ran, 3);

  bool never = false, ended = true;
  ScheduleAt(20, [&] { ended = internal::RunModalLoop(never); });
  ScheduleAt(20, [] { RequestStop(); });  // runs inside the modal loop
  EXPECT_EQ(RunUntil(100), RunResult::Quit);
  EXPECT_FALSE(ended);
  EXPECT_EQ(ModalDepth(), 0);

  // On the real clock: each event takes 2 ms of real time and all are due
  // at once; the run still ends when its time is up, with most of them left.
  Reset();
  UseClock(ClockKind::Real);
  const uint32_t begin = Now();
  ran = 0;
  for (int i = 0; i < 1000; ++i) ScheduleAt(begin, [&] {
      ++ran;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
  EXPECT_EQ(RunUntil(begin + 20), RunResult::ReachedTime);
  EXPECT_LT(ran, 1000);
  UseClock(ClockKind::Virtual);
}

TEST_F(LoopTest, ModalLoopRunsUntilItsFlagAndUnwindsOnQuit) {
  HWND wnd = Top(0, 0, 5, 5);
  // Ended by its flag, set from a message the modal loop dispatches.
  bool done = false;
  int depthInside = -1;
  Hook() = [&](const Received& r, LRESULT*) {
    if (r.msg == WM_USER) {
      depthInside = ModalDepth();
      done = true;
    }
    return false;
  };
  ScheduleAt(500, [&] { PostMessage(wnd, WM_USER, 0, 0); });
  std::vector<UINT> filtered;
  EXPECT_TRUE(internal::RunModalLoop(done, [&](MSG& m) {
    filtered.push_back(m.message);
    return false;
  }));
  EXPECT_EQ(depthInside, 1);
  EXPECT_EQ(ModalDepth(), 0);
  EXPECT_EQ(Now(), 500u);
  EXPECT_NE(std::find(filtered.begin(), filtered.end(), WM_USER), filtered.end());

  // WM_QUIT ends the nested loop and is posted again for the outer one.
  bool never = false;
  bool ended = true;
  ScheduleAt(600, [&] { ended = internal::RunModalLoop(never); });
  ScheduleAt(700, [] { PostQuitMessage(3); });
  EXPECT_EQ(RunUntil(1000), RunResult::Quit);
  EXPECT_FALSE(ended);
  EXPECT_EQ(Now(), 700u);

  // The end of RunUntil reached with a modal loop open also unwinds it.
  ended = true;
  ScheduleAt(800, [&] { ended = internal::RunModalLoop(never); });
  EXPECT_EQ(RunUntil(900), RunResult::Quit);
  EXPECT_FALSE(ended);
  EXPECT_EQ(Now(), 900u);
  EXPECT_EQ(RunPending(), RunResult::Idle);  // the quit was taken

  // With nothing queued or scheduled that could end it, it does not hang.
  EXPECT_FALSE(internal::RunModalLoop(never));
  EXPECT_EQ(RunPending(), RunResult::Quit);
}

TEST_F(LoopTest, GetMessageAndPeekMessage) {
  HWND wnd = Top(0, 0, 5, 5);
  RunPending();
  MSG m;
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  PostMessage(wnd, WM_USER + 5, 1, 2);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 5u);
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_USER + 5u);
  EXPECT_EQ(m.hwnd, wnd);
  // GetMessage waits on the virtual clock for the next tick.
  SetTimer(wnd, 4, 250, 0);
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.wParam, 4);
  EXPECT_EQ(m.time, 250u);
  EXPECT_EQ(GetTickCount(), 250u);
  // Filtered to one window, it waits for that window's tick, past another
  // window's ticks that it leaves alone.
  HWND other = Top(0, 0, 5, 5);
  RunPending();
  SetTimer(other, 5, 10, 0);
  ASSERT_TRUE(GetMessage(&m, wnd, 0, 0));
  EXPECT_EQ(m.hwnd, wnd);
  EXPECT_EQ(m.time, 500u);
  KillTimer(other, 5);
  KillTimer(wnd, 4);
  PostQuitMessage(9);
  EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 9);
  EXPECT_FALSE(GetMessage(&m, 0, 0, 0));  // nothing can ever come: as if told to quit
}

class CountingDriver : public DisplayDriver {
 public:
  void Present() override { ++presents; }
  void Poll(int) override { ++polls; }
  int presents = 0;
  int polls = 0;
};

TEST_F(LoopTest, PresentsOncePerTurnThatChangedSomething) {
  CountingDriver driver;
  SetDisplayDriver(&driver);
  HWND wnd = Top(0, 0, 5, 5);
  RunPending();
  driver.presents = 0;
  // Ticks that draw: one presentation each, however much they draw.
  Hook() = [&](const Received& r, LRESULT*) {
    if (r.msg == WM_TIMER && r.wp == 1) {
      HDC dc = GetDC(wnd);
      for (int i = 0; i < 5; ++i) SetPixel(dc, i, 0, RGB(i, 0, 0));
      ReleaseDC(wnd, dc);
    }
    return false;
  };
  SetTimer(wnd, 1, 100, 0);
  SetTimer(wnd, 2, 10, 0);  // ticks that change nothing
  RunUntil(1000);
  EXPECT_EQ(driver.presents, 10);
  EXPECT_EQ(driver.polls, 0);  // the virtual clock never waits
  SetDisplayDriver(nullptr);
}

// A display measures the sign's rate from the presents that show a tick's
// drawing: presents of drawing done for input (keys pressed fast, a
// repaint) are told apart, even when a tick and input share no turn.
TEST_F(LoopTest, APresentSaysWhetherATimerDrew) {
  struct Driver : DisplayDriver {
    void Present() override { fromTimer.push_back(PresentShowsTimerDrawing()); }
    void Poll(int) override {}
    std::vector<bool> fromTimer;
  } driver;
  SetDisplayDriver(&driver);
  HWND wnd = Top(0, 0, 5, 5);
  RunPending();
  driver.fromTimer.clear();
  const auto draw = [&] {
    HDC dc = GetDC(wnd);
    SetPixel(dc, 0, 0, RGB(static_cast<int>(driver.fromTimer.size()), 0, 0));
    ReleaseDC(wnd, dc);
  };
  Hook() = [&](const Received& r, LRESULT*) {
    if (r.msg == WM_TIMER || r.msg == WM_USER) draw();
    return false;
  };
  SetTimer(wnd, 1, 100, 0);
  ScheduleAt(50, [&] {
    for (int i = 0; i < 3; ++i) PostMessage(wnd, WM_USER, 0, 0);
  });
  RunUntil(200);
  EXPECT_EQ(driver.fromTimer, (std::vector<bool>{false, false, false, true, true}));
  EXPECT_FALSE(PresentShowsTimerDrawing());
  SetDisplayDriver(nullptr);
}

// Each sign's rate is its own: a present names the windows whose timers
// drew what it shows, and not one whose timer drew nothing.
TEST_F(LoopTest, APresentNamesTheWindowsWhoseTimersDrew) {
  struct Driver : DisplayDriver {
    void Present() override {
      for (HWND h : WindowsDrawnByTimers()) drawn.emplace_back(Now(), h);
    }
    void Poll(int) override {}
    std::vector<std::pair<uint32_t, HWND>> drawn;
  } driver;
  SetDisplayDriver(&driver);
  const HWND a = Top(0, 0, 5, 5), b = Top(10, 0, 5, 5), quiet = Top(20, 0, 5, 5);
  RunPending();
  Hook() = [&](const Received& r, LRESULT*) {
    if (r.msg == WM_TIMER && r.hwnd != quiet) {
      HDC dc = GetDC(r.hwnd);
      SetPixel(dc, 0, 0, RGB(static_cast<int>(Now() / 100), 0, 0));
      ReleaseDC(r.hwnd, dc);
    }
    return false;
  };
  SetTimer(a, 1, 100, 0);
  SetTimer(b, 1, 300, 0);
  SetTimer(quiet, 1, 50, 0);
  RunUntil(300);
  using Drawn = std::vector<std::pair<uint32_t, HWND>>;
  EXPECT_EQ(driver.drawn, (Drawn{{100, a}, {200, a}, {300, a}, {300, b}}));
  EXPECT_TRUE(WindowsDrawnByTimers().empty());
  SetDisplayDriver(nullptr);
}

// A driver whose wait ends only when its time is up or Wake is called.
class WakeableDriver : public DisplayDriver {
 public:
  void Present() override {}
  void Poll(int timeoutMs) override {
    std::unique_lock lock(mutex_);
    woken_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return wake_; });
    wake_ = false;
  }
  void Wake() override {
    std::lock_guard lock(mutex_);
    wake_ = true;
    ++wakes;
    woken_.notify_one();
  }
  int wakes = 0;  // read once the poster has been joined

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool wake_ = false;
};

TEST_F(LoopTest, FunctionsFromAnotherThreadRunOnTheLoopInOrderAndWakeIt) {
  for (bool withDriver : {true, false}) {
    SCOPED_TRACE(withDriver ? "through the driver's Wake" : "without a driver");
    UseClock(ClockKind::Real);
    WakeableDriver driver;
    if (withDriver) SetDisplayDriver(&driver);
    const std::thread::id loopThread = std::this_thread::get_id();
    std::vector<int> ran;
    bool onLoopThread = true;
    std::thread poster([&] {
      for (int i = 0; i < 3; ++i)
        RunOnLoop([&, i] {
          ran.push_back(i);
          onLoopThread = onLoopThread && std::this_thread::get_id() == loopThread;
        });
      RunOnLoop([] { PostQuitMessage(0); });
    });
    // Nothing else is due for a minute: only the queued functions end it.
    EXPECT_EQ(RunUntil(Now() + 60000), RunResult::Quit);
    poster.join();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onLoopThread);
    if (withDriver) {
      EXPECT_GE(driver.wakes, 4);
    }
    SetDisplayDriver(nullptr);
  }
}

TEST_F(LoopTest, AQueuedFunctionThatOpensAModalLoopLeavesTheOthersToIt) {
  bool done = false, endedByFlag = false;
  RunOnLoop([&] { endedByFlag = internal::RunModalLoop(done, nullptr) && done; });
  RunOnLoop([&] { done = true; });
  RunPending();
  EXPECT_TRUE(endedByFlag);
}

TEST_F(LoopTest, ResetDropsQueuedFunctionsWithoutRunningThem) {
  bool ran = false;
  RunOnLoop([&] { ran = true; });
  Reset();
  RunPending();
  EXPECT_FALSE(ran);
}

// The real clock at another rate: the loop's milliseconds run `rate` times
// as fast as real ones, a RunUntil waits that much less, and a fresh
// platform is back at real time. (Tens of real milliseconds; the bounds
// are loose, as a busy machine may wake late.)
TEST_F(LoopTest, TheRealClockRunsAtTheRateItIsGiven) {
  using Steady = std::chrono::steady_clock;
  const auto elapsedMs = [](Steady::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - since).count();
  };
  UseClock(ClockKind::Real, 0);
  SetClockRate(10);
  EXPECT_EQ(ClockRate(), 10);
  const uint32_t before = Now();
  const Steady::time_point start = Steady::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  const int64_t real = elapsedMs(start);
  const int64_t loop = static_cast<int64_t>(Now() - before);
  EXPECT_GE(loop, 10 * real - 20);
  EXPECT_LE(loop, 10 * real + 20);

  bool ran = false;
  const Steady::time_point run = Steady::now();
  ScheduleAt(Now() + 500, [&] { ran = true; });
  EXPECT_EQ(RunUntil(Now() + 1000), RunResult::ReachedTime);
  EXPECT_TRUE(ran);
  EXPECT_LT(elapsedMs(run), 800) << "a second of the loop at rate 10 is a tenth of a real one";

  Reset();
  EXPECT_EQ(ClockRate(), 1);
}

}  // namespace
}  // namespace vk::platform::testing
