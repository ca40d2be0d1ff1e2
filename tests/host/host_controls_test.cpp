// host_controls_test.cpp: the host's own control classes as the form file
// meets them: each class's rows read from its block and shown through the
// API, a value the host cannot read drawn with its default (the line kept),
// lines the host has no row for kept without a word, a change saved as one
// line, and containers placing their children in their own scale.
#include <gtest/gtest.h>

#include <map>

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

namespace {

using namespace vk::host;
using vk::platform::CaptureWindow;
using vk::platform::Image;
using vk::platform::InjectClick;
using vk::platform::InjectKey;
using vk::platform::RunPending;

// A small dialog-like form: a text box, two option buttons in a frame, a
// check box, a disabled button and a scroll bar, in a tab order that is not
// the file's.
std::string Behaviour(const char* scrollValue = "25") {
  return Lines({
      "VERSION 2.00",
      "Begin Form frmAsk",
      "   Caption         =   \"Ask\"",
      "   Height          =   3600",
      "   Width           =   4800",
      "   Begin TextBox txtName",
      "      Height          =   300",
      "      Left            =   120",
      "      TabIndex        =   2",
      "      Text            =   \"Ada\"",
      "      Top             =   120",
      "      Width           =   2000",
      "   End",
      "   Begin Frame fraSize",
      "      Caption         =   \"Size\"",
      "      Height          =   1000",
      "      Left            =   120",
      "      TabIndex        =   9",
      "      Top             =   600",
      "      Width           =   2000",
      "      Begin OptionButton optSmall",
      "         Caption         =   \"Small\"",
      "         Height          =   255",
      "         Left            =   120",
      "         TabIndex        =   0",
      "         Top             =   240",
      "         Value           =   -1  'True",
      "         Width           =   1200",
      "      End",
      "      Begin OptionButton optLarge",
      "         Caption         =   \"Large\"",
      "         Height          =   255",
      "         Left            =   120",
      "         TabIndex        =   3",
      "         Top             =   600",
      "         Width           =   1200",
      "      End",
      "   End",
      "   Begin CheckBox chkBold",
      "      Caption         =   \"Bold\"",
      "      Height          =   255",
      "      Left            =   2400",
      "      TabIndex        =   1",
      "      Top             =   120",
      "      Width           =   1200",
      "   End",
      "   Begin CommandButton cmdOff",
      "      Caption         =   \"Off\"",
      "      Enabled         =   0   'False",
      "      Height          =   375",
      "      Left            =   2400",
      "      TabIndex        =   4",
      "      Top             =   600",
      "      Width           =   1200",
      "   End",
      "   Begin HScrollBar hsbLevel",
      "      Height          =   255",
      "      LargeChange     =   10",
      "      Left            =   120",
      "      Max             =   100",
      "      TabIndex        =   5",
      "      Top             =   1800",
      ("      Value           =   " + std::string(scrollValue)).c_str(),
      "      Width           =   3000",
      "   End",
      "End",
  });
}

class FormInputTest : public HostTest {
 protected:
  void Load(const std::string& text = Behaviour()) {
    LoadResult r = LoadFormText(text, "ask.frm");
    ASSERT_TRUE(r.status) << r.status.message;
    form_ = r.form;
    for (HCTL c : Controls(form_)) byName_[*GetProperty(c, "Name")] = ControlWindow(c);
    RunPending();
  }
  HWND W(const std::string& name) { return byName_.at(name); }
  std::string Focused() {
    for (const auto& [name, hwnd] : byName_)
      if (GetFocus() == hwnd) return name;
    return "";
  }
  // A click in the middle of the control, or at (x, y) of it.
  void Click(const std::string& name, int x = -1, int y = -1) {
    RECT r;
    GetWindowRect(W(name), &r);
    InjectClick(x < 0 ? (r.left + r.right) / 2 : r.left + x, y < 0 ? (r.top + r.bottom) / 2 : r.top + y);
    RunPending();
  }
  // Whether the mark of a check box or an option button is drawn: its
  // middle is dark.
  bool Marked(const std::string& name) {
    const Image shot = CaptureWindow(W(name));
    return shot.At(6, shot.height / 2) == 0x000000;
  }

  FormId form_ = 0;
  std::map<std::string, HWND> byName_;
};

TEST_F(FormInputTest, TabAndShiftTabFollowTabIndexAndSkipWhatTakesNoFocus) {
  Load();
  ASSERT_TRUE(FocusFirstControl(form_));
  // By TabIndex: optSmall 0, chkBold 1, txtName 2, optLarge 3, (cmdOff 4
  // is disabled), hsbLevel 5; the frame takes no focus.
  std::vector<std::string> order{Focused()};
  for (int i = 0; i < 5; ++i) {
    InjectKey(VK_TAB, 0, '\t');
    RunPending();
    order.push_back(Focused());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"optSmall", "chkBold", "txtName", "optLarge", "hsbLevel", "optSmall"}));
  InjectKey(VK_TAB, vk::platform::kShift, '\t');
  RunPending();
  EXPECT_EQ(Focused(), "hsbLevel");
  // A click on the disabled button neither presses it nor takes the focus.
  Click("cmdOff");
  EXPECT_EQ(Focused(), "hsbLevel");
}

TEST_F(FormInputTest, AClickChecksAnOptionAndClearsItsSiblingsAndTogglesACheckBox) {
  const std::string text = Behaviour();
  Load(text);
  EXPECT_TRUE(Marked("optSmall"));
  EXPECT_FALSE(Marked("optLarge"));
  Click("optLarge");
  EXPECT_TRUE(Marked("optLarge"));
  EXPECT_FALSE(Marked("optSmall"));
  EXPECT_EQ(Focused(), "optLarge");
  EXPECT_FALSE(Marked("chkBold"));
  Click("chkBold");
  EXPECT_TRUE(Marked("chkBold"));
  InjectKey(VK_SPACE, 0, ' ');  // Space presses the focused box
  RunPending();
  EXPECT_FALSE(Marked("chkBold"));
  // What is clicked is the run time's: the file saves as it was.
  EXPECT_EQ(FormText(form_), text);
}

TEST_F(FormInputTest, TypingGoesToTheFocusedTextBoxAndIsNotSaved) {
  const std::string text = Behaviour();
  Load(text);
  Click("txtName");
  EXPECT_EQ(Focused(), "txtName");
  for (char ch : std::string("\bm!")) InjectKey(ch == '\b' ? VK_BACK : 0, 0, ch);
  InjectKey(VK_HOME);
  InjectKey('X', vk::platform::kShift, 'X');
  RunPending();
  char typed[32];
  GetWindowText(W("txtName"), typed, sizeof typed);
  EXPECT_STREQ(typed, "XAdm!");
  EXPECT_EQ(GetProperty(Controls(form_)[0], "Text"), "Ada");
  EXPECT_EQ(FormText(form_), text);
}

TEST_F(FormInputTest, AClickBesideTheThumbMovesItByLargeChangeAndOnAnArrowBySmallChange) {
  auto shotAt = [&](const char* value) {
    LoadResult r = LoadFormText(Behaviour(value), "ask.frm");
    EXPECT_TRUE(r.status) << r.status.message;
    RunPending();
    const Image shot = CaptureWindow(ControlWindow(Controls(r.form).back()));
    CloseForm(r.form);
    return shot;
  };
  const Image at45 = shotAt("45"), at44 = shotAt("44");
  Load();
  RECT r;
  GetWindowRect(W("hsbLevel"), &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  Click("hsbLevel", w - h - 4, h / 2);  // the track between the thumb and the right arrow
  Click("hsbLevel", w - h - 4, h / 2);
  EXPECT_EQ(CaptureWindow(W("hsbLevel")), at45);
  Click("hsbLevel", h / 2, h / 2);  // the left arrow
  EXPECT_EQ(CaptureWindow(W("hsbLevel")), at44);
}

// Text boxes with no Default button on their form: a multi-line one, a
// small one that shows two lines, and a short one-line one.
// (Text of more than one line lives in the binary file beside the form; a
// test puts it in the window.)
std::string Editing() {
  return Lines({
      "VERSION 2.00",
      "Begin Form frmEdit",
      "   Caption         =   \"Edit\"",
      "   Height          =   3600",
      "   Width           =   4800",
      "   ScaleMode       =   3  'Pixel",
      "   Begin TextBox txtNotes",
      "      Height          =   100",
      "      Left            =   8",
      "      MultiLine       =   -1  'True",
      "      Top             =   8",
      "      Width           =   200",
      "   End",
      "   Begin TextBox txtSmall",
      "      Height          =   34",
      "      Left            =   8",
      "      MultiLine       =   -1  'True",
      "      Top             =   120",
      "      Width           =   100",
      "   End",
      "   Begin TextBox txtBars",
      "      Height          =   50",
      "      Left            =   216",
      "      MultiLine       =   -1  'True",
      "      ScrollBars      =   2  'Vertical",
      "      Top             =   8",
      "      Width           =   80",
      "   End",
      "   Begin TextBox txtLine",
      "      Height          =   22",
      "      Left            =   120",
      "      Text            =   \"The quick brown fox jumps over the lazy dog\"",
      "      Top             =   120",
      "      Width           =   60",
      "   End",
      "End",
  });
}

class EditingTest : public FormInputTest {
 protected:
  // Keys, each delivered before the next is read: a name of a key, or a
  // character to type.
  void Keys(HWND to, std::initializer_list<std::pair<WPARAM, uint8_t>> keys) {
    SetFocus(to);
    for (const auto& [key, mods] : keys) {
      if (key >= 0x100) {
        InjectKey(0, 0, static_cast<char>(key - 0x100));
      } else {
        InjectKey(static_cast<uint16_t>(key), mods, key == VK_RETURN ? '\r' : key == VK_BACK ? '\b' : 0);
      }
      RunPending();
    }
  }
  static std::pair<WPARAM, uint8_t> Ch(char c) { return {0x100 + static_cast<unsigned char>(c), 0}; }
  static std::pair<WPARAM, uint8_t> K(WPARAM key, uint8_t mods = 0) { return {key, mods}; }
  std::string Text(const std::string& name) {
    char buf[600];
    GetWindowText(W(name), buf, sizeof buf);
    return buf;
  }
};

TEST_F(EditingTest, TheCaretOfAMultiLineBoxMovesByArrowsHomeEndAndClicksAndEditsThere) {
  const std::string file = Editing();
  Load(file);
  const HWND notes = W("txtNotes");
  SetWindowText(notes, "one\r\ntwo\r\nthree");
  const uint8_t ctrl = vk::platform::kCtrl;
  // The caret starts at the top; Down, Home and End keep to a line, Right
  // and Left step over a line break as one.
  Keys(notes, {Ch('A'), K(VK_DOWN), K(VK_HOME), Ch('B'), K(VK_END), Ch('C'), K(VK_RIGHT), Ch('D'), K(VK_UP),
               K(VK_HOME), K(VK_LEFT), Ch('E')});
  EXPECT_EQ(Text("txtNotes"), "AoneE\r\nBtwoC\r\nDthree");
  Keys(notes, {K(VK_END, ctrl), Ch('F'), K(VK_HOME, ctrl), Ch('G')});
  EXPECT_EQ(Text("txtNotes"), "GAoneE\r\nBtwoC\r\nDthreeF");
  // Enter breaks the line at the caret, Backspace joins it again; Delete at
  // a line's end joins the next.
  Keys(notes, {K(VK_RETURN)});
  EXPECT_EQ(Text("txtNotes"), "G\r\nAoneE\r\nBtwoC\r\nDthreeF");
  Keys(notes, {K(VK_BACK), K(VK_END), K(VK_DELETE)});
  EXPECT_EQ(Text("txtNotes"), "GAoneEBtwoC\r\nDthreeF");
  // Down from the end of a long line: the end of the shorter one below.
  Keys(notes, {K(VK_DOWN), Ch('H')});
  EXPECT_EQ(Text("txtNotes"), "GAoneEBtwoC\r\nDthreeFH");
  // A click puts the caret at the nearest place: the top left, and past the
  // end of the last line.
  Click("txtNotes", 3, 3);
  Keys(notes, {Ch('I')});
  Click("txtNotes", 190, 95);
  Keys(notes, {Ch('J')});
  EXPECT_EQ(Text("txtNotes"), "IGAoneEBtwoC\r\nDthreeFHJ");
  // What is typed is not saved.
  EXPECT_EQ(FormText(form_), file);
}

TEST_F(EditingTest, TheTextScrollsToKeepTheCaretInView) {
  Load(Editing());
  // Five lines in a box that shows two: the last two in view, and the first
  // two again at Ctrl+Home, as a box of those two lines alone shows them.
  const HWND small = W("txtSmall");
  const uint8_t ctrl = vk::platform::kCtrl;
  Keys(small, {Ch('1'), K(VK_RETURN), Ch('2'), K(VK_RETURN), Ch('3'), K(VK_RETURN), Ch('4'), K(VK_RETURN), Ch('5')});
  const Image end = CaptureWindow(small);
  Keys(small, {K(VK_HOME, ctrl)});
  const Image start = CaptureWindow(small);
  auto shown = [&](const char* text, WPARAM key) {
    CloseForm(form_);
    byName_.clear();
    Load(Editing());
    SetWindowText(W("txtSmall"), text);
    Keys(W("txtSmall"), {K(key, ctrl)});
    return CaptureWindow(W("txtSmall"));
  };
  EXPECT_EQ(end, shown("4\r\n5", VK_END));
  EXPECT_EQ(start, shown("1\r\n2", VK_HOME));

  // One line: the text moves left under the caret and back.
  const HWND line = W("txtLine");
  SetFocus(line);
  RunPending();
  const Image atEnd = CaptureWindow(line);
  Keys(line, {K(VK_HOME)});
  const Image atHome = CaptureWindow(line);
  EXPECT_NE(atHome, atEnd);
  Keys(line, {K(VK_END)});
  EXPECT_EQ(CaptureWindow(line), atEnd);
  // Left and Right, and a click near the right edge of the start in view.
  Keys(line, {K(VK_HOME), K(VK_RIGHT), K(VK_RIGHT), K(VK_LEFT), Ch('*')});
  EXPECT_EQ(Text("txtLine").substr(0, 3), "T*h");
  Keys(line, {K(VK_HOME)});
  Click("txtLine", 55, 11);
  Keys(line, {Ch('#')});
  const size_t at = Text("txtLine").find('#');
  EXPECT_GT(at, 3u);
  EXPECT_LT(at, 20u);
}

TEST_F(EditingTest, AClickOnTheScrollBarScrollsTheTextAndLeavesTheCaret) {
  Load(Editing());
  const HWND bars = W("txtBars");
  SetWindowText(bars, "1\r\n2\r\n3\r\n4\r\n5\r\n6");
  SetFocus(bars);
  RunPending();
  const Image top = CaptureWindow(bars);
  RECT r;
  GetWindowRect(bars, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  Click("txtBars", w - 8, h - 8);  // the arrow down
  const Image down = CaptureWindow(bars);
  EXPECT_NE(down, top);
  Click("txtBars", w - 8, 8);  // the arrow up
  EXPECT_EQ(CaptureWindow(bars), top);
  Click("txtBars", w - 8, h - 20);  // the track below the thumb: a page on
  EXPECT_NE(CaptureWindow(bars), down);
  // The caret stayed at the start: typing goes there, and brings it back
  // into view.
  Keys(bars, {Ch('X')});
  EXPECT_EQ(Text("txtBars").substr(0, 2), "X1");
}

// Combo boxes of the three styles, one at the form's bottom edge, a text
// box beside them.
std::string Combos() {
  return Lines({
      "VERSION 2.00",
      "Begin Form frmCombos",
      "   Caption         =   \"Combos\"",
      "   ClientHeight    =   3000",
      "   ClientWidth     =   4500",
      "   ScaleMode       =   3  'Pixel",
      "   Begin ComboBox cboKind",
      "      Height          =   21",
      "      Left            =   8",
      "      TabIndex        =   0",
      "      Text            =   \"Plain\"",
      "      Top             =   8",
      "      Width           =   120",
      "   End",
      "   Begin ComboBox cboList",
      "      Height          =   21",
      "      Left            =   8",
      "      Style           =   2  'Dropdown List",
      "      TabIndex        =   1",
      "      Text            =   \"Chosen\"",
      "      Top             =   60",
      "      Width           =   120",
      "   End",
      "   Begin ComboBox cboSimple",
      "      Height          =   80",
      "      Left            =   8",
      "      Style           =   1  'Simple Combo",
      "      TabIndex        =   2",
      "      Top             =   100",
      "      Width           =   120",
      "   End",
      "   Begin TextBox txtOther",
      "      Height          =   21",
      "      Left            =   160",
      "      TabIndex        =   3",
      "      Top             =   8",
      "      Width           =   100",
      "   End",
      "   Begin ComboBox cboLow",
      "      Height          =   21",
      "      Left            =   160",
      "      TabIndex        =   4",
      "      Top             =   179",
      "      Width           =   100",
      "   End",
      "End",
  });
}

class ComboTest : public EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    Load(Combos());
  }
  // Whether a list is shown just below (or, `above`, just above) the combo
  // box: white where the form is grey.
  bool ListShown(const std::string& name, bool above = false) {
    RECT r;
    GetWindowRect(W(name), &r);
    const Image screen = vk::platform::CaptureScreen();
    return screen.At(r.left + 10, above ? r.top - 3 : r.bottom + 3) == 0xFFFFFF;
  }
  void ClickButton(const std::string& name) {
    RECT r;
    GetWindowRect(W(name), &r);
    Click(name, r.right - r.left - 8, (r.bottom - r.top) / 2);
  }
};

TEST_F(ComboTest, TheListDropsDownFromTheButtonOrTheKeysAndClosesOnTheNextClickOrEscape) {
  EXPECT_FALSE(ListShown("cboKind"));
  ClickButton("cboKind");
  EXPECT_TRUE(ListShown("cboKind"));
  EXPECT_EQ(Focused(), "cboKind");
  ClickButton("cboKind");  // a second click
  EXPECT_FALSE(ListShown("cboKind"));
  ClickButton("cboKind");
  Click("txtOther");  // a click elsewhere closes it, and goes no further
  EXPECT_FALSE(ListShown("cboKind"));
  EXPECT_EQ(Focused(), "cboKind");
  const uint8_t alt = vk::platform::kAlt;
  struct Step {
    std::pair<WPARAM, uint8_t> key;
    bool shown;
  };
  for (const Step& step : {Step{K(VK_DOWN, alt), true}, Step{K(VK_ESCAPE), false}, Step{K(VK_F4), true},
                           Step{K(VK_F4), false}, Step{K(VK_UP, alt), true}, Step{K(VK_RETURN), false},
                           Step{K(VK_DOWN, alt), true}, Step{K(VK_TAB), false}}) {
    Keys(GetFocus(), {step.key});
    EXPECT_EQ(ListShown("cboKind"), step.shown) << "after key " << step.key.first;
  }
  EXPECT_EQ(Focused(), "cboList") << "Tab closed the list and went on";
  // A drop-down list drops at a click anywhere on it; one with no room
  // below the form drops above.
  Click("cboList", 10, 10);
  EXPECT_TRUE(ListShown("cboList"));
  Click("cboList", 10, 10);
  EXPECT_FALSE(ListShown("cboList"));
  ClickButton("cboLow");
  EXPECT_TRUE(ListShown("cboLow", true));
  Keys(GetFocus(), {K(VK_ESCAPE)});
  EXPECT_FALSE(ListShown("cboLow", true));
}

TEST_F(ComboTest, OnlyTheEditBoxesTakeTypingAndASimpleComboShowsItsListAlways) {
  const std::string file = Combos();
  Click("cboKind", 100, 10);  // the end of the text
  Keys(W("cboKind"), {Ch('X'), K(VK_HOME), Ch('Y'), K(VK_RIGHT), K(VK_BACK)});
  EXPECT_EQ(Text("cboKind"), "YlainX");
  Keys(W("cboList"), {Ch('Q'), K(VK_BACK)});
  EXPECT_EQ(Text("cboList"), "") << "a drop-down list has no text to edit";
  // The simple combo's list is there without dropping; its keys drop none.
  RECT r;
  GetWindowRect(W("cboSimple"), &r);
  const Image before = vk::platform::CaptureScreen();
  EXPECT_EQ(before.At(r.left + 10, r.bottom - 10), 0xFFFFFFu);
  Keys(W("cboSimple"), {K(VK_DOWN, vk::platform::kAlt), Ch('Z')});
  EXPECT_FALSE(ListShown("cboSimple"));
  EXPECT_EQ(Text("cboSimple"), "Z");
  EXPECT_EQ(FormText(form_), file);
}

// A form with a Default and a Cancel button, a third button, a one-line
// and a multi-line text box, and a control of a module.
const std::initializer_list<const char*> kButtons = {
    "VERSION 2.00",
    "Begin Form frmButtons",
    "   Caption         =   \"Buttons\"",
    "   Height          =   3600",
    "   Width           =   4800",
    "   Begin TextBox txtName",
    "      Height          =   300",
    "      Left            =   120",
    "      TabIndex        =   0",
    "      Text            =   \"Ada\"",
    "      Top             =   120",
    "      Width           =   2000",
    "   End",
    "   Begin TextBox txtNotes",
    "      Height          =   900",
    "      Left            =   120",
    "      MultiLine       =   -1  'True",
    "      TabIndex        =   1",
    "      Top             =   600",
    "      Width           =   2000",
    "   End",
    "   Begin CommandButton cmdOK",
    "      Caption         =   \"OK\"",
    "      Default         =   -1  'True",
    "      Height          =   375",
    "      Left            =   2400",
    "      TabIndex        =   2",
    "      Top             =   120",
    "      Width           =   1200",
    "   End",
    "   Begin CommandButton cmdCancel",
    "      Cancel          =   -1  'True",
    "      Caption         =   \"Cancel\"",
    "      Height          =   375",
    "      Left            =   2400",
    "      TabIndex        =   3",
    "      Top             =   600",
    "      Width           =   1200",
    "   End",
    "   Begin Fixo fixModule",
    "   End",
    "   Begin CommandButton cmdHelp",
    "      Caption         =   \"Help\"",
    "      Height          =   375",
    "      Left            =   2400",
    "      TabIndex        =   4",
    "      Top             =   1080",
    "      Width           =   1200",
    "   End",
    "End",
};

class FormButtonsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    LoadResult r = LoadFormText(Lines(kButtons), "buttons.frm");
    ASSERT_TRUE(r.status) << r.status.message;
    formWindow_ = FormWindow(r.form);
    for (HCTL c : Controls(r.form)) {
      byName_[*GetProperty(c, "Name")] = ControlWindow(c);
      controls_[*GetProperty(c, "Name")] = c;
    }
    RunPending();
  }
  HWND W(const std::string& name) { return byName_.at(name); }
  // The heavy border is a second dark ring; a pressed face has its shadow
  // at the top and left, inside the ring or rings.
  bool Heavy(const std::string& name) {
    const Image shot = CaptureWindow(W(name));
    return shot.At(1, shot.height / 2) == 0x000000;
  }
  bool Pressed(const std::string& name) {
    const Image shot = CaptureWindow(W(name));
    return shot.At(Heavy(name) ? 2 : 1, shot.height / 2) == 0x808080;
  }
  // A key going down, then up, on the focused window, with what the eye
  // sees between.
  std::vector<std::string> PressedWhileDown(WPARAM key, LPARAM bits = 0) {
    const HWND to = GetFocus() ? GetFocus() : formWindow_;
    PostMessage(to, WM_KEYDOWN, key, 1 | bits);
    RunPending();
    std::vector<std::string> pressed;
    for (const char* name : {"cmdOK", "cmdCancel", "cmdHelp"})
      if (Pressed(name)) pressed.emplace_back(name);
    PostMessage(to, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u | static_cast<DWORD>(bits)));
    RunPending();
    for (const char* name : {"cmdOK", "cmdCancel", "cmdHelp"}) EXPECT_FALSE(Pressed(name)) << name << " let go";
    return pressed;
  }
  std::string Text(const std::string& name) {
    char buf[64];
    GetWindowText(W(name), buf, sizeof buf);
    return buf;
  }
  std::map<std::string, HWND> byName_;
  std::map<std::string, HCTL> controls_;
  HWND formWindow_ = 0;
};

using Names = std::vector<std::string>;

TEST_F(FormButtonsTest, EnterPressesTheDefaultButtonAndEscapeTheCancelButtonFromAnyControl) {
  SetFocus(W("txtName"));
  EXPECT_EQ(PressedWhileDown(VK_RETURN), Names{"cmdOK"});
  EXPECT_EQ(PressedWhileDown(VK_ESCAPE), Names{"cmdCancel"});
  // In a multi-line box Enter still presses the Default button; Ctrl+Enter
  // starts a new line there.
  SetFocus(W("txtNotes"));
  EXPECT_EQ(PressedWhileDown(VK_RETURN), Names{"cmdOK"});
  EXPECT_EQ(Text("txtNotes"), "");
  InjectKey(VK_RETURN, vk::platform::kCtrl, '\n');
  InjectKey('A', vk::platform::kShift, 'A');
  RunPending();
  EXPECT_EQ(Text("txtNotes"), "\r\nA");
  // A module's control leaves the keys it does not take to the host.
  SetFocus(W("fixModule"));
  EXPECT_EQ(PressedWhileDown(VK_RETURN), Names{"cmdOK"});
  // With no control focused, the form's own window has the keys.
  SetFocus(0);
  EXPECT_EQ(PressedWhileDown(VK_ESCAPE), Names{"cmdCancel"});
  // A focused button takes Enter itself, even the Cancel button.
  SetFocus(W("cmdCancel"));
  EXPECT_EQ(PressedWhileDown(VK_RETURN), Names{"cmdCancel"});
  EXPECT_EQ(Text("txtName"), "Ada");
}

TEST_F(FormButtonsTest, TheDefaultButtonsHeavyBorderMovesToTheFocusedButton) {
  SetFocus(W("txtName"));
  RunPending();
  EXPECT_TRUE(Heavy("cmdOK"));
  EXPECT_FALSE(Heavy("cmdHelp"));
  for (int i = 0; i < 3; ++i) {  // txtNotes, cmdOK, cmdCancel
    InjectKey(VK_TAB, 0, '\t');
    RunPending();
  }
  ASSERT_EQ(GetFocus(), W("cmdCancel"));
  EXPECT_FALSE(Heavy("cmdOK"));
  EXPECT_TRUE(Heavy("cmdCancel"));
  InjectKey(VK_TAB, 0, '\t');  // cmdHelp
  RunPending();
  EXPECT_FALSE(Heavy("cmdCancel"));
  EXPECT_TRUE(Heavy("cmdHelp"));
  EXPECT_FALSE(Heavy("cmdOK"));
  InjectKey(VK_TAB, 0, '\t');  // on to the module's control: the border is back on the Default
  RunPending();
  ASSERT_EQ(GetFocus(), W("fixModule"));
  EXPECT_TRUE(Heavy("cmdOK"));
  EXPECT_FALSE(Heavy("cmdHelp"));
  // A disabled Default button takes no Enter.
  ASSERT_TRUE(SetProperty(controls_.at("cmdOK"), "Enabled", "False"));
  RunPending();
  EXPECT_EQ(PressedWhileDown(VK_RETURN), Names{});
}

}  // namespace
