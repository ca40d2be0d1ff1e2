// dialog_test.cpp: the dialog manager with the real About template (from
// VKRES, a test module built from resources/vantik.rc) and with the FIXTURE
// module's own dialog, and message boxes.
//
// A dialog runs in a nested loop inside DialogBoxParam, so each test
// schedules what a person would do (look, press a key, click) on the
// virtual clock before it opens the dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dialog.h"
#include "fixture_module/fixture.h"
#include "platform_test_util.h"
#include "vantik/platform.hpp"
#include "vantik/win16.h"

namespace vk::platform::testing {
namespace {

std::vector<WPARAM>& Commands() {
  static std::vector<WPARAM> commands;
  return commands;
}

// Behaves as the About box's procedure: a command 1 or 2 ends the dialog
// with 1; every command counts as handled; nothing else is.
BOOL AboutLikeProc(HWND hDlg, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND) {
    Commands().push_back(wp);
    if (wp == 1 || wp == 2) EndDialog(hDlg, 1);
    return TRUE;
  }
  return FALSE;
}

// The topmost dialog on the screen, as a display sees it.
WindowView TopDialog() {
  for (const WindowView& v : DescribeScreen())
    if (v.isDialog) return v;  // there is only one in these tests
  ADD_FAILURE() << "no dialog on the screen";
  return {};
}

class DialogTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    Commands().clear();
    SetModulePath({VANTIK_TEST_MODULE_DIR});
    resources_ = LoadLibrary("VKRES");
    ASSERT_GE(resources_, 32) << LastLoadError();
    aboutProc_ = RegisterNativeProc(reinterpret_cast<void*>(&AboutLikeProc));
    owner_ = Top(0, 0, 400, 400, WS_POPUP | WS_VISIBLE | WS_CAPTION);
  }

  // Opens the About box; `whileOpen` runs 10 ms later inside its loop.
  int16_t RunAbout(std::function<void()> whileOpen) {
    ScheduleAt(Now() + 10, std::move(whileOpen));
    return DialogBoxParam(resources_, "ABOUT", owner_, aboutProc_, 0);
  }

  HINSTANCE resources_ = 0;
  FARPROC aboutProc_ = 0;
  HWND owner_ = 0;
};

TEST_F(DialogTest, AboutHasItsControlsTextsOrderAndPositions) {
  WindowView dialog;
  POINT base{};
  HWND focusWhileOpen = 0;
  int16_t result = RunAbout([&] {
    dialog = TopDialog();
    base = internal::DialogBaseUnits(dialog.hwnd);
    focusWhileOpen = GetFocus();
    InjectKey(VK_RETURN);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(dialog.text, "About Lumaro...");
  EXPECT_EQ(dialog.style & ~WS_VISIBLE, 0x80C800C0u);
  EXPECT_EQ(dialog.dialogUnits.left, 18);
  EXPECT_EQ(dialog.dialogUnits.top, 18);
  EXPECT_EQ(dialog.dialogUnits.right, 18 + 203);
  EXPECT_EQ(dialog.dialogUnits.bottom, 18 + 194);
  ASSERT_GT(base.x, 0);
  ASSERT_GT(base.y, 0);
  auto px = [&](int du) { return static_cast<int>(std::lround(du * base.x / 4.0)); };
  auto py = [&](int du) { return static_cast<int>(std::lround(du * base.y / 8.0)); };
  EXPECT_EQ(dialog.clientRect.right - dialog.clientRect.left, px(203));
  EXPECT_EQ(dialog.clientRect.bottom - dialog.clientRect.top, py(194));

  struct Expected {
    const char* className;
    int16_t id;
    DWORD style;
    RECT du;
    const char* text;
  };
  const Expected expected[] = {
      {"BUTTON", 1, 0x50010000u, {72, 172, 140, 186}, "&OK"},
      {"STATIC", -1, 0x50000003u, {4, 4, 22, 24}, "ABOUT"},
      {"STATIC", -1, 0x50020001u, {56, 27, 144, 35}, "Version 1.0a"},
      {"STATIC", -1, 0x50020001u, {82, 9, 124, 17}, "Lumaro"},
      {"STATIC", -1, 0x50020001u, {70, 18, 135, 26}, "for Visual Basic 3.0"},
  };
  ASSERT_EQ(dialog.children.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const WindowView& c = dialog.children[i];
    SCOPED_TRACE(e.text);
    EXPECT_EQ(c.className, e.className);
    EXPECT_EQ(c.id, e.id);
    EXPECT_EQ(c.style, e.style);
    EXPECT_EQ(c.text, e.text);
    EXPECT_EQ(c.dialogUnits.left, e.du.left);
    EXPECT_EQ(c.dialogUnits.top, e.du.top);
    EXPECT_EQ(c.dialogUnits.right, e.du.right);
    EXPECT_EQ(c.dialogUnits.bottom, e.du.bottom);
    EXPECT_EQ(c.screenRect.left - dialog.clientRect.left, px(e.du.left));
    EXPECT_EQ(c.screenRect.top - dialog.clientRect.top, py(e.du.top));
    if (e.style != 0x50000003u) {  // an icon takes its own size
      EXPECT_EQ(c.screenRect.right - c.screenRect.left, px(e.du.right - e.du.left));
      EXPECT_EQ(c.screenRect.bottom - c.screenRect.top, py(e.du.bottom - e.du.top));
    }
  }
  // After the init message returned 1, the first tab stop has the focus.
  EXPECT_EQ(focusWhileOpen, dialog.children[0].hwnd);
  EXPECT_TRUE(dialog.children[0].focused);
}

TEST_F(DialogTest, EveryWayOfClosingTheAboutBoxEndsItWithOne) {
  struct Way {
    const char* what;
    std::function<void(const WindowView&)> act;
    WPARAM command;
  };
  const Way ways[] = {
      {"click on OK",
       [](const WindowView& d) {
         const RECT r = d.children[0].screenRect;
         InjectClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
       },
       1},
      {"Enter", [](const WindowView&) { InjectKey(VK_RETURN); }, 1},
      {"Esc", [](const WindowView&) { InjectKey(VK_ESCAPE); }, 2},
      {"Alt+F4", [](const WindowView&) { InjectKey(VK_F4, kAlt); }, 2},
      {"Close on the system menu", [](const WindowView& d) { SendMessage(d.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); }, 2},
      {"Alt+O", [](const WindowView&) { InjectKey('O', kAlt, 'o'); }, 1},
      {"O alone", [](const WindowView&) { InjectKey('O', 0, 'o'); }, 1},
      {"Space on the focused OK", [](const WindowView&) { InjectKey(VK_SPACE, 0, ' '); }, 1},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    Commands().clear();
    const LiveCounts before = Live();
    int16_t result = RunAbout([&] { way.act(TopDialog()); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Commands(), std::vector<WPARAM>{way.command});
    EXPECT_EQ(Live(), before) << "the dialog's windows and its icon are gone";
    EXPECT_TRUE(IsWindowEnabled(owner_));
  }
}

TEST_F(DialogTest, AClickThatLeavesTheButtonGivesNoCommand) {
  int16_t result = RunAbout([&] {
    const WindowView d = TopDialog();
    const RECT r = d.children[0].screenRect;
    HWND ok = d.children[0].hwnd;
    PostMessage(ok, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(2, 2));
    PostMessage(ok, WM_LBUTTONUP, 0, MAKELONG(r.right - r.left + 5, 2));  // released outside
    ScheduleAt(Now() + 10, [] {
      EXPECT_TRUE(Commands().empty());
      InjectKey(VK_RETURN);
    });
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Commands(), std::vector<WPARAM>{1});
}

TEST_F(DialogTest, AHeldButtonLooksPressedOnlyWhileThePointerIsOverIt) {
  Image up, held, away, back;
  int16_t result = RunAbout([&] {
    const WindowView d = TopDialog();
    const RECT r = d.children[0].screenRect;
    HWND ok = d.children[0].hwnd;
    RunPending();
    up = CaptureWindow(ok);
    InjectMouse(r.left + 5, r.top + 5, MouseAction::Down);
    RunPending();
    held = CaptureWindow(ok);
    InjectMouse(r.right + 30, r.top + 5, MouseAction::Move);  // the capture follows it out
    RunPending();
    away = CaptureWindow(ok);
    InjectMouse(r.left + 6, r.top + 6, MouseAction::Move);
    RunPending();
    back = CaptureWindow(ok);
    EXPECT_TRUE(Commands().empty()) << "no command while it is held";
    InjectMouse(r.left + 6, r.top + 6, MouseAction::Up);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Commands(), std::vector<WPARAM>{1});
  EXPECT_NE(held, up);
  EXPECT_EQ(away, up) << "out of the button it looks up again";
  EXPECT_EQ(back, held);
}

TEST_F(DialogTest, OtherCommandsLeaveTheBoxOpenAndTheOwnerDisabled) {
  int16_t result = RunAbout([&] {
    HWND d = TopDialog().hwnd;
    EXPECT_EQ(SendMessage(d, WM_COMMAND, 5, 0), 1);  // handled, but not an end
    EXPECT_TRUE(IsWindowVisible(d));
    EXPECT_FALSE(IsWindowEnabled(owner_));
    EXPECT_EQ(ModalDepth(), 1);
    InjectKey(VK_ESCAPE);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{5, 2}));
  EXPECT_EQ(ModalDepth(), 0);
}

TEST_F(DialogTest, TheIconShowsTheAboutPicture) {
  Image icon;
  RunAbout([&] {
    icon = CaptureWindow(TopDialog().children[1].hwnd);
    InjectKey(VK_RETURN);
  });
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  EXPECT_EQ(icon.At(0, 0), 0x000000u);    // black frame
  EXPECT_EQ(icon.At(5, 1), 0xFFFFFFu);    // white top edge
  EXPECT_EQ(icon.At(5, 30), 0x808080u);   // grey bottom edge
  EXPECT_EQ(icon.At(4, 4), 0xC0C0C0u);    // light grey face
}

TEST_F(DialogTest, QuitEndsTheDialogWithMinusOneAndReachesTheOuterLoop) {
  int16_t result = RunAbout([] { PostQuitMessage(3); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(RunPending(), RunResult::Quit);
}

TEST_F(DialogTest, DamagedTemplatesFailWithMinusOne) {
  std::span<const BYTE> real = internal::FindResourceData(resources_, 5, "ABOUT");
  ASSERT_FALSE(real.empty());
  const LiveCounts before = Live();
  // Every cut of the real template is refused before any window is made.
  for (size_t cut = 0; cut < real.size(); ++cut) {
    std::vector<BYTE> block = {'V', 'K', 'R', 'S', 1, 0, 1, 0, 5, 0, 0, 0, 3, 0};
    const uint32_t size = static_cast<uint32_t>(cut);
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<BYTE>(size >> (8 * i)));
    block.insert(block.end(), {'B', 'A', 'D'});
    block.insert(block.end(), real.begin(), real.begin() + static_cast<ptrdiff_t>(cut));
    std::string error;
    HINSTANCE bad = internal::RegisterResourceModule("BAD", block, &error);
    ASSERT_NE(bad, 0) << error;
    EXPECT_EQ(DialogBoxParam(bad, "BAD", owner_, aboutProc_, 0), -1) << "cut at " << cut;
    FreeLibrary(bad);
  }
  EXPECT_EQ(DialogBoxParam(resources_, "NOSUCH", owner_, aboutProc_, 0), -1);
  EXPECT_EQ(DialogBoxParam(resources_, "ABOUT", owner_, 0x7FFF0001, 0), -1) << "a procedure address that resolves to nothing";
  EXPECT_EQ(Live(), before);
  EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST(DialogTemplate, UnknownControlClassIsRefused) {
  // A dialog with its own font (style 0x40) and one control of class byte 0x83.
  std::vector<BYTE> t = {0xC0, 0, 0xC8, 0x80, 1,  // style, one control
                         0, 0, 0, 0, 10, 0, 10, 0,  // x, y, cx, cy
                         0, 0, 0,                   // no menu, the standard class, no caption
                         8, 0, 'F', 0,              // 8 points, face "F"
                         5, 0, 5, 0, 1, 0, 1, 0,    // control x, y, cx, cy
                         1, 0, 0, 0, 0, 0x50,       // id 1, style 0x50000000
                         0x83, 'x', 0, 0};          // class, text "x", no data
  internal::DialogTemplate parsed;
  std::string error;
  EXPECT_FALSE(internal::ParseDialogTemplate(t, &parsed, &error));
  EXPECT_NE(error.find("unknown class 131"), std::string::npos) << error;
  t[34] = 0x82;  // a static
  ASSERT_TRUE(internal::ParseDialogTemplate(t, &parsed, &error)) << error;
  EXPECT_EQ(parsed.points, 8);
  EXPECT_EQ(parsed.face, "F");
  ASSERT_EQ(parsed.items.size(), 1u);
  EXPECT_EQ(parsed.items[0].className, "STATIC");
  EXPECT_EQ(parsed.items[0].text, "x");
  EXPECT_EQ(parsed.items[0].style, 0x50000000u);
}

#ifdef VANTIK_HAVE_FIXTURE_MODULE

class FixtureDialogTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    SetModulePath({VANTIK_TEST_MODULE_DIR});
    module_ = LoadLibrary("FIXTURE");
    ASSERT_GE(module_, 32) << LastLoadError();
    auto stateFn = reinterpret_cast<FIXTURESTATE_FN>(ResolveProc(GetProcAddress(module_, "FIXTURESTATE")));
    ASSERT_NE(stateFn, nullptr);
    state_ = stateFn();
    state_->dialogMessageCount = 0;
    proc_ = GetProcAddress(module_, MAKEINTRESOURCE(3));
    ASSERT_NE(proc_, 0u);
  }
  int16_t Run(std::function<void()> whileOpen, LPARAM init = 0) {
    ScheduleAt(Now() + 10, std::move(whileOpen));
    return DialogBoxParam(module_, "choice", 0, proc_, init);
  }

 public:
  HWND Item(int i) { return TopDialog().children[static_cast<size_t>(i)].hwnd; }

 protected:
  HINSTANCE module_ = 0;
  FixtureState* state_ = nullptr;
  FARPROC proc_ = 0;
};

TEST_F(FixtureDialogTest, InitMessageCarriesTheFirstTabStopAndTheCallersValue) {
  HWND no = 0;
  EXPECT_EQ(Run(
                [&] {
                  no = Item(1);
                  InjectKey(VK_ESCAPE);
                },
                0x12345678),
            2);
  ASSERT_GE(state_->dialogMessageCount, 2);
  const FixtureDialogMessage& init = state_->dialogMessages[0];
  EXPECT_EQ(init.msg, WM_INITDIALOG);
  EXPECT_EQ(init.wp, no);
  EXPECT_EQ(init.lp, 0x12345678);
}

// Each row: what the person does once the dialog is open, and the result.
TEST_F(FixtureDialogTest, KeysPressTheRightButton) {
  struct Row {
    const char* what;
    std::function<void(FixtureDialogTest&)> act;
    int16_t result;
  };
  const Row rows[] = {
      // The focused push button (No, the first tab stop) takes Enter.
      {"Enter on No", [](FixtureDialogTest&) { InjectKey(VK_RETURN); }, 7},
      // Tab skips the static text; Enter then presses Yes.
      {"Tab, Enter", [](FixtureDialogTest&) { InjectKey(VK_TAB); InjectKey(VK_RETURN); }, 6},
      // With the focus on no button, Enter presses the default button.
      {"focus away, Enter", [](FixtureDialogTest& t) { SetFocus(t.Item(0)); InjectKey(VK_RETURN); }, 6},
      {"Alt+Y", [](FixtureDialogTest&) { InjectKey('Y', kAlt, 'y'); }, 6},
      {"N", [](FixtureDialogTest&) { InjectKey('N', 0, 'n'); }, 7},
      {"Esc", [](FixtureDialogTest&) { InjectKey(VK_ESCAPE); }, 2},
      // A static text's mnemonic hands the focus to the next tab stop (No).
      {"Alt+Q, Enter", [](FixtureDialogTest&) { InjectKey('Q', kAlt, 'q'); InjectKey(VK_RETURN); }, 7},
      {"three Tabs wrap to Cancel", [](FixtureDialogTest&) {
         InjectKey(VK_TAB); InjectKey(VK_TAB); InjectKey(VK_TAB); InjectKey(VK_TAB); InjectKey(VK_RETURN);
       }, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Run([&] { row.act(*this); }), row.result);
  }
}

#endif  // VANTIK_HAVE_FIXTURE_MODULE

class MessageBoxTest : public PlatformTest {};

TEST_F(MessageBoxTest, TheAnswerFunctionAnswersWithoutOpeningAnything) {
  std::string text, caption;
  UINT style = 0;
  SetMessageBoxAnswer([&](const std::string& t, const std::string& c, UINT s) -> int16_t {
    text = t;
    caption = c;
    style = s;
    return IDCANCEL;
  });
  EXPECT_EQ(MessageBox(0, "Cannot have more than one Lumaro", "Warning", MB_OK | MB_ICONEXCLAMATION), IDCANCEL);
  EXPECT_EQ(text, "Cannot have more than one Lumaro");
  EXPECT_EQ(caption, "Warning");
  EXPECT_EQ(style, 0x30);
  EXPECT_EQ(Live().windows, 0);
  SetMessageBoxAnswer(nullptr);
}

TEST_F(MessageBoxTest, ShowsTextAndButtonsAndAnswersByKey) {
  struct Row {
    UINT style;
    uint16_t key;
    int16_t result;
    std::vector<std::string> buttons;
  };
  const Row rows[] = {
      {MB_OK, VK_RETURN, IDOK, {"OK"}},
      {MB_OK, VK_ESCAPE, IDOK, {"OK"}},  // with only OK, Esc answers OK
      {MB_OKCANCEL, VK_RETURN, IDOK, {"OK", "Cancel"}},
      {MB_OKCANCEL, VK_ESCAPE, IDCANCEL, {"OK", "Cancel"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.style * 100 + row.key);
    WindowView box;
    ScheduleAt(Now() + 10, [&] {
      box = TopDialog();
      InjectKey(row.key);
    });
    EXPECT_EQ(MessageBox(0, "Say & mean it", "Question", row.style), row.result);
    EXPECT_EQ(box.text, "Question");
    ASSERT_EQ(box.children.size(), 1 + row.buttons.size());
    EXPECT_EQ(box.children[0].text, "Say && mean it");
    for (size_t i = 0; i < row.buttons.size(); ++i) EXPECT_EQ(box.children[1 + i].text, row.buttons[i]);
    EXPECT_EQ(Live().windows, 0);
  }
}

}  // namespace
}  // namespace vk::platform::testing
