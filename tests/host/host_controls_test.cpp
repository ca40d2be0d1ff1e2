// host_controls_test.cpp: the host's own control classes as the form file
// meets them: each class's rows read from its block and shown through the
// API, a value the host cannot read drawn with its default (the line kept),
// lines the host has no row for kept without a word, a change saved as one
// line, and containers placing their children in their own scale.
#include <gtest/gtest.h>

#include "host_test_util.h"
#include "text_lines.h"

namespace {

using namespace vk::host;

class HostControlsTest : public HostTest {};

const std::initializer_list<const char*> kPanel = {
    "VERSION 2.00",
    "Begin Form frmPanel",
    "   Caption         =   \"Panel\"",
    "   ScaleMode       =   3  'Pixel",
    "   Begin PictureBox picPixels",
    "      BorderStyle     =   0  'None",
    "      Height          =   60",
    "      Left            =   10",
    "      ScaleMode       =   0  'User",
    "      ScaleHeight     =   100",
    "      ScaleLeft       =   -50",
    "      ScaleWidth      =   200",
    "      Top             =   20",
    "      Width           =   80",
    "      Begin CommandButton cmdGo",
    "         Caption         =   \"&Go\"",
    "         Default         =   -1  'True",
    "         Height          =   50",
    "         Left            =   0",
    "         Picture         =   PANEL.FRX:0000",
    "         TabIndex        =   3",
    "         Top             =   10",
    "         Width           =   100",
    "      End",
    "   End",
    "   Begin Label lblNote",
    "      BackStyle       =   7",
    "      Caption         =   \"Note\"",
    "      FontSize        =   9.75",
    "      Height          =   17",
    "      Left            =   100",
    "      Top             =   4",
    "      Width           =   60",
    "   End",
    "End",
};

TEST_F(HostControlsTest, RowsAreReadShownAndSavedBackLineByLine) {
  const std::string text = Lines(kPanel);
  LoadResult r = LoadFormText(text, "panel.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  const std::vector<HCTL> controls = Controls(r.form);
  ASSERT_EQ(controls.size(), 3u);
  const HCTL go = controls[1], note = controls[2];
  EXPECT_EQ(ClassOf(go), FindClass("CommandButton"));
  EXPECT_EQ(GetProperty(go, "Caption"), "&Go");
  EXPECT_EQ(GetProperty(go, "Default"), "True");
  EXPECT_EQ(GetProperty(go, "TabIndex"), "3");
  EXPECT_EQ(GetProperty(go, "FontBold"), "True") << "a row the block leaves out has its default";
  EXPECT_EQ(GetProperty(note, "FontSize"), "9.75");
  EXPECT_EQ(GetProperty(note, "BackColor"), "&H8000000F&");
  // The one warning: a value the row cannot read. Picture has no row, and
  // its line is kept without a word.
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].rfind("panel.frm:27:27: lblNote.BackStyle: \"7\" is no value of BackStyle", 0), 0u)
      << r.warnings[0];
  EXPECT_EQ(GetProperty(note, "BackStyle"), "1");
  EXPECT_EQ(FormText(r.form), text);

  ASSERT_TRUE(SetProperty(go, "Default", "False"));
  ASSERT_TRUE(SetProperty(note, "Alignment", "2"));
  std::vector<std::string> expected(kPanel.begin(), kPanel.end());
  expected[16] = "         Default         =   0   'False";
  expected.insert(expected.begin() + 26, "      Alignment       =   2  'Center");
  std::string want;
  for (const std::string& line : expected) want += line + "\r\n";
  EXPECT_EQ(FormText(r.form), want);
  Status bad = SetProperty(go, "TabIndex", "many");
  EXPECT_FALSE(bad);
  EXPECT_NE(bad.message.find("\"many\" is no value of TabIndex"), std::string::npos) << bad.message;
}

TEST_F(HostControlsTest, ContainersPlaceTheirChildrenInTheirOwnScale) {
  LoadResult r = LoadFormText(Lines(kPanel), "panel.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  const std::vector<HCTL> controls = Controls(r.form);
  // The form's scale is pixels: the picture box is at 10, 20, 80 x 60.
  EXPECT_EQ(PlaceInForm(FormWindow(r.form), ControlWindow(controls[0])), std::pair(10, 20));
  RECT box;
  GetWindowRect(ControlWindow(controls[0]), &box);
  EXPECT_EQ(box.right - box.left, 80);
  // Its user scale: 200 units across 80 pixels from -50, 100 down 60.
  RECT go;
  GetWindowRect(ControlWindow(controls[1]), &go);
  EXPECT_EQ(go.left - box.left, 20);  // (0 - -50) / 2.5
  EXPECT_EQ(go.top - box.top, 6);     // 10 / (100 / 60)
  EXPECT_EQ(go.right - go.left, 40);
  EXPECT_EQ(go.bottom - go.top, 30);
  // A move goes through the same scale.
  ASSERT_TRUE(SetProperty(controls[1], "Left", "50"));
  GetWindowRect(ControlWindow(controls[1]), &go);
  EXPECT_EQ(go.left - box.left, 40);
}

}  // namespace
