// Tests of the host with the real VANTIK module: a Lumaro saved with the
// form and loaded again keeps Caption, Flash, Length and LedType, and the
// control applies them all from the one notification of the load; and forms
// shaped as the host and its users write them (signs inside containers, an
// MDI form, a control array of signs), read and saved back byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_util.h"
#include "text_lines.h"

namespace {

using namespace vk::host;

class VantikFormTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Status loaded = LoadControlModule("VANTIK");
    ASSERT_TRUE(loaded) << loaded.message;
  }
  // The form's first sign, among the host's own controls around it.
  static HCTL SignOf(FormId form) {
    for (HCTL c : Controls(form))
      if (ClassOf(c) == FindClass("Lumaro")) return c;
    return 0;
  }
};

TEST_F(VantikFormTest, RegistersLumaro) {
  const ControlClass* cls = FindClass("Lumaro");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->defaultName, "Lumaro");
  ASSERT_EQ(cls->properties.size(), 14u);
  EXPECT_EQ(cls->properties[3].name, "About");
  EXPECT_EQ(cls->properties[13].valueTexts.size(), 4u);
}

TEST_F(VantikFormTest, SavedLumaroLoadsWithEveryValueApplied) {
  HCTL a = AddControl(form, "Lumaro");
  ASSERT_NE(a, 0u);
  EXPECT_EQ(GetProperty(a, "Length"), "30");  // written by the control at its creation
  const int scrollOnly = vk::platform::Live().timers;
  for (auto [name, text] : {std::pair{"Caption", "Hello, world"}, {"Flash", "True"}, {"Length", "45"},
                            {"LedType", "3"}}) {
    Status s = SetProperty(a, name, text);
    ASSERT_TRUE(s) << s.message;
  }
  EXPECT_EQ(vk::platform::Live().timers, scrollOnly + 1);  // the flash timer runs
  std::string saved = *FormText(form);
  EXPECT_NE(saved.find("   Begin Lumaro Lumaro1\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("      Caption         =   \"Hello, world\"\r\n"), std::string::npos);
  EXPECT_NE(saved.find("      Flash           =   -1  'True\r\n"), std::string::npos);
  EXPECT_NE(saved.find("      LedType         =   3  'Normal\r\n"), std::string::npos);
  EXPECT_NE(saved.find("      Length          =   45\r\n"), std::string::npos);
  EXPECT_EQ(saved.find("About"), std::string::npos);  // never saved
  CloseForm(form);
  EXPECT_EQ(vk::platform::Live().timers, 0);

  LoadResult r = LoadFormText(saved, "form1.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  ASSERT_EQ(Controls(r.form).size(), 1u);
  HCTL b = Controls(r.form)[0];
  EXPECT_EQ(GetProperty(b, "Caption"), "Hello, world");
  EXPECT_EQ(GetProperty(b, "Flash"), "True");
  EXPECT_EQ(GetProperty(b, "Length"), "45");  // the file's, not the 30 of creation
  EXPECT_EQ(GetProperty(b, "LedType"), "3");
  EXPECT_EQ(vk::platform::Live().timers, scrollOnly + 1);  // flashing again
  EXPECT_EQ(FormText(r.form), saved);
}

// A program that shows one class picks its control by ClassOf, wherever it
// stands among the others on the form.
TEST_F(VantikFormTest, ClassOfTellsEachControlsClass) {
  LoadResult r = LoadFormText("VERSION 2.00\r\nBegin Form F\r\n   Begin Fixo Fixo1\r\n   End\r\n"
                              "   Begin Lumaro Sign\r\n   End\r\n   Begin Fixo Fixo2\r\n   End\r\nEnd\r\n",
                              "mixed.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  const std::vector<HCTL> controls = Controls(r.form);
  ASSERT_EQ(controls.size(), 3u);
  const ControlClass* fixo = FindClass("Fixo");
  const ControlClass* lumaro = FindClass("Lumaro");
  EXPECT_EQ(ClassOf(controls[0]), fixo);
  EXPECT_EQ(ClassOf(controls[1]), lumaro);
  EXPECT_EQ(ClassOf(controls[2]), fixo);
  EXPECT_EQ(GetProperty(controls[1], "Name"), "Sign");
  RemoveControl(controls[1]);
  EXPECT_EQ(ClassOf(controls[1]), nullptr);  // no longer a control
  EXPECT_EQ(ClassOf(0), nullptr);
}

// A form as the host writes it for a small program: the form's own
// properties, a sign in a frame in a picture box (neither registered here),
// a button, a menu, and the code after the form. Begin lines end in a blank
// and enumerated values carry their text, as the host writes them.
const std::initializer_list<const char*> kShop = {
    "VERSION 2.00",
    "Begin Form frmShop ",
    "   BackColor       =   &H00C0C0C0&",
    "   Caption         =   \"Corner Shop\"",
    "   ClientHeight    =   3930",
    "   ClientLeft      =   1095",
    "   ClientTop       =   1485",
    "   ClientWidth     =   6195",
    "   Height          =   4335",
    "   Left            =   1035",
    "   LinkTopic       =   \"Form1\"",
    "   ScaleHeight     =   3930",
    "   ScaleWidth      =   6195",
    "   Top             =   1140",
    "   Width           =   6315",
    "   Begin PictureBox picBoard ",
    "      Height          =   2655",
    "      Left            =   240",
    "      ScaleHeight     =   2625",
    "      ScaleWidth      =   5625",
    "      TabIndex        =   0",
    "      Top             =   360",
    "      Width           =   5655",
    "      Begin Frame fraSign ",
    "         Caption         =   \"Today\"",
    "         Height          =   1455",
    "         Left            =   120",
    "         TabIndex        =   1",
    "         Top             =   240",
    "         Width           =   5295",
    "         Begin Lumaro Lumaro1 ",
    "            Caption         =   \"Fresh bread\"",
    "            Flash           =   -1  'True",
    "            Height          =   615",
    "            Left            =   150",
    "            LedType         =   3  'Normal",
    "            Length          =   40",
    "            Top             =   300",
    "            Width           =   4200",
    "         End",
    "      End",
    "   End",
    "   Begin CommandButton cmdQuit ",
    "      Caption         =   \"&Quit\"",
    "      Height          =   495",
    "      Left            =   4680",
    "      TabIndex        =   2",
    "      Top             =   3240",
    "      Width           =   1215",
    "   End",
    "   Begin Menu mnuFile ",
    "      Caption         =   \"&File\"",
    "      Begin Menu mnuExit ",
    "         Caption         =   \"E&xit\"",
    "      End",
    "   End",
    "End",
    "Sub cmdQuit_Click ()",
    "    Unload frmShop",
    "End Sub",
};

TEST_F(VantikFormTest, SignInsideContainersRunsAndSavesBackByteForByte) {
  for (const char* eol : {"\r\n", "\n", "\r\r\n"}) {
    const std::string text = Lines(kShop, eol);
    LoadResult r = LoadFormText(text, "shop.frm");
    ASSERT_TRUE(r.status) << r.status.message;
    // The picture box, the frame, the sign and the button are controls;
    // the menu is kept as data.
    ASSERT_EQ(Controls(r.form).size(), 4u);
    HCTL sign = SignOf(r.form);
    ASSERT_NE(sign, 0u);
    EXPECT_EQ(Controls(r.form)[2], sign);
    EXPECT_EQ(ClassOf(Controls(r.form)[0]), FindClass("PictureBox"));
    EXPECT_EQ(EnclosingBlocks(sign), (std::vector<std::string>{"picBoard", "fraSign"}));
    // Its own Left and Top plus the frame's and the picture box's, and the
    // picture box's border, around its client area.
    EXPECT_EQ(PlaceInForm(FormWindow(r.form), ControlWindow(sign)),
              std::pair(150 / 15 + 120 / 15 + 1 + 240 / 15, 300 / 15 + 240 / 15 + 1 + 360 / 15));
    EXPECT_EQ(GetProperty(sign, "Flash"), "True");
    EXPECT_EQ(GetProperty(sign, "LedType"), "3");
    EXPECT_EQ(GetProperty(sign, "Length"), "40");
    EXPECT_EQ(GetFormProperty(r.form, "Caption"), "Corner Shop");
    // Its menus are the form's menu bar: no class is unknown.
    EXPECT_TRUE(r.warnings.empty()) << r.warnings[0];
    vk::platform::RunUntil(vk::platform::Now() + 1000);  // the sign runs
    EXPECT_EQ(FormText(r.form), text);
    CloseForm(r.form);
  }
}

// One change in the form is one line of the saved file: a value in place,
// with the comment the host writes for it; a value the block did not have,
// inserted in name order.
TEST_F(VantikFormTest, OneChangeIsOneLine) {
  const std::string text = Lines(kShop);
  const struct Case {
    const char* property;
    const char* value;
    int line;             // 1-based line of the saved file that differs
    bool inserted;        // a new line there (else the line replaced)
    const char* written;  // the saved line
  } cases[] = {
      {"Caption", "Closed", 32, false, "            Caption         =   \"Closed\""},
      {"Flash", "0", 33, false, "            Flash           =   0   'False"},
      {"LedType", "1", 36, false, "            LedType         =   1  'Mono"},
      {"Length", "&H2D", 37, false, "            Length          =   45"},
      {"Left", "90", 35, false, "            Left            =   90"},
      {"Enabled", "False", 33, true, "            Enabled         =   0   'False"},
      {"Visible", "0", 39, true, "            Visible         =   0   'False"},
      {"Index", "3", 35, true, "            Index           =   3"},
  };
  for (const Case& c : cases) {
    LoadResult r = LoadFormText(text, "shop.frm");
    ASSERT_TRUE(r.status) << r.status.message;
    Status set = SetProperty(SignOf(r.form), c.property, c.value);
    ASSERT_TRUE(set) << set.message;
    std::vector<std::string> expected(kShop.begin(), kShop.end());
    if (c.inserted)
      expected.insert(expected.begin() + (c.line - 1), c.written);
    else
      expected[static_cast<size_t>(c.line - 1)] = c.written;
    std::string want;
    for (const std::string& line : expected) want += line + "\r\n";
    EXPECT_EQ(FormText(r.form), want) << c.property << " = " << c.value;
    CloseForm(r.form);
  }
}

// An MDI parent form loads as a form, its caption and size as it says, with
// a sign in its status bar (a picture box aligned to the bottom).
TEST_F(VantikFormTest, MdiFormLoadsAsAForm) {
  const std::string text = Lines({
      "VERSION 2.00",
      "Begin MDIForm mdiMain ",
      "   Caption         =   \"Stock Control\"",
      "   ClientHeight    =   4710",
      "   Height          =   5400",
      "   Left            =   960",
      "   LinkTopic       =   \"MDIForm1\"",
      "   Top             =   1035",
      "   Width           =   7650",
      "   Begin PictureBox picStatus ",
      "      Align           =   2  'Align Bottom",
      "      Height          =   495",
      "      Left            =   0",
      "      Top             =   4215",
      "      Width           =   7530",
      "      Begin Lumaro ledStatus ",
      "         Height          =   375",
      "         Left            =   60",
      "         Top             =   60",
      "         Width           =   4200",
      "      End",
      "   End",
      "End",
  });
  LoadResult r = LoadFormText(text, "main.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  EXPECT_EQ(GetFormProperty(r.form, "Caption"), "Stock Control");
  RECT frame;
  GetWindowRect(FormWindow(r.form), &frame);
  EXPECT_EQ(frame.right - frame.left, 7650 / 15);
  EXPECT_EQ(frame.bottom - frame.top, 5400 / 15);
  ASSERT_EQ(Controls(r.form).size(), 2u);
  // Inside the picture box's border.
  EXPECT_EQ(PlaceInForm(FormWindow(r.form), ControlWindow(SignOf(r.form))), std::pair(1 + 4, 4215 / 15 + 1 + 60 / 15));
  EXPECT_EQ(FormText(r.form), text);
}

// A control array of two signs: both made, in file order, each with its
// Index and its own place, each with its scroll timer; the one shared sign
// state drives both.
TEST_F(VantikFormTest, ControlArrayOfTwoSigns) {
  const std::string text = Lines({
      "VERSION 2.00",
      "Begin Form frmBoard ",
      "   Caption         =   \"Departures\"",
      "   Begin Lumaro ledRow ",
      "      Caption         =   \"Platform 2\"",
      "      Height          =   375",
      "      Index           =   1",
      "      Left            =   120",
      "      Top             =   600",
      "      Width           =   4200",
      "   End",
      "   Begin Lumaro ledRow ",
      "      Height          =   375",
      "      Index           =   0",
      "      Left            =   120",
      "      Top             =   120",
      "      Width           =   4200",
      "   End",
      "End",
  });
  const int timersBefore = vk::platform::Live().timers;
  LoadResult r = LoadFormText(text, "board.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  const std::vector<HCTL> signs = Controls(r.form);
  ASSERT_EQ(signs.size(), 2u);
  EXPECT_EQ(ControlIndex(signs[0]), 1);
  EXPECT_EQ(ControlIndex(signs[1]), 0);
  EXPECT_EQ(PlaceInForm(FormWindow(r.form), ControlWindow(signs[0])), std::pair(8, 40));
  EXPECT_EQ(PlaceInForm(FormWindow(r.form), ControlWindow(signs[1])), std::pair(8, 8));
  EXPECT_EQ(vk::platform::Live().timers, timersBefore + 2);
  // Both scroll: each window's timer steps the shared message and paints.
  auto bothMove = [&](const std::vector<HCTL>& live) {
    std::vector<vk::platform::Image> before;
    for (HCTL sign : live) before.push_back(vk::platform::CaptureWindow(ControlWindow(sign)));
    vk::platform::RunUntil(vk::platform::Now() + 1000);
    for (size_t i = 0; i < live.size(); ++i)
      EXPECT_NE(vk::platform::CaptureWindow(ControlWindow(live[i])), before[i]) << "sign " << i << " stands still";
  };
  vk::platform::RunUntil(vk::platform::Now() + 1000);
  bothMove(signs);
  EXPECT_EQ(FormText(r.form), text);
  CloseForm(r.form);
  EXPECT_EQ(vk::platform::Live().timers, timersBefore);

  // Either may go first: the other goes on scrolling.
  for (size_t gone : {0u, 1u}) {
    LoadResult again = LoadFormText(text, "board.frm");
    ASSERT_TRUE(again.status) << again.status.message;
    const std::vector<HCTL> two = Controls(again.form);
    RemoveControl(two[gone]);
    bothMove({two[1 - gone]});
    CloseForm(again.form);
    EXPECT_EQ(vk::platform::Live().timers, timersBefore);
  }
}

// The host's spellings of values, each read as the host reads it and saved
// back as it was written.
TEST_F(VantikFormTest, ValueSpellings) {
  const struct Case {
    const char* line;
    const char* property;
    const char* value;  // as GetProperty gives it back
  } cases[] = {
      {"Flash = True", "Flash", "True"},
      {"flash = true", "Flash", "True"},          // names and words in any case
      {"Flash = -1  'True", "Flash", "True"},
      {"Flash = 1", "Flash", "True"},             // any number but 0 is True
      {"Flash = 7", "Flash", "True"},
      {"Flash = &HFFFF", "Flash", "True"},
      {"Flash = 0   'False", "Flash", "False"},
      {"Flash = False ' off for now", "Flash", "False"},
      {"\tFlash\t=\t-1", "Flash", "True"},        // tabs
      {"Length = &H1E", "Length", "30"},          // hexadecimal
      {"Length = &H2D&", "Length", "45"},
      {"Length = 0045", "Length", "45"},           // leading zeros are decimal
      {"LedType = 3  'Normal", "LedType", "3"},
      {"LedType = 2  ' 2 - Small", "LedType", "2"},
      {"LEDTYPE = &H0", "LedType", "0"},
      {"Enabled = 0", "Enabled", "False"},
      {"About = 0", "About", "0"},                // a pop-up's line, kept though it is never saved
      {"Caption = \"It's \"\"on\"\"\" ' quoted", "Caption", "It's \"on\""},
  };
  for (const Case& c : cases) {
    const std::string text = "VERSION 2.00\r\nBEGIN Form F\r\n   begin lumaro L1 ' the sign\r\n      " +
                             std::string(c.line) + "\r\n\r\n   END\r\nEnd\r\n";
    LoadResult r = LoadFormText(text, "spell.frm");
    ASSERT_TRUE(r.status) << c.line << ": " << r.status.message;
    ASSERT_EQ(Controls(r.form).size(), 1u) << c.line;
    EXPECT_EQ(GetProperty(Controls(r.form)[0], c.property), c.value) << c.line;
    EXPECT_EQ(FormText(r.form), text) << c.line;
    CloseForm(r.form);
  }
}

// Length is the sign's width in LED columns, and the sign can show 0 to
// 1999: every value from outside is checked against that, set or only
// checked, and a form file holding another number loads with it limited
// and a warning that names the line and the value used.
TEST_F(VantikFormTest, LengthOutsideWhatTheSignShowsIsRefusedOrLimited) {
  HCTL sign = AddControl(form, "Lumaro");
  ASSERT_NE(sign, 0u);
  for (const char* bad : {"2000", "5000", "-5", "-1", "&H7D0", "32767"}) {
    Status set = SetProperty(sign, "Length", bad);
    EXPECT_FALSE(set) << bad;
    EXPECT_NE(set.message.find("use a whole number from 0 to 1999"), std::string::npos) << set.message;
    EXPECT_FALSE(CheckPropertyValue(sign, "length", bad)) << bad;
  }
  EXPECT_EQ(GetProperty(sign, "Length"), "30");
  for (const char* good : {"0", "1999", "&H7CF"}) {
    EXPECT_TRUE(CheckPropertyValue(sign, "Length", good)) << good;
    EXPECT_TRUE(SetProperty(sign, "Length", good)) << good;
  }
  EXPECT_EQ(GetProperty(sign, "Length"), "1999");

  const struct Case {
    const char* value;
    const char* warning;  // empty: none
    const char* used;
  } cases[] = {
      {"5000", "wide.frm:5:16: L1.Length 5000 is outside 0 to 1999; 1999 is used", "1999"},
      {"-5", "wide.frm:5:16: L1.Length -5 is outside 0 to 1999; 0 is used", "0"},
      {"&H7D0", "wide.frm:5:16: L1.Length 2000 is outside 0 to 1999; 1999 is used", "1999"},  // the number, in decimal
      {"1999", "", "1999"},
  };
  for (const Case& c : cases) {
    const std::string text = "VERSION 2.00\r\nBegin Form F\r\n   Begin Lumaro L1\r\n      Caption = \"A\"\r\n"
                             "      Length = " + std::string(c.value) + "\r\n   End\r\nEnd\r\n";
    LoadResult r = LoadFormText(text, "wide.frm");
    ASSERT_TRUE(r.status) << c.value << ": " << r.status.message;
    EXPECT_EQ(GetProperty(Controls(r.form)[0], "Length"), c.used) << c.value;
    EXPECT_EQ(r.warnings, *c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{}) << c.value;
    EXPECT_EQ(FormText(r.form), text) << "the file keeps its own value";
    CloseForm(r.form);
  }
  // A number no Integer holds is no value at all.
  LoadResult broken = LoadFormText("VERSION 2.00\r\nBegin Form F\r\n   Begin Lumaro L1\r\n      Length = 99999\r\n"
                                   "   End\r\nEnd\r\n", "broken.frm");
  EXPECT_FALSE(broken.status);
}

TEST_F(VantikFormTest, ManyPropertyChangesLeaveNoStringHandles) {
  HCTL a = AddControl(form, "Lumaro");
  const int strings = LiveStringHandles();
  const vk::platform::LiveCounts before = vk::platform::Live();
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(SetProperty(a, "Caption", "Text " + std::to_string(i)));
  EXPECT_EQ(LiveStringHandles(), strings);  // the control releases each caption handle
  EXPECT_EQ(vk::platform::Live(), before);
}

}  // namespace
