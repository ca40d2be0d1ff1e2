// screen_test.cpp: composing the screen (desktop, frames, caption bars,
// stacking, children clipped to their parent) and describing it.
#include "internal.h"
#include "platform_test_util.h"

namespace vk::platform::testing {
namespace {

constexpr uint32_t kTeal = 0x008080, kNavy = 0x000080, kWhite = 0xFFFFFF, kBlack = 0x000000;

class ScreenTest : public PlatformTest {
 protected:
  static void Paint(HWND wnd, COLORREF c) {
    HDC dc = GetDC(wnd);
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, 1000, 1000};
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(wnd, dc);
  }
};

TEST_F(ScreenTest, ComposesFramesCaptionsStackingAndClippedChildren) {
  SetScreenSize(200, 150);
  HWND bare = Top(170, 120, 20, 20);
  HWND back = CreateWindow("TESTWND", "Back", WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 10, 100, 80, 0, 0, 0, nullptr);
  HWND front = CreateWindow("TESTWND", "Front", WS_POPUP | WS_VISIBLE | WS_CAPTION, 60, 40, 100, 80, 0, 0, 0, nullptr);
  HWND child = Child(front, 1, 90, 10, 30, 10);  // runs past its parent's right edge
  HWND hidden = Child(front, 2, 0, 0, 10, 10, WS_CHILD);
  Paint(back, RGB(255, 0, 0));
  Paint(front, RGB(0, 255, 0));
  Paint(bare, RGB(0, 0, 255));
  Paint(child, RGB(255, 255, 0));
  Paint(hidden, RGB(255, 0, 255));
  Image s = CaptureScreen();
  ASSERT_EQ(s.width, 200);
  ASSERT_EQ(s.height, 150);
  struct Probe {
    const char* what;
    int x, y;
    uint32_t rgb;
  } probes[] = {
      {"desktop", 0, 0, kTeal},
      {"back's border", 10, 10, kBlack},
      {"back's caption, inactive", 30, 15, kWhite},
      {"the line under the caption", 30, 10 + 18, kBlack},
      {"back's client", 11, 10 + 19, 0xFF0000},
      {"front covers back", 61, 40 + 19 + 5, 0x00FF00},
      {"front's caption, active (the topmost)", 65, 45, kNavy},
      {"back shows where front is not", 20, 80, 0xFF0000},
      {"a window without frame", 170, 120, 0x0000FF},
      {"the child", 61 + 90, 40 + 19 + 10, 0xFFFF00},
      {"the child clipped by its parent's client", 60 + 99, 40 + 19 + 10, kBlack},  // front's right border
      {"nothing past the parent", 165, 40 + 19 + 10, kTeal},
      {"a hidden child is not drawn", 61, 40 + 19, 0x00FF00},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(s.At(p.x, p.y), p.rgb);
  }
  // The window alone, with and without its frame.
  Image framed = CaptureWindow(front, true);
  EXPECT_EQ(framed.width, 100);
  EXPECT_EQ(framed.height, 80);
  EXPECT_EQ(framed.At(0, 0), kBlack);
  Image client = CaptureWindow(front);
  EXPECT_EQ(client.width, 98);
  EXPECT_EQ(client.height, 80 - 19 - 1);
  EXPECT_EQ(client.At(0, 0), 0x00FF00u);
  EXPECT_EQ(client.At(90, 10), 0xFFFF00u);
  EXPECT_TRUE(CaptureWindow(0x7777).pixels.empty());
}

TEST_F(ScreenTest, DescribesVisibleWindowsAsATree) {
  HWND dlg = CreateWindow("TESTWND", "About", WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME, 20, 30, 100, 80, 0,
                          0, 0, nullptr);
  ASSERT_TRUE(internal::SetWindowDialogInfo(dlg, true, RECT{18, 18, 221, 212}));
  HWND ok = Child(dlg, 1, 10, 20, 30, 12);
  SetWindowText(ok, "&OK");
  internal::SetWindowDialogInfo(ok, false, RECT{72, 172, 140, 186});
  Child(dlg, 2, 0, 0, 5, 5, WS_CHILD);  // hidden: not described
  Top(0, 0, 5, 5, WS_POPUP);            // hidden top-level: not described
  SetFocus(ok);
  auto views = DescribeScreen();
  ASSERT_EQ(views.size(), 1u);
  const WindowView& v = views[0];
  EXPECT_EQ(v.hwnd, dlg);
  EXPECT_EQ(v.text, "About");
  EXPECT_EQ(v.className, "TESTWND");
  EXPECT_TRUE(v.isDialog);
  EXPECT_EQ(v.screenRect.left, 20);
  EXPECT_EQ(v.clientRect.left, 24);  // a modal dialog frame is 4 pixels
  EXPECT_EQ(v.clientRect.top, 30 + 4 + 18);
  EXPECT_EQ(v.dialogUnits.right, 221);
  ASSERT_EQ(v.children.size(), 1u);
  const WindowView& b = v.children[0];
  EXPECT_EQ(b.text, "&OK");
  EXPECT_EQ(b.id, 1);
  EXPECT_TRUE(b.focused);
  EXPECT_FALSE(b.isDialog);
  EXPECT_EQ(b.screenRect.left, 24 + 10);
  EXPECT_EQ(b.screenRect.top, 52 + 20);
  EXPECT_EQ(b.dialogUnits.top, 172);
}

TEST_F(ScreenTest, RestackedAndReparentedChildrenArePaintedAndHitInTheirNewOrder) {
  SetScreenSize(200, 150);
  HWND top = Top(0, 0, 200, 150);
  HWND box = Child(top, 1, 100, 0, 100, 100);
  HWND a = Child(top, 2, 10, 10, 40, 40);
  HWND b = Child(top, 3, 30, 30, 40, 40);  // made last: above a
  auto paint = [&] {
    RunPending();  // what is owed a paint is painted first
    Paint(top, RGB(0, 0, 0));
    Paint(box, RGB(0, 0, 255));
    Paint(a, RGB(255, 0, 0));
    Paint(b, RGB(0, 255, 0));
  };
  paint();
  auto under = [&](int x, int y) {
    Log().clear();
    InjectClick(x, y);
    RunPending();
    auto down = Only(WM_LBUTTONDOWN);
    paint();
    return down.empty() ? HWND(0) : down[0].hwnd;
  };
  EXPECT_EQ(CaptureScreen().At(40, 40), 0x00FF00u);
  EXPECT_EQ(under(40, 40), b);

  ASSERT_TRUE(BringWindowToTop(a));
  EXPECT_EQ(CaptureScreen().At(40, 40), 0xFF0000u);
  EXPECT_EQ(under(40, 40), a);
  EXPECT_EQ(internal::GetChildWindows(top), (std::vector<HWND>{box, b, a}));
  ASSERT_TRUE(SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(internal::GetChildWindows(top), (std::vector<HWND>{a, box, b}));
  EXPECT_EQ(CaptureScreen().At(40, 40), 0x00FF00u);
  ASSERT_TRUE(SetWindowPos(b, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));  // just below a
  EXPECT_EQ(internal::GetChildWindows(top), (std::vector<HWND>{b, a, box}));
  EXPECT_EQ(under(40, 40), a);
  // A place and a size, the order kept.
  ASSERT_TRUE(SetWindowPos(b, HWND_TOP, 5, 6, 7, 8, SWP_NOZORDER));
  RECT r;
  GetWindowRect(b, &r);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.bottom, 14);
  EXPECT_EQ(internal::GetChildWindows(top), (std::vector<HWND>{b, a, box}));
  // Refused: no sibling, no window.
  EXPECT_FALSE(SetWindowPos(a, top, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_FALSE(SetWindowPos(0x7777, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));

  // Into the box: the same numbers, now in the box's client area, above
  // what the box held; it goes with the box.
  EXPECT_EQ(SetParent(a, box), top);
  EXPECT_EQ(GetParent(a), box);
  EXPECT_EQ(internal::GetChildWindows(top), (std::vector<HWND>{b, box}));
  EXPECT_EQ(CaptureScreen().At(100 + 20, 20), 0xFF0000u);
  EXPECT_EQ(under(120, 20), a);
  MoveWindow(box, 90, 0, 100, 100, TRUE);
  EXPECT_EQ(under(110, 20), a);
  POINT pt{0, 0};
  ClientToScreen(a, &pt);
  EXPECT_EQ(pt.x, 100);
  EXPECT_EQ(pt.y, 10);
  ScreenToClient(box, &pt);
  EXPECT_EQ(pt.x, 10);
  // Refused: a window into itself or into what lies inside it, a top-level
  // window, a bad parent.
  EXPECT_EQ(SetParent(box, a), 0);
  EXPECT_EQ(SetParent(box, box), 0);
  EXPECT_EQ(SetParent(top, box), 0);
  EXPECT_EQ(SetParent(a, 0x7777), 0);
  EXPECT_EQ(GetParent(a), box);
  EXPECT_EQ(SetParent(a, top), box);
  EXPECT_EQ(internal::GetChildWindows(top), (std::vector<HWND>{b, box, a}));
}

}  // namespace
}  // namespace vk::platform::testing

namespace vk::platform::testing {
namespace {

// A minimized window is its bar at the bottom left of the screen: what
// GetWindowRect, the pictures, the screen's description and the mouse see
// of it, while it keeps its place, its children and their pixels for when
// it is restored by a double click, its restore box, Enter or Alt+F5.
class MinimizedTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    SetScreenSize(400, 300);
    form = CreateWindow("TESTWND", "A form with a long caption", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU |
                        WS_MINIMIZEBOX, 30, 20, 200, 120, 0, 0, 0, nullptr);
    child = Child(form, 1, 10, 10, 40, 20);
    Paint(child, RGB(255, 0, 0));
    SetFocus(child);
  }
  RECT Rect(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return r;
  }
  HWND form = 0, child = 0;
};

TEST_F(MinimizedTest, IsItsBarAtTheBottomLeftAndKeepsItsPlaceAndChildren) {
  const Image normal = CaptureWindow(form, true);
  ShowWindow(form, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(form));
  EXPECT_FALSE(IsIconic(child));
  const RECT bar = Rect(form);
  EXPECT_EQ(bar.left, 0);
  EXPECT_EQ(bar.bottom, 300);
  EXPECT_EQ(bar.right - bar.left, 160);
  EXPECT_EQ(bar.bottom - bar.top, 19);
  WINDOWPLACEMENT place{};
  ASSERT_TRUE(GetWindowPlacement(form, &place));
  EXPECT_EQ(place.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  EXPECT_EQ(place.rcNormalPosition.left, 30);
  EXPECT_EQ(place.rcNormalPosition.right, 230);
  // Its keys go to the window itself.
  EXPECT_EQ(GetFocus(), form);

  const Image screen = CaptureScreen();
  EXPECT_EQ(screen.At(0, 299), kBlack) << "the bar's outline";
  EXPECT_EQ(screen.At(100, 290), kNavy) << "the caption of the active window";
  EXPECT_EQ(screen.At(50, 40), kTeal) << "where the window stood, the desktop";
  EXPECT_EQ(screen.At(200, 290), kTeal) << "beside the bar";
  const Image alone = CaptureWindow(form, true);
  EXPECT_EQ(alone.width, 160);
  EXPECT_EQ(alone.height, 19);
  EXPECT_EQ(CaptureWindow(form), alone) << "a bar has no client area of its own";
  for (int y = 0; y < 19; ++y)
    for (int x = 0; x < 160; ++x) ASSERT_EQ(alone.At(x, y), screen.At(x, 281 + y)) << x << ", " << y;
  const std::vector<WindowView> views = DescribeScreen();
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].screenRect.top, 281);
  EXPECT_TRUE(views[0].children.empty());

  // A second one goes beside it; the screen growing keeps them at the bottom.
  HWND other = CreateWindow("TESTWND", "Other", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 50, 50, 0, 0, 0, nullptr);
  ShowWindow(other, SW_SHOWMINIMIZED);
  EXPECT_EQ(Rect(other).left, 162);
  SetScreenSize(500, 400);
  EXPECT_EQ(Rect(form).bottom, 400);

  // Children keep drawing meanwhile; restored, the window is as it was, and
  // the focus goes back inside it.
  Paint(child, RGB(0, 0, 255));
  ShowWindow(form, SW_RESTORE);
  EXPECT_FALSE(IsIconic(form));
  EXPECT_EQ(Rect(form).left, 30);
  EXPECT_EQ(GetFocus(), child);
  Image back = CaptureWindow(form, true);
  EXPECT_EQ(back.At(1 + 10 + 5, 19 + 10 + 5), 0x0000FFu);
  EXPECT_EQ(back.width, normal.width);
  EXPECT_EQ(back.height, normal.height);
}

TEST_F(MinimizedTest, ADoubleClickItsRestoreBoxEnterOrAltF5RestoresItAndItsMinimizeBoxOrAltF9MinimizesIt) {
  struct Way {
    const char* what;
    std::function<void()> act;
  };
  const std::vector<Way> ways = {
      {"a double click", [] { InjectClick(60, 290); InjectClick(60, 290); }},
      {"its restore box", [] { InjectClick(150, 290); }},
      {"Enter", [] { InjectKey(VK_RETURN, 0, '\r'); }},
      {"Alt+F5", [] { InjectKey(VK_F5, kAlt); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    ShowWindow(form, SW_MINIMIZE);
    way.act();
    RunPending();
    EXPECT_FALSE(IsIconic(form));
    EXPECT_EQ(GetFocus(), child);
  }
  // One click takes the focus only; two far apart in time are no double click.
  ShowWindow(form, SW_MINIMIZE);
  InjectClick(60, 290);
  RunUntil(Now() + 600);
  InjectClick(60, 290);
  RunPending();
  EXPECT_TRUE(IsIconic(form));
  // Alt+F9 minimizes a window with a minimize box, from inside it, and so
  // does a click on the box (at the right end of the caption).
  ShowWindow(form, SW_RESTORE);
  InjectKey(VK_F9, kAlt);
  RunPending();
  EXPECT_TRUE(IsIconic(form));
  ShowWindow(form, SW_RESTORE);
  InjectClick(30 + 200 - 1 - 8, 20 + 9);
  RunPending();
  EXPECT_TRUE(IsIconic(form));
  EXPECT_EQ(GetFocus(), form);
  // Focus given inside it meanwhile goes to it on restoring.
  HWND second = Child(form, 2, 60, 10, 40, 20);
  SetFocus(second);
  EXPECT_EQ(GetFocus(), form);
  ShowWindow(form, SW_SHOWNORMAL);
  EXPECT_EQ(GetFocus(), second);
}

}  // namespace
}  // namespace vk::platform::testing
