// Each window of a module's class with its own copy of the module's data:
// the FIXTURE module's timer procedure and dialog procedure record into the
// module's variables, and a window class registered for the module reads
// those variables from inside its procedure, which runs with the window's
// copy in place.
#ifdef VANTIK_HAVE_FIXTURE_MODULE

#include <gtest/gtest.h>

#include "fixture_module/fixture.h"
#include "platform_test_util.h"
#include "vantik/platform.hpp"

namespace vk::platform::testing {
namespace {

// Messages the class below answers, from inside the window's copy.
constexpr UINT kReadTicks = WM_USER + 1;   // the tick count
constexpr UINT kWriteTicks = WM_USER + 2;  // sets the tick count to lp
constexpr UINT kNested = WM_USER + 3;      // sets it to lp, asks window wp to set 0, answers its own
constexpr UINT kOpenDialog = WM_USER + 4;  // runs the CHOICE dialog, answers its result
constexpr UINT kReadDialog = WM_USER + 5;  // the count of dialog messages

FixtureState* gState = nullptr;
HINSTANCE gModule = 0;

LRESULT FixtureWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kReadTicks:
      return gState->tickCount;
    case kWriteTicks:
      gState->tickCount = static_cast<int>(lp);
      return 0;
    case kNested:
      gState->tickCount = static_cast<int>(lp);
      SendMessage(static_cast<HWND>(wp), kWriteTicks, 0, 0);
      return gState->tickCount;
    case kReadDialog:
      return gState->dialogMessageCount;
    case kOpenDialog:
      return DialogBoxParam(gModule, "CHOICE", hwnd, GetProcAddress(gModule, "FIXTUREDLGPROC"), 0);
    default:
      return DefWindowProc(hwnd, msg, wp, lp);
  }
}

class InstanceDataTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    SetModulePath({VANTIK_TEST_MODULE_DIR});
    gModule = LoadLibrary("FIXTURE");
    ASSERT_GE(gModule, 32) << LastLoadError();
    auto state = reinterpret_cast<FIXTURESTATE_FN>(ResolveProc(GetProcAddress(gModule, "FIXTURESTATE")));
    ASSERT_NE(state, nullptr);
    gState = state();
    gState->tickCount = 0;
    gState->dialogMessageCount = 0;
    WNDCLASS wc{};
    wc.lpfnWndProc = FixtureWindowProc;
    wc.lpszClassName = "FIXWND";
    wc.hInstance = gModule;
    ASSERT_NE(RegisterClass(&wc), 0);
    timerProc_ = GetProcAddress(gModule, "FIXTURETIMER");
  }

  static HWND Make() { return CreateWindow("FIXWND", "", WS_POPUP, 0, 0, 10, 10, 0, 0, gModule, nullptr); }
  static int Ticks(HWND hwnd) { return static_cast<int>(SendMessage(hwnd, kReadTicks, 0, 0)); }

  FARPROC timerProc_ = 0;
};

TEST_F(InstanceDataTest, EachWindowsTimerCountsInItsOwnCopy) {
  const HWND a = Make(), b = Make();
  ASSERT_NE(SetTimer(a, 1, 100, timerProc_), 0);
  ASSERT_NE(SetTimer(b, 1, 300, timerProc_), 0);
  (void)RunUntil(900);
  EXPECT_EQ(Ticks(a), 9);
  EXPECT_EQ(Ticks(b), 3);
  EXPECT_EQ(ModuleInstances(gModule), 2);
  EXPECT_GE(ModuleInstanceSize(gModule), sizeof(FixtureState));

  DestroyWindow(a);
  (void)RunUntil(1800);
  EXPECT_EQ(Ticks(b), 6) << "the other window's copy goes on";
  DestroyWindow(b);
  EXPECT_EQ(ModuleInstances(gModule), 0) << "a copy goes with its window";
}

TEST_F(InstanceDataTest, ANewWindowStartsFromTheDataAsTheFirstWindowFoundIt) {
  gState->tickCount = 5;  // written before any window has a copy
  const HWND first = Make();
  SendMessage(first, kWriteTicks, 0, 40);
  const HWND second = Make();
  EXPECT_EQ(Ticks(second), 5);
  EXPECT_EQ(Ticks(first), 40);
  DestroyWindow(first);
  DestroyWindow(second);
  EXPECT_EQ(Ticks(Make()), 5) << "not what the windows before it left";
}

TEST_F(InstanceDataTest, NestedCallsSwitchBackInStackOrder) {
  const HWND a = Make(), b = Make();
  // a sets 7, b (called from inside a's procedure) sets 0 in its own copy,
  // and a goes on with its 7.
  EXPECT_EQ(SendMessage(a, kNested, b, 7), 7);
  EXPECT_EQ(Ticks(b), 0);
  // The same window called again from inside itself stays in its copy.
  EXPECT_EQ(SendMessage(a, kNested, a, 9), 0);
}

TEST_F(InstanceDataTest, ADialogRunsInTheCopyOfTheWindowThatOpenedItWhileOtherTimersTickInTheirOwn) {
  const HWND owner = Make(), other = Make();
  ASSERT_NE(SetTimer(other, 1, 100, timerProc_), 0);
  (void)ScheduleAt(550, [] { InjectKey(VK_ESCAPE); });
  EXPECT_EQ(SendMessage(owner, kOpenDialog, 0, 0), 2);
  // The dialog procedure recorded into the owner's copy; the other window's
  // ticks, dispatched inside the dialog's loop, went to its own.
  auto dialogMessages = [](HWND hwnd) { return SendMessage(hwnd, kReadDialog, 0, 0); };
  EXPECT_GT(dialogMessages(owner), 0);
  EXPECT_EQ(Ticks(owner), 0);
  EXPECT_EQ(dialogMessages(other), 0);
  EXPECT_EQ(Ticks(other), 5);
}

TEST_F(InstanceDataTest, SharedStateIsOneCopyForAllAndIsChosenBeforeAnyWindowHasACopy) {
  const HWND early = Make();
  EXPECT_FALSE(SetModuleState(ModuleState::Shared)) << "a window has a copy of its own";
  EXPECT_EQ(CurrentModuleState(), ModuleState::PerControl);
  DestroyWindow(early);
  ASSERT_TRUE(SetModuleState(ModuleState::Shared));

  const HWND a = Make(), b = Make();
  ASSERT_NE(SetTimer(a, 1, 100, timerProc_), 0);
  ASSERT_NE(SetTimer(b, 1, 300, timerProc_), 0);
  (void)RunUntil(900);
  EXPECT_EQ(Ticks(a), 12);
  EXPECT_EQ(Ticks(b), 12);
  EXPECT_EQ(gState->tickCount, 12) << "the module's one copy";
  EXPECT_EQ(ModuleInstances(gModule), 0);

  Reset();
  EXPECT_EQ(CurrentModuleState(), ModuleState::PerControl) << "Reset() puts back the default";
}

}  // namespace
}  // namespace vk::platform::testing

#endif  // VANTIK_HAVE_FIXTURE_MODULE
