// window_test.cpp: creating and destroying windows, default processing,
// focus, window data, and keyboard and mouse input as a display injects it.
#include "internal.h"
#include "platform_test_util.h"

namespace vk::platform::testing {
namespace {

// Drives window creation, destruction, focus, window data and input, then compares the messages
// the windows received with an expected order. Windows record each message they get in the shared
// Log, which Only and Sequence filter, and Hook lets a test act or answer from inside a message.
// The log goes on growing through a test, so it is cleared just before a step whose messages are
// compared exactly. Injected keys and mouse actions are only queued, so RunPending must run before
// their effect can be checked.
class WindowTest : public PlatformTest {
 protected:
  // Walks the log once and keeps the entries of the given kinds in the order they arrived, so that
  // the result shows the order between windows as well as within one. Each kind should be listed
  // once, as a repeated kind would add its entries twice.
  std::vector<std::pair<HWND, UINT>> Sequence(std::initializer_list<UINT> kinds) {
    std::vector<std::pair<HWND, UINT>> out;
    for (const Received& r : Log())
      for (UINT k : kinds)
        if (r.msg == k) out.emplace_back(r.hwnd, r.msg);
    return out;
  }
};

TEST_F(WindowTest, CreateSendsWmCreateWithLParamZeroAndKeepsTheParameter) {
  int param = 0;
  HWND wnd = CreateWindow("TESTWND", "Title", WS_POPUP, 1, 2, 30, 20, 0, 0, 0, &param);
  ASSERT_NE(wnd, 0);
  auto created = Only(WM_CREATE);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].hwnd, wnd);
  EXPECT_EQ(created[0].lp, 0);
  EXPECT_EQ(internal::GetCreationParam(wnd), &param);
  char text[16];
  // The length returned leaves out the terminator: "Title" gives 5, and a buffer of 3 below gives
  // 2 characters and the closing zero.
  EXPECT_EQ(GetWindowText(wnd, text, sizeof text), 5);
  EXPECT_STREQ(text, "Title");
  EXPECT_EQ(GetWindowText(wnd, text, 3), 2);  // cut to the buffer, terminated
  EXPECT_STREQ(text, "Ti");
  EXPECT_FALSE(IsWindowVisible(wnd));
  EXPECT_EQ(CreateWindow("NOCLASS", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(CreateWindow("TESTWND", "", WS_CHILD, 0, 0, 1, 1, 0, 0, 0, nullptr), 0);  // a child needs a parent

  // A window whose WM_CREATE answers -1 is not made.
  Hook() = [](const Received& r, LRESULT* result) {
    // False lets the message take its usual way; true makes *result the answer.
    if (r.msg != WM_CREATE) return false;
    *result = -1;
    return true;
  };
  // Counted while the first window still exists, so the comparison is with that number and not
  // with zero.
  const int windows = Live().windows;
  EXPECT_EQ(Top(0, 0, 5, 5), 0);
  EXPECT_EQ(Live().windows, windows);
}

TEST_F(WindowTest, DestroyTellsTheWindowFirstThenItsChildrenAndOwnedPopups) {
  HWND top = Top(0, 0, 50, 50);
  HWND a = Child(top, 1, 0, 0, 10, 10);
  HWND b = Child(a, 2, 0, 0, 5, 5);
  // For a pop-up the parent argument names an owner: it is destroyed along with top but is not one
  // of its children.
  HWND popup = CreateWindow("TESTWND", "", WS_POPUP, 0, 0, 5, 5, top, 0, 0, nullptr);
  HWND other = Top(0, 0, 5, 5);
  Log().clear();
  // In its WM_DESTROY the window still reaches its children, and a second
  // DestroyWindow of it fails instead of recursing.
  bool childAlive = false;
  // Starts as TRUE, and childAlive as false, so that both checks fail if the hook never sees the
  // WM_DESTROY of top.
  BOOL again = TRUE;
  Hook() = [&](const Received& r, LRESULT*) {
    if (r.msg == WM_DESTROY && r.hwnd == top) {
      childAlive = IsWindow(GetDlgItem(top, 1));
      again = DestroyWindow(top);
    }
    return false;
  };
  ASSERT_TRUE(DestroyWindow(top));
  EXPECT_TRUE(childAlive);
  EXPECT_FALSE(again);
  // WM_DESTROY goes down the tree from parent to child, and WM_NCDESTROY comes back up from b to
  // a. The owned pop-up follows as a whole, and the WM_NCDESTROY of top closes the sequence.
  const std::vector<std::pair<HWND, UINT>> expected = {
      {top, WM_DESTROY}, {a, WM_DESTROY}, {b, WM_DESTROY}, {b, WM_NCDESTROY}, {a, WM_NCDESTROY},
      {popup, WM_DESTROY}, {popup, WM_NCDESTROY}, {top, WM_NCDESTROY},
  };
  EXPECT_EQ(Sequence({WM_DESTROY, WM_NCDESTROY}), expected);
  for (HWND h : {top, a, b, popup}) EXPECT_FALSE(IsWindow(h));
  EXPECT_TRUE(IsWindow(other));
  EXPECT_FALSE(DestroyWindow(top));
}

TEST_F(WindowTest, AChildLiesInItsParentsUpToItsTopLevelWindowAndAPopUpInNone) {
  HWND top = CreateWindow("TESTWND", "", WS_POPUP, 0, 0, 50, 50, 0, 0, 0, nullptr);
  HWND child = CreateWindow("TESTWND", "", WS_CHILD, 0, 0, 20, 20, top, 0, 0, nullptr);
  HWND grandchild = CreateWindow("TESTWND", "", WS_CHILD, 0, 0, 5, 5, child, 0, 0, nullptr);
  // Owned by a child on purpose: neither TopLevelOf nor IsInSubtree may follow the link to an
  // owner, or this window would come out as part of top.
  HWND owned = CreateWindow("TESTWND", "", WS_POPUP, 0, 0, 5, 5, child, 0, 0, nullptr);
  ASSERT_TRUE(top && child && grandchild && owned);
  EXPECT_EQ(internal::TopLevelOf(grandchild), top);
  EXPECT_EQ(internal::TopLevelOf(top), top);
  EXPECT_EQ(internal::TopLevelOf(owned), owned) << "an owned pop-up is a top-level window of its own";
  EXPECT_EQ(internal::TopLevelOf(0), 0);
  EXPECT_TRUE(internal::IsInSubtree(grandchild, top));
  // A window counts as part of its own subtree.
  EXPECT_TRUE(internal::IsInSubtree(child, child));
  EXPECT_FALSE(internal::IsInSubtree(child, grandchild));
  EXPECT_FALSE(internal::IsInSubtree(owned, top));
}

TEST_F(WindowTest, DefaultProcessingClosesOnCloseCommandsAndAltF4) {
  struct Case {
    const char* what;
    std::function<void(HWND)> act;
  };
  const Case cases[] = {
      {"WM_CLOSE", [](HWND h) { SendMessage(h, WM_CLOSE, 0, 0); }},
      {"SC_CLOSE", [](HWND h) { SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"Alt+F4", [](HWND h) {
         SetFocus(h);
         InjectKey(VK_F4, kAlt);
         RunPending();
       }},
      {"Alt+F4 with the focus on a child", [](HWND h) {
         // The key goes to the child that has the focus, yet it is the top-level window that must
         // close.
         SetFocus(Child(h, 1, 0, 0, 5, 5));
         InjectKey(VK_F4, kAlt);
         RunPending();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a window of its own, because the case before it has destroyed the last one.
    HWND wnd = Top(0, 0, 10, 10);
    c.act(wnd);
    EXPECT_FALSE(IsWindow(wnd));
  }
  HWND wnd = Top(0, 0, 10, 10);
  EXPECT_EQ(SendMessage(wnd, WM_SYSCOMMAND, 0xF020 /* minimise */, 0), 0);
  EXPECT_TRUE(IsWindow(wnd));
}

TEST_F(WindowTest, FocusMovesWithItsMessagesAndLeavesDestroyedOrDisabledWindows) {
  HWND top = Top(0, 0, 50, 50);
  HWND a = Child(top, 1, 0, 0, 10, 10);
  HWND b = Child(top, 2, 10, 0, 10, 10);
  // SetFocus returns the window that had the focus before, here none.
  EXPECT_EQ(SetFocus(a), 0);
  Log().clear();
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  const std::vector<std::pair<HWND, UINT>> expected = {{a, WM_KILLFOCUS}, {b, WM_SETFOCUS}};
  EXPECT_EQ(Sequence({WM_KILLFOCUS, WM_SETFOCUS}), expected);
  // Disabling the window with the focus leaves the focus nowhere; it does not pass to a sibling or
  // the parent.
  EnableWindow(b, FALSE);
  EXPECT_EQ(GetFocus(), 0);
  EXPECT_EQ(SetFocus(b), 0);  // a disabled window cannot take the keyboard
  EXPECT_EQ(GetFocus(), 0);
  SetFocus(a);
  DestroyWindow(a);
  EXPECT_EQ(GetFocus(), 0);
}

TEST_F(WindowTest, WindowDataAndGeometry) {
  WNDCLASS wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "EXTRA";
  wc.cbWndExtra = 6;
  ASSERT_NE(RegisterClass(&wc), 0);
  EXPECT_EQ(RegisterClass(&wc), 0);  // the name is taken
  HWND top = CreateWindow("extra", "", WS_POPUP | WS_BORDER, 10, 20, 40, 30, 0, 0, 0, nullptr);  // any case
  ASSERT_NE(top, 0);
  // A LONG at offset 2 takes bytes 2 to 5, the last place where it fits into 6. The 0 returned is
  // the previous value, so the extra bytes start out cleared.
  EXPECT_EQ(SetWindowLong(top, 2, 0x11223344), 0);
  EXPECT_EQ(GetWindowLong(top, 2), 0x11223344);
  // Bytes 4 and 5 hold the high half of the LONG stored at offset 2, the low word coming first.
  EXPECT_EQ(GetWindowWord(top, 4), 0x1122);
  EXPECT_EQ(SetWindowLong(top, 3, 1), 0);  // would run past the 6 extra bytes
  EXPECT_EQ(GetWindowLong(top, -100), 0);
  EXPECT_EQ(GetWindowLong(top, GWL_STYLE), static_cast<LONG>(WS_POPUP | WS_BORDER));
  RECT r;
  GetClientRect(top, &r);
  EXPECT_EQ(r.right, 38);  // a border pixel on each side
  EXPECT_EQ(r.bottom, 28);
  HWND child = Child(top, 42, 3, 4, 10, 10);
  EXPECT_EQ(GetWindowWord(child, GWW_ID), 42);
  EXPECT_EQ(GetParent(child), top);
  GetWindowRect(child, &r);
  // The window's left edge at 10, its border of 1 and the child's own 3 give 14; the top is 25 in
  // the same way.
  EXPECT_EQ(r.left, 10 + 1 + 3);
  EXPECT_EQ(r.top, 20 + 1 + 4);
  // Moving resizes the client surface, keeps what overlaps, reports the size.
  HDC dc = GetDC(child);
  SetPixel(dc, 1, 1, RGB(9, 8, 7));
  ReleaseDC(child, dc);
  Log().clear();
  // From 10 x 10 to 20 x 5 the child grows one way and shrinks the other; pixel (1, 1) lies inside
  // both sizes and must survive.
  ASSERT_TRUE(MoveWindow(child, 0, 0, 20, 5, FALSE));
  auto sized = Only(WM_SIZE);
  ASSERT_EQ(sized.size(), 1u);
  EXPECT_EQ(sized[0].lp, MAKELONG(20, 5));
  Image img = CaptureWindow(child);
  EXPECT_EQ(img.width, 20);
  EXPECT_EQ(img.height, 5);
  // A COLORREF has red in its lowest byte, while a captured image has it in the highest, so RGB(9,
  // 8, 7) reads as 0x090807.
  EXPECT_EQ(img.At(1, 1), 0x090807u);
  EXPECT_FALSE(UnregisterClass("EXTRA", 0));  // windows of it still exist
  DestroyWindow(top);
  EXPECT_TRUE(UnregisterClass("EXTRA", 0) == FALSE);  // registered by instance 0 = a system class
}

TEST_F(WindowTest, KeysGoToTheFocusThroughTheFilter) {
  HWND top = Top(0, 0, 50, 50);
  HWND edit = Child(top, 1, 0, 0, 10, 10);
  std::vector<uint16_t> filtered;
  // Returning true swallows the key, so no window gets a message for it.
  SetKeyFilter([&](uint16_t vk, uint8_t, char) {
    filtered.push_back(vk);
    return vk == VK_F4;  // the program keeps F4 for itself
  });
  struct Case {
    const char* what;
    HWND focus;
    uint16_t vk;
    uint8_t mods;
    char ch;
    std::vector<std::pair<UINT, WPARAM>> expected;
    HWND target;
  };
  const Case cases[] = {
      {"a letter", edit, 'A', kShift, 'A', {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'A'}, {WM_KEYUP, 'A'}}, edit},
      {"a key that types nothing", edit, VK_LEFT, 0, 0, {{WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT}}, edit},
      {"Alt+O", edit, 'O', kAlt, 'o', {{WM_SYSKEYDOWN, 'O'}, {WM_SYSCHAR, 'o'}, {WM_SYSKEYUP, 'O'}}, edit},
      {"no focus: the active window", 0, VK_RETURN, 0, '\r', {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, '\r'}, {WM_KEYUP, VK_RETURN}}, top},
      {"swallowed by the filter", edit, VK_F4, 0, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Done before the log is cleared, so that focus messages do not count as a result of the key.
    SetFocus(c.focus);
    Log().clear();
    InjectKey(c.vk, c.mods, c.ch);
    EXPECT_TRUE(Log().empty());  // queued, not sent
    RunPending();
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const Received& r : Log())
      if (r.msg >= WM_KEYDOWN && r.msg <= WM_SYSCHAR) {
        got.emplace_back(r.msg, r.wp);
        EXPECT_EQ(r.hwnd, c.target);
      }
    EXPECT_EQ(got, c.expected);
  }
  // One call for each of the five injected keys, the swallowed one included, and not one each for
  // press and release.
  EXPECT_EQ(filtered.size(), 5u);
}

TEST_F(WindowTest, ClicksGoToTheWindowUnderThePointInClientCoordinates) {
  HWND low = Top(0, 0, 100, 100);
  // Lies over the lower window from (50, 50) on; its border puts its client origin at (51, 51),
  // from which the expected positions below are counted.
  HWND high = CreateWindow("TESTWND", "", WS_POPUP | WS_VISIBLE | WS_BORDER, 50, 50, 100, 100, 0, 0, 0, nullptr);
  // On the screen its corner is 51 + 10 = 61 both ways, so a click at (66, 67) arrives as (5, 6).
  HWND button = Child(high, 1, 10, 10, 20, 20);
  HWND hidden = Child(high, 2, 40, 40, 20, 20, WS_CHILD);
  // Covers the screen from (121, 61). A click on it is dropped and does not fall through to the
  // parent, unlike one on the hidden child.
  HWND off = Child(high, 3, 70, 10, 20, 20, WS_CHILD | WS_VISIBLE | WS_DISABLED);
  (void)hidden;
  struct Case {
    const char* what;
    int x, y;
    HWND target;
    LPARAM lp;
  };
  const Case cases[] = {
      {"the child", 61 + 5, 61 + 6, button, MAKELONG(5, 6)},
      {"the parent around it", 55, 55, high, MAKELONG(4, 4)},
      {"a hidden child is not there", 91 + 1, 91 + 1, high, MAKELONG(41, 41)},
      {"the lower window where the upper is not", 10, 20, low, MAKELONG(10, 20)},
      {"a disabled child takes no click", 121 + 1, 61 + 1, 0, 0},
      {"the desktop", 300, 300, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Log().clear();
    InjectClick(c.x, c.y);
    RunPending();
    auto down = Only(WM_LBUTTONDOWN), up = Only(WM_LBUTTONUP);
    if (!c.target) {
      EXPECT_TRUE(down.empty() && up.empty());
      continue;
    }
    ASSERT_EQ(down.size(), 1u);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(down[0].hwnd, c.target);
    EXPECT_EQ(down[0].lp, c.lp);
    EXPECT_EQ(up[0].lp, c.lp);
  }
  (void)off;
}

TEST_F(WindowTest, TheCaptureTakesEveryMouseMessageUntilItIsReleasedOrItsWindowGoes) {
  HWND top = Top(0, 0, 100, 100);
  HWND a = Child(top, 1, 10, 10, 20, 20);
  HWND b = Child(top, 2, 50, 50, 20, 20);
  // The press captures the mouse; the release behind it in the queue goes
  // to the capture too, though it is over another window.
  Hook() = [&](const Received& r, LRESULT*) {
    if (r.msg == WM_LBUTTONDOWN && r.hwnd == a) SetCapture(a);
    return false;
  };
  // All three are queued before any is handled, and the capture is set only while the press is
  // handled. The move and the release must therefore find their window when they are delivered,
  // not when they are injected.
  InjectMouse(15, 15, MouseAction::Down);
  InjectMouse(55, 56, MouseAction::Move);
  InjectMouse(55, 56, MouseAction::Up);
  RunPending();
  EXPECT_EQ(GetCapture(), a);
  auto moves = Only(WM_MOUSEMOVE), ups = Only(WM_LBUTTONUP);
  ASSERT_EQ(moves.size(), 1u);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(moves[0].hwnd, a);
  EXPECT_EQ(ups[0].hwnd, a);
  // The corner of a is at (10, 10), so (55, 56) becomes (45, 46), well outside its 20 x 20 pixels.
  EXPECT_EQ(ups[0].lp, MAKELONG(45, 46)) << "in the capture's client coordinates";
  ReleaseCapture();
  Log().clear();
  // The same point as before, which without a capture belongs to b, the window under it.
  InjectMouse(55, 56, MouseAction::Move);
  RunPending();
  ASSERT_EQ(Only(WM_MOUSEMOVE).size(), 1u);
  EXPECT_EQ(Only(WM_MOUSEMOVE)[0].hwnd, b);
  SetCapture(b);
  DestroyWindow(b);
  EXPECT_EQ(GetCapture(), 0) << "a destroyed window holds no capture";
}

}  // namespace
}  // namespace vk::platform::testing
