// threed_controls_test.cpp: the common 3-D controls as a person uses them:
// a click checks an option button and clears the others of its container
// only, toggles a check box, and puts a ribbon button of a group down with
// the others of its group up; the form file keeps what it said.
#include <gtest/gtest.h>

#include "host_test_util.h"
#include "text_lines.h"

namespace {

using namespace vk::host;

class ThreeDControlsTest : public HostTest {
 protected:
  // Down and up again over the control's top left: one click.
  static void Click(HWND hwnd) {
    SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(3, 3));
    SendMessage(hwnd, WM_LBUTTONUP, 0, MAKELONG(3, 3));
    (void)vk::platform::RunPending();
  }
  // Whether the control shows itself checked (or down): a dark pixel in
  // the middle of an option button's circle or a check box's square, the
  // shadow at the top left of a ribbon button's face.
  static bool Marked(HWND hwnd, int x, int y) {
    (void)vk::platform::RunPending();
    const vk::platform::Image shot = vk::platform::CaptureWindow(hwnd);
    return (shot.At(x, y) & 0xFFFFFF) != 0xFFFFFF && (shot.At(x, y) & 0xFFFFFF) != 0xC0C0C0;
  }
};

const std::initializer_list<const char*> kChoices = {
    "VERSION 2.00",
    "Begin Form frmChoices",
    "   ScaleMode       =   3  'Pixel",
    "   Begin SSFrame fraOne",
    "      Height          =   100",
    "      Left            =   0",
    "      Top             =   0",
    "      Width           =   200",
    "      Begin SSOption optA",
    "         Height          =   300",
    "         Left            =   150",
    "         Top             =   300",
    "         Value           =   -1  'True",
    "         Width           =   1200",
    "      End",
    "      Begin SSOption optB",
    "         Height          =   300",
    "         Left            =   150",
    "         Top             =   750",
    "         Width           =   1200",
    "      End",
    "   End",
    "   Begin SSOption optOutside",
    "      Height          =   20",
    "      Left            =   10",
    "      Top             =   120",
    "      Value           =   -1  'True",
    "      Width           =   80",
    "   End",
    "   Begin SSCheck chkFlash",
    "      Height          =   20",
    "      Left            =   10",
    "      Top             =   150",
    "      Width           =   80",
    "   End",
    "   Begin SSRibbon rbnA",
    "      Height          =   30",
    "      Left            =   100",
    "      Top             =   120",
    "      Value           =   -1  'True",
    "      Width           =   30",
    "   End",
    "   Begin SSRibbon rbnB",
    "      Height          =   30",
    "      Left            =   140",
    "      Top             =   120",
    "      Width           =   30",
    "   End",
    "End",
};

// The frame holds its children in twips (it has no scale of its own), the
// form in pixels.
TEST_F(ThreeDControlsTest, ClicksCheckTheirOwnGroupAndLeaveTheFileAlone) {
  const std::string text = Lines(kChoices);
  LoadResult r = LoadFormText(text, "choices.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  ASSERT_TRUE(r.warnings.empty()) << r.warnings[0];
  const std::vector<HCTL> c = Controls(r.form);
  ASSERT_EQ(c.size(), 7u);
  const HWND frame = ControlWindow(c[0]), a = ControlWindow(c[1]), b = ControlWindow(c[2]),
             outside = ControlWindow(c[3]), check = ControlWindow(c[4]), ribbonA = ControlWindow(c[5]),
             ribbonB = ControlWindow(c[6]);
  (void)frame;
  // The middle of the 13-pixel circle or square, 3 pixels down a 20-pixel box.
  auto on = [&](HWND hwnd) { return Marked(hwnd, 6, 10); };
  auto down = [&](HWND hwnd) { return Marked(hwnd, 1, 1) && !Marked(hwnd, 28, 28); };
  EXPECT_TRUE(on(a));
  EXPECT_FALSE(on(b));
  EXPECT_TRUE(on(outside));
  EXPECT_FALSE(on(check));
  EXPECT_TRUE(down(ribbonA));
  EXPECT_FALSE(down(ribbonB));

  Click(b);
  EXPECT_FALSE(on(a)) << "the option button beside it in the frame is cleared";
  EXPECT_TRUE(on(b));
  EXPECT_TRUE(on(outside)) << "an option button of another container is not";
  Click(check);
  EXPECT_TRUE(on(check));
  Click(check);
  EXPECT_FALSE(on(check));
  Click(ribbonB);
  EXPECT_TRUE(down(ribbonB));
  EXPECT_FALSE(down(ribbonA)) << "one ribbon button of a group is down at a time";
  Click(ribbonB);
  EXPECT_FALSE(down(ribbonB)) << "GroupAllowAllUp: the one down comes up";

  // Run-time state is the window's: the rows and the file are as they were.
  EXPECT_EQ(GetProperty(c[1], "Value"), "True");
  EXPECT_EQ(GetProperty(c[2], "Value"), "False");
  EXPECT_EQ(FormText(r.form), text);
  // A change of the row reaches the window.
  ASSERT_TRUE(SetProperty(c[4], "Value", "True"));
  EXPECT_TRUE(on(check));
}

TEST_F(ThreeDControlsTest, PanelRowsReadWithTheirValueTexts) {
  LoadResult r = LoadFormText(Lines({"VERSION 2.00", "Begin Form f", "   Begin SSPanel pnl", "      BevelOuter      =   1  'Inset",
                                     "      FloodType       =   9", "   End", "End"}),
                              "panel.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  const HCTL pnl = Controls(r.form).at(0);
  EXPECT_EQ(GetProperty(pnl, "BevelOuter"), "1");
  EXPECT_EQ(GetProperty(pnl, "BevelWidth"), "1");
  EXPECT_EQ(GetProperty(pnl, "Alignment"), "7");
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("\"9\" is no value of FloodType"), std::string::npos) << r.warnings[0];
  EXPECT_FALSE(SetProperty(pnl, "BevelInner", "3"));
  EXPECT_TRUE(SetProperty(pnl, "BevelInner", "2"));
}

}  // namespace
