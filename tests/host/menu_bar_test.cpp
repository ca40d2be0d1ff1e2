// menu_bar_test.cpp: a form's Menu blocks as its menu bar: items left out
// when not Visible, pop-up menus opened by Alt and a mnemonic letter or a
// click on the bar, moved through with the arrow keys into a sub-menu,
// closed by Escape one at a time; choosing an item closes every menu and
// leaves the form as it was, and the file keeps every Menu line.
#include <gtest/gtest.h>

#include "host_test_util.h"
#include "text_lines.h"

namespace {

using namespace vk::host;
namespace vp = vk::platform;

const std::initializer_list<const char*> kMenus = {
    "VERSION 2.00",
    "Begin Form frmMenus",
    "   Caption         =   \"Menus\"",
    "   ClientHeight    =   1500",
    "   ClientWidth     =   3000",
    "   Begin Menu mnuFile",
    "      Caption         =   \"&File\"",
    "      Begin Menu mnuOpen",
    "         Caption         =   \"&Open...\"",
    "         Shortcut        =   ^O",
    "      End",
    "      Begin Menu mnuRecent",
    "         Caption         =   \"&Recent\"",
    "         Begin Menu mnuOne",
    "            Caption         =   \"&1 shop.frm\"",
    "         End",
    "      End",
    "      Begin Menu mnuBar",
    "         Caption         =   \"-\"",
    "      End",
    "      Begin Menu mnuSecret",
    "         Caption         =   \"Secret\"",
    "         Visible         =   0   'False",
    "      End",
    "      Begin Menu mnuExit",
    "         Caption         =   \"E&xit\"",
    "      End",
    "   End",
    "   Begin Menu mnuView",
    "      Caption         =   \"&View\"",
    "      Begin Menu mnuGrid",
    "         Caption         =   \"&Grid\"",
    "         Checked         =   -1  'True",
    "      End",
    "   End",
    "   Begin Menu mnuHelp",
    "      Caption         =   \"&Help\"",
    "      Enabled         =   0   'False",
    "   End",
    "End",
};

class MenuBarTest : public HostTest {
 protected:
  // The open pop-up menus, bottom to top, by their place on the screen.
  static std::vector<RECT> Popups() {
    (void)vp::RunPending();
    std::vector<RECT> out;
    for (const vp::WindowView& w : vp::DescribeScreen())
      if (w.className == "#MENU") out.push_back(w.screenRect);
    return out;
  }
  static void Key(uint16_t vk, uint8_t mods = 0, char ch = 0) {
    vp::InjectKey(vk, mods, ch);
    (void)vp::RunPending();
  }
};

TEST_F(MenuBarTest, KeysAndClicksOpenAndCloseTheMenus) {
  const std::string text = Lines(kMenus);
  LoadResult r = LoadFormText(text, "menus.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  EXPECT_TRUE(r.warnings.empty()) << r.warnings[0];
  const HWND form = FormWindow(r.form);
  ASSERT_NE(GetMenu(form), 0);
  // The bar lies between the caption and the client area, which keeps the
  // file's client size.
  RECT client, frame;
  GetClientRect(form, &client);
  GetWindowRect(form, &frame);
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 100);
  const vp::Image screen = vp::CaptureScreen();
  const int barY = frame.top + 4 + 18 + 9;  // the frame, the caption, the middle of the bar
  EXPECT_EQ(screen.At(frame.right - 20, barY), 0xFFFFFFu) << "the bar is white";

  SetFocus(form);
  Key('F', vp::kAlt, 'f');
  ASSERT_EQ(Popups().size(), 1u) << "Alt+F opens the File menu";
  const RECT file = Popups()[0];
  EXPECT_EQ(file.top, frame.top + 4 + 18 + 19) << "below the bar";
  Key(VK_DOWN);
  Key(VK_RIGHT);
  EXPECT_EQ(Popups().size(), 2u) << "Right on Recent opens its sub-menu";
  EXPECT_GT(Popups()[1].left, file.left);
  Key(VK_ESCAPE);
  EXPECT_EQ(Popups().size(), 1u) << "Escape closes the sub-menu only";
  Key(VK_RIGHT);
  ASSERT_EQ(Popups().size(), 2u);
  Key(VK_ESCAPE);
  Key(VK_ESCAPE);
  EXPECT_TRUE(Popups().empty());
  EXPECT_EQ(GetFocus(), form) << "the focus comes back";

  // View's menu, of one item, opens below View on the bar.
  Key('V', vp::kAlt, 'v');
  ASSERT_EQ(Popups().size(), 1u);
  const int viewX = Popups()[0].left + 5;
  const int item = Popups()[0].bottom - Popups()[0].top - 2;
  // Open..., Recent, a separator and Exit: Secret is not Visible.
  EXPECT_EQ(file.bottom - file.top, 2 + 3 * item + 8);
  Key(VK_ESCAPE);
  EXPECT_TRUE(Popups().empty());
  // A click on View on the bar, then on Grid: chosen, every menu closes.
  vp::InjectMouse(viewX, barY, vp::MouseAction::Down);
  vp::InjectMouse(viewX, barY, vp::MouseAction::Up);
  ASSERT_EQ(Popups().size(), 1u);
  const RECT view = Popups()[0];
  vp::InjectMouse(view.left + 20, view.top + 8, vp::MouseAction::Down);
  vp::InjectMouse(view.left + 20, view.top + 8, vp::MouseAction::Up);
  EXPECT_TRUE(Popups().empty());
  // Help is greyed: its letter opens no menu.
  Key('H', vp::kAlt, 'h');
  EXPECT_TRUE(Popups().empty());
  Key(VK_ESCAPE);
  // A click away from every menu closes them.
  Key('F', vp::kAlt, 'f');
  ASSERT_EQ(Popups().size(), 1u);
  vp::InjectMouse(frame.left + 150, frame.bottom - 10, vp::MouseAction::Down);
  vp::InjectMouse(frame.left + 150, frame.bottom - 10, vp::MouseAction::Up);
  EXPECT_TRUE(Popups().empty());

  EXPECT_EQ(FormText(r.form), text);
}

// WindowState 2: the form fills the screen, whatever its file's size.
TEST_F(MenuBarTest, AMaximizedFormFillsTheScreen) {
  vp::SetScreenSize(800, 600);
  LoadResult r = LoadFormText(Lines({"VERSION 2.00", "Begin Form frmBig", "   ClientHeight    =   1500",
                                     "   ClientWidth     =   3000", "   WindowState     =   2  'Maximized", "End"}),
                              "big.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  RECT frame;
  GetWindowRect(FormWindow(r.form), &frame);
  EXPECT_EQ(frame.left, 0);
  EXPECT_EQ(frame.top, 0);
  EXPECT_EQ(frame.right, 800);
  EXPECT_EQ(frame.bottom, 600);
}

}  // namespace
