// timers_test.cpp: SetTimer and KillTimer on the virtual clock (order,
// ties, replacing, stopping, stopping from inside the callback, a window
// destroyed with its timers running), and the due-time arithmetic of the
// real clock.
#include "core.h"
#include "platform_test_util.h"

namespace vk::platform::testing {
namespace {

struct Tick {
  UINT id;
  DWORD time;  // what the callback was given
  uint32_t now;  // the clock while it ran
  friend bool operator==(const Tick&, const Tick&) = default;
};
std::vector<Tick> ticks;
std::function<void(HWND, UINT)> onTick;

void TimerCallback(HWND hwnd, UINT, UINT id, DWORD time) {
  ticks.push_back({id, time, Now()});
  if (onTick) onTick(hwnd, id);
}

class TimersTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ticks.clear();
    onTick = nullptr;
    proc = RegisterNativeProc(reinterpret_cast<void*>(&TimerCallback));
    hwnd = Top(0, 0, 10, 10);
    ASSERT_NE(hwnd, 0);
  }
  void TearDown() override {
    onTick = nullptr;
    PlatformTest::TearDown();
  }
  std::vector<UINT> Ids() const {
    std::vector<UINT> ids;
    for (const Tick& t : ticks) ids.push_back(t.id);
    return ids;
  }
  FARPROC proc = 0;
  HWND hwnd = 0;
};

TEST_F(TimersTest, EveryTickInTimeOrderTiesInStartOrderClockAtDueTime) {
  ASSERT_EQ(SetTimer(hwnd, 1, 200, proc), 1);
  ASSERT_EQ(SetTimer(hwnd, 2, 300, proc), 2);
  ASSERT_EQ(SetTimer(hwnd, 3, 200, proc), 3);
  // One step over several periods: nothing is coalesced.
  EXPECT_EQ(RunUntil(600), RunResult::ReachedTime);
  const std::vector<Tick> expected = {
      {1, 200, 200}, {3, 200, 200}, {2, 300, 300}, {1, 400, 400},
      {3, 400, 400}, {1, 600, 600}, {2, 600, 600}, {3, 600, 600},  // ties: order of the SetTimer calls
  };
  EXPECT_EQ(ticks, expected);
  EXPECT_EQ(Now(), 600u);
}

TEST_F(TimersTest, RestartingReplacesPeriodAndPlaceAmongTies) {
  SetTimer(hwnd, 1, 100, proc);
  SetTimer(hwnd, 2, 100, proc);
  SetTimer(hwnd, 1, 100, proc);  // started again: now after timer 2 among ties
  RunUntil(100);
  EXPECT_EQ(Ids(), (std::vector<UINT>{2, 1}));
  EXPECT_EQ(Live().timers, 2);  // replaced, not added

  ticks.clear();
  // Restarted at 150 with a new period: the next tick is at 150 + 300.
  ScheduleAt(150, [&] { SetTimer(hwnd, 1, 300, proc); });
  RunUntil(500);
  std::vector<Tick> ones;
  for (const Tick& t : ticks)
    if (t.id == 1) ones.push_back(t);
  EXPECT_EQ(ones, (std::vector<Tick>{{1, 450, 450}}));
}

TEST_F(TimersTest, KillStopsAndReportsWhetherItRan) {
  SetTimer(hwnd, 1, 100, proc);
  RunUntil(250);
  EXPECT_EQ(KillTimer(hwnd, 1), TRUE);
  EXPECT_EQ(KillTimer(hwnd, 1), FALSE);  // no longer running
  EXPECT_EQ(KillTimer(hwnd, 9), FALSE);  // never started
  RunUntil(1000);
  EXPECT_EQ(ticks.size(), 2u);
  EXPECT_EQ(Live().timers, 0);
}

TEST_F(TimersTest, KillingInsideTheCallbackIsSafe) {
  struct Case {
    const char* what;
    std::function<void(HWND, UINT)> action;
    std::vector<UINT> expectedIds;
    int timersLeft;
  };
  const std::vector<Case> cases = {
      // Its own timer, on its second tick.
      {"self", [&](HWND h, UINT id) { if (id == 1 && ticks.size() == 3) KillTimer(h, 1); }, {1, 2, 1, 2, 2}, 1},
      // Another timer due at the same instant, which then must not fire.
      {"tie", [&](HWND h, UINT id) { if (id == 1) KillTimer(h, 2); }, {1, 1, 1}, 1},
      // Killed and started again within one callback: it keeps running,
      // now after timer 2 among ties.
      {"restart", [&](HWND h, UINT id) { if (id == 1) { KillTimer(h, 1); SetTimer(h, 1, 100, proc); } }, {1, 2, 2, 1, 2, 1}, 2},
      // The callback destroys the timer's window.
      {"window", [&](HWND h, UINT) { DestroyWindow(h); }, {1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();  // a fresh platform for each case
    onTick = c.action;
    SetTimer(hwnd, 1, 100, proc);
    SetTimer(hwnd, 2, 100, proc);
    RunUntil(300);
    EXPECT_EQ(Ids(), c.expectedIds);
    EXPECT_EQ(Live().timers, c.timersLeft);
  }
}

TEST_F(TimersTest, DestroyingTheWindowEndsItsTimers) {
  SetTimer(hwnd, 1, 100, proc);
  SetTimer(hwnd, 2, 50, 0);  // a WM_TIMER timer
  HWND other = Top(0, 0, 5, 5);
  SetTimer(other, 1, 100, proc);
  RunUntil(100);
  ASSERT_TRUE(DestroyWindow(hwnd));
  ticks.clear();
  Log().clear();
  RunUntil(1000);
  EXPECT_TRUE(Only(WM_TIMER).empty());
  EXPECT_EQ(ticks.size(), 9u);  // only the other window's timer, 200..1000
  EXPECT_EQ(Live().timers, 1);
  EXPECT_EQ(KillTimer(hwnd, 1), FALSE);
}

TEST_F(TimersTest, WithoutCallbackTheWindowGetsWmTimer) {
  SetTimer(hwnd, 7, 40, 0);
  RunUntil(100);
  auto got = Only(WM_TIMER);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].wp, 7);
}

TEST_F(TimersTest, SetTimerRefusals) {
  EXPECT_EQ(SetTimer(hwnd, 1, 0, proc), 0);                 // period 0
  EXPECT_EQ(SetTimer(0x7777, 1, 100, proc), 0);             // no such window
  EXPECT_EQ(SetTimer(hwnd, 1, 100, MAKELONG(5, 0x7777)), 0);  // no such procedure
  EXPECT_EQ(SetTimer(0, 1, 100, 0), 0);                     // neither window nor callback
  EXPECT_EQ(Live().timers, 0);
  // A timer without a window gets an id of its own.
  UINT id = SetTimer(0, 0, 100, proc);
  EXPECT_NE(id, 0);
  RunUntil(100);
  EXPECT_EQ(Ids(), (std::vector<UINT>{id}));
}

TEST_F(TimersTest, ChangingTheClockKeepsWhatIsPendingAsFarAhead) {
  SetTimer(hwnd, 1, 100, proc);
  ScheduleAt(30, [] {});
  RunUntil(20);
  UseClock(ClockKind::Virtual, 5000);
  RunUntil(5079);
  EXPECT_TRUE(ticks.empty());
  RunUntil(5080);
  EXPECT_EQ(ticks, (std::vector<Tick>{{1, 5080, 5080}}));
}

TEST(TimerArithmetic, RealClockKeepsTheGridAndDoesNotBurst) {
  using internal::NextTimerDue;
  struct Row {
    uint64_t due, now;
    ClockKind clock;
    uint64_t next;
  } rows[] = {
      {1000, 1000, ClockKind::Real, 1200},     // on time
      {1000, 1150, ClockKind::Real, 1200},     // late: the next tick is not pushed back
      {1000, 1399, ClockKind::Real, 1200},     // almost two periods late: one catch-up tick
      {1000, 1450, ClockKind::Real, 1400},     // more: back on the grid, no burst
      {1000, 99999, ClockKind::Real, 99800},   // a long stall: still on the grid
      {1000, 99999, ClockKind::Virtual, 1200}, // the virtual clock delivers every tick
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.due << " at " << r.now);
    const uint64_t next = NextTimerDue(r.due, 200, r.now, r.clock);
    EXPECT_EQ(next, r.next);
    EXPECT_EQ((next - 1000) % 200, 0u);  // always on the grid of the first due time
  }
}

}  // namespace
}  // namespace vk::platform::testing
