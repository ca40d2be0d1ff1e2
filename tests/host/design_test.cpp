// Tests of the host's design face with HOSTFIX controls: the mode told to
// VBINITCC, the grid of dots, placing and deleting controls by the host's
// rules, controls drawn inside a container, and undo and redo back to the
// file as it was opened.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "host_test_util.h"
#include "text_lines.h"
#include "vantik/host_design.hpp"

namespace {

using namespace vk::host;

// The spacing, the trailing remarks and the line after the last End are there on purpose: several
// tests demand this text back byte for byte after undo. First has no Top line and Second has no
// Count or Left line, so those values stay at the class defaults and must not turn up when the
// form is saved.
const std::string kOpened = Lines({
    "VERSION 2.00",
    "Begin Form Main",
    "   Caption         =   \"Main\"",
    "   Width           =   6000",
    "   Begin Fixo First  ' kept as written",
    "      Count           =   12",
    "      Left            =   240",
    "   End",
    "   Begin Fixo Second",
    "      Shade           =   2  'Deep",
    "   End",
    "End",
    "' code",
});

// The module state `fix` is shared with HOSTFIX itself: a test presets storeOnCreate before a
// control is made, and sets count to 0 to empty what Log returns, so that only later messages are
// counted.
class DesignTest : public HostTest {
 protected:
  // The control of that name on the form, 0 if none.
  static HCTL Named(FormId f, const std::string& name) {
    // The first match in the order of Controls wins, which matters once an array has several
    // controls of one name. The comparison is exact in case, although the host treats names that
    // differ only in case as the same.
    for (HCTL c : Controls(f))
      if (GetProperty(c, "Name") == name) return c;
    return 0;
  }
  // The form of kOpened; 0, failing the test, when it does not load.
  static FormId Opened() {
    // An ASSERT macro needs a function that returns void, so a failed load is only recorded here.
    // Callers therefore assert that the id is not 0 before they go on.
    LoadResult loaded = LoadFormText(kOpened, "main.frm");
    EXPECT_TRUE(loaded.status) << loaded.status.message;
    return loaded.form;
  }
  // The windows inside `parent`, bottom to top, as the screen shows them.
  static std::vector<HWND> Stack(HWND parent) {
    std::vector<HWND> out;
    // A std::function gives the lambda a name it can call itself by. The search goes depth first
    // through the whole window tree and stops at the first window that matches; if `parent` is not
    // on the screen, the result stays empty.
    std::function<bool(const std::vector<vk::platform::WindowView>&)> find =
        [&](const std::vector<vk::platform::WindowView>& views) {
          for (const vk::platform::WindowView& v : views) {
            if (v.hwnd == parent) {
              // Only direct children are taken, so controls inside a frame do not show up in the
              // stack of the form.
              for (const vk::platform::WindowView& c : v.children) out.push_back(c.hwnd);
              return true;
            }
            if (find(v.children)) return true;
          }
          return false;
        };
    find(vk::platform::DescribeScreen());
    return out;
  }
  // Keeps the order of the list, so the result can be compared directly with what Stack returns.
  static std::vector<HWND> Windows(std::initializer_list<HCTL> controls) {
    std::vector<HWND> out;
    for (HCTL c : controls) out.push_back(ControlWindow(c));
    return out;
  }
};

TEST_F(DesignTest, ModulesAreToldWhichFaceTheHostShows) {
  EXPECT_EQ(fix->initRuntime, TRUE);  // the host starts as the run time
  // The module notes the mode when it is initialised, so switching the mode now would not change
  // initRuntime. Everything is torn down first, and SetHostMode has to come before
  // LoadControlModule.
  Reset();
  vk::platform::Reset();
  vk::platform::SetModulePath({VANTIK_TEST_MODULE_DIR});
  SetHostMode(HostMode::Design);
  ASSERT_TRUE(LoadControlModule("HOSTFIX"));
  // The handles the fixture took belong to the module before the reset, so the module, its state
  // and the form are all fetched or made anew.
  fixModule = GetModuleHandle("HOSTFIX");
  fix = reinterpret_cast<HOSTFIXSTATE_NATIVE>(vk::platform::ResolveProc(GetProcAddress(fixModule, "HOSTFIXSTATE")))();
  EXPECT_EQ(fix->initRuntime, FALSE);
  form = NewForm();
}

TEST_F(DesignTest, AMinimizedFormIsMinimizedAtRunTimeOnly) {
  const std::string text = Lines({"VERSION 2.00", "Begin Form frmSmall", "   WindowState     =   1  'Minimized", "End"});
  LoadResult ran = LoadFormText(text, "small.frm");
  ASSERT_TRUE(ran.status) << ran.status.message;
  EXPECT_TRUE(IsIconic(FormWindow(ran.form)));
  SetHostMode(HostMode::Design);  // the form that ran is edited where it stands
  EXPECT_FALSE(IsIconic(FormWindow(ran.form)));
  LoadResult designed = LoadFormText(text, "small.frm");
  ASSERT_TRUE(designed.status) << designed.status.message;
  EXPECT_FALSE(IsIconic(FormWindow(designed.form)));
  // The design face leaves the window at normal size but keeps the property: WindowState = 1 must
  // still be in the saved text, with its remark.
  EXPECT_EQ(FormText(designed.form), text);
}

TEST_F(DesignTest, FormsShowTheGridOfDotsAtDesignTimeOnly) {
  auto dots = [&] {
    // The window is invalidated and the pending messages are run before the capture; otherwise the
    // picture could still show the grid of the previous setting.
    InvalidateRect(FormWindow(form), nullptr, TRUE);
    (void)vk::platform::RunPending();
    const vk::platform::Image shot = vk::platform::CaptureWindow(FormWindow(form));
    std::vector<std::pair<int, int>> black;
    // Rows are the outer loop, so the points come out row by row, the order in which the expected
    // lists are written.
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        if (shot.At(x, y) == 0) black.emplace_back(x, y);
    return black;
  };
  EXPECT_TRUE(dots().empty());
  SetHostMode(HostMode::Design);
  const std::vector<std::pair<int, int>> every8 = {{0, 0}, {8, 0}, {16, 0}, {0, 8}, {8, 8}, {16, 8}, {0, 16}, {8, 16}, {16, 16}};
  EXPECT_EQ(dots(), every8);  // 120 twips: every 8 pixels
  ASSERT_TRUE(SetDesignGrid(180));
  // 180 twips at 15 to the pixel are 12 pixels. Within the 20 by 20 corner that leaves 0 and 12 on
  // each axis, as 24 already lies outside.
  EXPECT_EQ(dots(), (std::vector<std::pair<int, int>>{{0, 0}, {12, 0}, {0, 12}, {12, 12}}));
  ASSERT_TRUE(SetDesignGrid(0));
  EXPECT_TRUE(dots().empty());
  // One value below zero, one smaller than the 15 twips of a pixel and one far too large. Each
  // message must quote the value, and the grid must stay at the 0 set just before.
  for (int bad : {-120, 14, 40000}) {
    Status st = SetDesignGrid(bad);
    EXPECT_FALSE(st) << bad;
    EXPECT_NE(st.message.find(std::to_string(bad)), std::string::npos) << st.message;
  }
  EXPECT_EQ(DesignGrid(), 0);
}

TEST_F(DesignTest, PlacedControlIsMadeAsALoadedOneAtItsPlace) {
  fix->storeOnCreate = 30;  // as Lumaro writes its Length back when it is made
  // The class is asked for in lower case, yet the name made from it below is Fixo1, in the
  // spelling of the class itself.
  PlaceResult a = PlaceControl(form, "fixo", 0, {240, 360, 1500, 600});
  ASSERT_TRUE(a.status) << a.status.message;
  PlaceResult b = PlaceControl(form, "Fixo", 0, {0, 0, 300, 300});
  ASSERT_TRUE(b.status) << b.status.message;
  EXPECT_EQ(GetProperty(a.hctl, "Name"), "Fixo1");
  EXPECT_EQ(GetProperty(b.hctl, "Name"), "Fixo2");
  // Its creation message, then one property change with the value stored
  // at creation in place.
  std::vector<HostfixMessage> first;
  for (const HostfixMessage& m : Log())
    if (m.hctl == a.hctl && (m.msg == WM_CREATE || m.msg == VBM_PROPCHANGED)) first.push_back(m);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].msg, static_cast<UINT>(WM_CREATE));
  EXPECT_EQ(first[1].msg, static_cast<UINT>(VBM_PROPCHANGED));
  // 30 is what the control stored in its own Count during WM_CREATE. Seeing it here shows that the
  // host did not overwrite it with the default before sending the change.
  EXPECT_EQ(first[1].countSeen, 30);
  // 240 and 360 twips at 15 to the pixel give 16 and 24; in the same way 1500 by 600 twips gives
  // the client area of 100 by 40 checked below.
  EXPECT_EQ(PlaceInForm(FormWindow(form), ControlWindow(a.hctl)), std::make_pair(16, 24));
  RECT r;
  GetClientRect(ControlWindow(a.hctl), &r);
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(r.bottom, 40);
  // Written in the host's style with only what is off its defaults.
  const std::string text = *FormText(form);
  // Count is written because 30 differs from the default of 7, and the properties come in
  // alphabetical order. Shade, Lit and the others still at their defaults get no line.
  EXPECT_NE(text.find(Lines({"   Begin Fixo Fixo1", "      Count           =   30", "      Height          =   600",
                             "      Left            =   240", "      Top             =   360",
                             "      Width           =   1500", "   End"})),
            std::string::npos)
      << text;

  ASSERT_TRUE(DeleteControl(a.hctl));
  EXPECT_FALSE(IsWindow(ControlWindow(a.hctl)));
  // Fixo2 still exists, so the number is the lowest one free and not one past the highest in use.
  EXPECT_EQ(GetProperty(PlaceControl(form, "Fixo", 0, {0, 0, 10, 10}).hctl, "Name"), "Fixo1");  // free again
  EXPECT_FALSE(DeleteControl(a.hctl));
}

TEST_F(DesignTest, PlacingRefusesWhatTheHostRefuses) {
  // Held exists so that the "name taken" case has something to collide with. Its name is given, so
  // the automatic name Fixo1 is still free for the control placed near the end.
  const HCTL held = PlaceControl(form, "Fixo", 0, {0, 0, 100, 100}, "Held").hctl;
  ASSERT_NE(held, 0u);
  struct Case {
    const char* what;
    std::string className;
    HCTL container;
    Placement at;
    std::string name;
    const char* said;  // a part of the message
  } cases[] = {
      {"unknown class", "Gauge", 0, {0, 0, 100, 100}, "", "class \"Gauge\"; the classes the host knows: Fixo is"},
      {"negative width", "Fixo", 0, {0, 0, -15, 100}, "", "\"-15\" is no value of Width: a size is"},
      {"height too large", "Fixo", 0, {0, 0, 100, 40000}, "", "\"40000\" is no value of Height"},
      {"left too far", "Fixo", 0, {-40000, 0, 100, 100}, "", "\"-40000\" is no value of Left: a position is"},
      {"name with a blank", "Fixo", 0, {0, 0, 100, 100}, "my sign", "\"my sign\" is no name"},
      {"name from a digit", "Fixo", 0, {0, 0, 100, 100}, "1st", "\"1st\" is no name"},
      {"name too long", "Fixo", 0, {0, 0, 100, 100}, std::string(41, 'a'), "at most 40"},
      {"name taken (any case)", "Fixo", 0, {0, 0, 100, 100}, "HELD", "the name \"HELD\" is taken on form Form1"},
      {"stale container", "Fixo", 0x7FFF0001, {0, 0, 100, 100}, "", "is no control of form Form1"},
  };
  for (const Case& c : cases) {
    // Comparing the number of controls before and after shows that a refusal leaves no half-made
    // control on the form.
    const size_t before = Controls(form).size();
    PlaceResult r = PlaceControl(form, c.className, c.container, c.at, c.name);
    EXPECT_FALSE(r.status) << c.what;
    EXPECT_EQ(r.hctl, 0u) << c.what;
    EXPECT_NE(r.status.message.find(c.said), std::string::npos) << c.what << ": " << r.status.message;
    EXPECT_EQ(Controls(form).size(), before) << c.what;
  }
  // The same rules hold for a rename.
  const HCTL other = PlaceControl(form, "Fixo", 0, {0, 0, 100, 100}).hctl;
  EXPECT_FALSE(SetProperty(other, "Name", "held"));
  EXPECT_FALSE(SetProperty(other, "Name", "no way"));
  EXPECT_EQ(GetProperty(other, "Name"), "Fixo1");
}

TEST_F(DesignTest, UndoAndRedoWalkEveryStepBackToTheFileAsOpened) {
  // Stays set for the whole test, so controls store 30 in Count when the file is loaded and also
  // when undo makes one again. The texts must come out the same regardless.
  fix->storeOnCreate = 30;
  const FormId f = Opened();
  ASSERT_NE(f, 0u);
  // The history takes the form as it stands as its starting point, so there is nothing to undo
  // until Changed has been called.
  DesignHistory history(f);
  EXPECT_FALSE(history.CanUndo());
  EXPECT_FALSE(history.Undo());

  // states[0] is the opened file and states[i] the text after step i. The nine steps below make
  // ten states, which the undo and redo loops walk by index.
  std::vector<std::string> states = {*FormText(f)};
  // Changed has to follow each edit, as it closes one step of the history. A failed ASSERT leaves
  // only the lambda, but before both Changed and push_back, so the history and `states` still
  // agree.
  auto step = [&](bool ok) {
    ASSERT_TRUE(ok);
    history.Changed();
    states.push_back(*FormText(f));
  };
  step(bool(SetProperty(Named(f, "First"), "Count", "99")));
  step(bool(SetProperty(Named(f, "First"), "Left", "480")));
  // Two names swapped, through a third, as a person would.
  step(bool(SetProperty(Named(f, "First"), "Name", "Tmp")));
  // Names must be unique, so this works only once First has become Tmp. After the next line the
  // two blocks have traded names, and a lookup by name finds the other control.
  step(bool(SetProperty(Named(f, "Second"), "Name", "First")));
  step(bool(SetProperty(Named(f, "Tmp"), "Name", "Second")));
  step(bool(PlaceControl(f, "Fixo", 0, {120, 120, 900, 450}).status));
  step(bool(SetProperty(Named(f, "Fixo1"), "Caption", "new")));
  step(bool(DeleteControl(Named(f, "First"))));  // the block that was Second
  step(bool(SetFormProperty(f, "Caption", "Changed")));
  ASSERT_FALSE(history.CanRedo());

  // Starts at i = 9, where the form shows states[9]; each undo must produce states[i - 1], down to
  // the opened file.
  for (size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(FormText(f), states[i - 1]) << "undone to step " << i - 1;
  }
  EXPECT_EQ(FormText(f), kOpened);  // byte for byte, comment and all
  EXPECT_FALSE(history.CanUndo());
  // The control deleted and made again is made as a loaded one: its
  // creation message, then its values as one batch.
  const HCTL second = Named(f, "Second");
  std::vector<HostfixMessage> made;
  for (const HostfixMessage& m : Log())
    if (m.hctl == second) made.push_back(m);
  ASSERT_GE(made.size(), 2u);
  EXPECT_EQ(made.front().msg, static_cast<UINT>(WM_CREATE));
  EXPECT_EQ(Log(VBM_PROPCHANGED).back().hctl, Named(f, "First"));  // the last step undone: First's Count
  EXPECT_EQ(Get16(second, kFixShade), 2);

  for (size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(FormText(f), states[i]) << "redone to step " << i;
  }
  EXPECT_FALSE(history.Redo());
  // A change after an undo forgets what could be redone.
  ASSERT_TRUE(history.Undo());
  // The step undone just before was the form's Caption. The text pushed here goes in behind the
  // undone state, so from now on only states.back() matches the form.
  step(bool(SetProperty(Named(f, "Fixo1"), "Count", "5")));
  EXPECT_FALSE(history.CanRedo());
  // What changed without a step (a run of the form) is reverted.
  ASSERT_TRUE(SetProperty(Named(f, "Fixo1"), "Count", "6"));
  ASSERT_TRUE(DeleteControl(Named(f, "Second")));
  // Count 6 and the deletion of Second were never reported through Changed. Revert must go back to
  // the last recorded state, with Count 5 and Second in place, and not one step further.
  ASSERT_TRUE(history.Revert());
  EXPECT_EQ(FormText(f), states.back());
}

TEST_F(DesignTest, UndoneStepsReachTheControlAsOneChangeEach) {
  // Placed before the history is made, so the control belongs to the starting point and undo
  // cannot take it away.
  const HCTL a = PlaceControl(form, "Fixo", 0, {0, 0, 600, 600}).hctl;
  DesignHistory history(form);
  // Without the batch each of the three settings would reach the control as a change of its own;
  // here they form one change and, through the single Changed call, one step.
  BeginBatch(a);
  ASSERT_TRUE(SetProperty(a, "Count", "3"));
  ASSERT_TRUE(SetProperty(a, "Lit", "True"));
  ASSERT_TRUE(SetProperty(a, "Width", "900"));
  EndBatch(a);
  history.Changed();
  fix->count = 0;
  ASSERT_TRUE(history.Undo());
  ASSERT_EQ(Log(VBM_PROPCHANGED).size(), 1u);
  // 7 is the Count the control had when it was placed. One message must carry Count, Lit and Width
  // together: Width goes from 900 back to 600 twips, which is 40 pixels.
  EXPECT_EQ(Log(VBM_PROPCHANGED)[0].countSeen, 7);
  EXPECT_EQ(Get16(a, kFixLit), 0);
  RECT r;
  GetClientRect(ControlWindow(a), &r);
  EXPECT_EQ(r.right, 40);
  // A step that changed nothing of a control sends it nothing.
  fix->count = 0;
  ASSERT_TRUE(history.Redo());
  ASSERT_TRUE(SetFormProperty(form, "Caption", "x"));
  history.Changed();
  // Emptied again because the Redo above sent the control a change. What remains to be counted is
  // the undo of the form's Caption, which must send none.
  fix->count = 0;
  ASSERT_TRUE(history.Undo());
  EXPECT_TRUE(Log(VBM_PROPCHANGED).empty());
}

TEST_F(DesignTest, ControlsDrawnInsideAContainerAreWrittenInsideItsBlock) {
  const FormId f = Opened();
  ASSERT_NE(f, 0u);
  DesignHistory history(f);
  ASSERT_TRUE(HoldsControls(*FindClass("Frame")));
  EXPECT_FALSE(HoldsControls(*FindClass("Fixo")));
  const PlaceResult frame = PlaceControl(f, "Frame", 0, {120, 1200, 3000, 1500});
  ASSERT_TRUE(frame.status) << frame.status.message;
  history.Changed();
  // Left and Top count from the frame and not from the form, and they are written that way inside
  // the frame's block.
  const PlaceResult inside = PlaceControl(f, "Fixo", frame.hctl, {240, 360, 900, 450});
  ASSERT_TRUE(inside.status) << inside.status.message;
  history.Changed();
  EXPECT_EQ(EnclosingBlocks(inside.hctl), std::vector<std::string>{"Frame1"});
  const std::string text = *FormText(f);
  // After the file's own blocks, in the host's style: the Begin line names
  // each, and the one drawn inside the frame is inside its block.
  EXPECT_NE(text.find(Lines({"   End", "   Begin Frame Frame1", "      Caption         =   \"Frame1\"",
                             "      Height          =   1500",
                             "      Left            =   120", "      Top             =   1200",
                             "      Width           =   3000", "      Begin Fixo Fixo1",
                             "         Height          =   450", "         Left            =   240",
                             "         Top             =   360", "         Width           =   900", "      End",
                             "   End", "End"})),
            std::string::npos)
      << text;
  // Reading the text back without warnings and getting the same text again shows that the nested
  // block is in a form the loader fully understands.
  LoadResult again = LoadFormText(text, "again.frm");
  ASSERT_TRUE(again.status) << again.status.message;
  EXPECT_TRUE(again.warnings.empty()) << again.warnings.front();
  EXPECT_EQ(FormText(again.form), text);

  // Deleting the frame takes what it holds; undo brings both back, the
  // inner one inside the frame again.
  ASSERT_TRUE(DeleteControl(Named(f, "Frame1")));
  EXPECT_EQ(Named(f, "Fixo1"), 0u);
  history.Changed();
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(FormText(f), text);
  const HCTL back = Named(f, "Fixo1");
  ASSERT_NE(back, 0u);
  // The text alone would not show this: the window made again must also be a child of the frame's
  // window.
  EXPECT_EQ(GetParent(ControlWindow(back)), ControlWindow(Named(f, "Frame1")));
  ASSERT_TRUE(history.Undo());
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(FormText(f), kOpened);
}

TEST_F(DesignTest, FrontAndBackRestackTheWindowsAndMoveTheBlocksWhole) {
  const FormId f = Opened();
  ASSERT_NE(f, 0u);
  DesignHistory history(f);
  const HCTL first = Named(f, "First"), second = Named(f, "Second");
  const HCTL made = PlaceControl(f, "Fixo", 0, {120, 120, 900, 450}).hctl;
  ASSERT_NE(made, 0u);
  history.Changed();
  const std::string placed = *FormText(f);
  const std::vector<std::string> firstBlock = {"   Begin Fixo First  ' kept as written", "      Count           =   12",
                                               "      Left            =   240", "   End"};
  const std::vector<std::string> secondBlock = {"   Begin Fixo Second", "      Shade           =   2  'Deep", "   End"};
  const std::vector<std::string> madeBlock = {"   Begin Fixo Fixo1", "      Height          =   450",
                                              "      Left            =   120", "      Top             =   120",
                                              "      Width           =   900", "   End"};
  // Builds the whole file from blocks in the given order, between the fixed head and tail of
  // kOpened. The name hides the fixture's `form` for the rest of this test.
  auto form = [&](std::vector<std::vector<std::string>> blocks) {
    std::vector<std::string> lines = {"VERSION 2.00", "Begin Form Main", "   Caption         =   \"Main\"",
                                      "   Width           =   6000"};
    for (const auto& b : blocks) lines.insert(lines.end(), b.begin(), b.end());
    lines.insert(lines.end(), {"End", "' code"});
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  };
  // Checks the helper against the host's own output before any restacking, so later differences
  // come from the order of the blocks.
  ASSERT_EQ(placed, form({firstBlock, secondBlock, madeBlock}));
  // File order and window order are the same thing here: the first block is the bottom window, the
  // last one the top.
  EXPECT_EQ(Stack(FormWindow(f)), Windows({first, second, made}));

  ASSERT_TRUE(SetZOrder(first, ZOrder::Front));
  history.Changed();
  EXPECT_EQ(FormText(f), form({secondBlock, madeBlock, firstBlock}));
  EXPECT_EQ(Controls(f), (std::vector<HCTL>{second, made, first}));
  EXPECT_EQ(Stack(FormWindow(f)), Windows({second, made, first}));
  ASSERT_TRUE(SetZOrder(made, ZOrder::Back));
  history.Changed();
  EXPECT_EQ(FormText(f), form({madeBlock, secondBlock, firstBlock}));
  EXPECT_EQ(Stack(FormWindow(f)), Windows({made, second, first}));
  // A move that changes nothing still succeeds. It is not reported through Changed, so the two
  // undos below match the two real moves.
  ASSERT_TRUE(SetZOrder(made, ZOrder::Back));  // there already
  EXPECT_EQ(FormText(f), form({madeBlock, secondBlock, firstBlock}));
  EXPECT_FALSE(SetZOrder(0x7777, ZOrder::Front));
  // The order read back is the order saved.
  LoadResult again = LoadFormText(*FormText(f), "again.frm");
  ASSERT_TRUE(again.status) << again.status.message;
  EXPECT_EQ(FormText(again.form), FormText(f));

  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(FormText(f), form({secondBlock, madeBlock, firstBlock}));
  // The handles were taken before the moves and are still used after undo, so undo has to restack
  // the existing controls and keep their handles valid.
  EXPECT_EQ(Stack(FormWindow(f)), Windows({second, made, first}));
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(FormText(f), placed);
  EXPECT_EQ(Stack(FormWindow(f)), Windows({first, second, made}));
  ASSERT_TRUE(history.Redo());
  EXPECT_EQ(Stack(FormWindow(f)), Windows({second, made, first}));
}

TEST_F(DesignTest, AControlMovedIntoAContainerGoesWithItAndIsWrittenInsideItsBlock) {
  const FormId f = Opened();
  ASSERT_NE(f, 0u);
  DesignHistory history(f);
  const HCTL first = Named(f, "First");
  const HCTL frame = PlaceControl(f, "Frame", 0, {120, 60, 3000, 1500}).hctl;
  ASSERT_NE(frame, 0u);
  history.Changed();
  const std::string before = *FormText(f);
  // The place in pixels within the whole form, independent of the container. It must stay the same
  // through every change of parent below.
  const std::pair<int, int> where = PlaceInForm(FormWindow(f), ControlWindow(first));
  fix->count = 0;

  ASSERT_TRUE(SetContainer(first, frame));
  history.Changed();
  EXPECT_EQ(GetParent(ControlWindow(first)), ControlWindow(frame));
  EXPECT_EQ(ContainerOf(first), frame);
  EXPECT_EQ(PlaceInForm(FormWindow(f), ControlWindow(first)), where);  // where it stood
  // Left was 240, less the frame's 120 gives 120. First has no Top line and stands at its default
  // of 120, less the frame's 60 gives 60.
  EXPECT_EQ(GetProperty(first, "Left"), "120");
  EXPECT_EQ(GetProperty(first, "Top"), "60");
  EXPECT_EQ(EnclosingBlocks(first), std::vector<std::string>{"Frame1"});
  EXPECT_EQ(Log(VBM_PROPCHANGED).size(), 1u);  // its new place as one change
  // Its block, whole and one level in, inside the frame's.
  const std::string inside = *FormText(f);
  // The block now has a Top line it did not have before, because 60 is off the default. Its remark
  // on the Begin line moves along with it.
  EXPECT_NE(inside.find(Lines({"   Begin Fixo Second", "      Shade           =   2  'Deep", "   End",
                               "   Begin Frame Frame1", "      Caption         =   \"Frame1\"",
                               "      Height          =   1500",
                               "      Left            =   120", "      Top             =   60",
                               "      Width           =   3000", "      Begin Fixo First  ' kept as written",
                               "         Count           =   12", "         Left            =   120",
                               "         Top             =   60", "      End", "   End", "End"})),
            std::string::npos)
      << inside;
  // It moves with the frame.
  ASSERT_TRUE(SetProperty(frame, "Left", "600"));
  // The frame went from 120 to 600 twips, which is 480 twips or 32 pixels. It is put back right
  // after, so the form matches `inside` again without a step in the history.
  EXPECT_EQ(PlaceInForm(FormWindow(f), ControlWindow(first)), std::make_pair(where.first + 32, where.second));
  ASSERT_TRUE(SetProperty(frame, "Left", "120"));
  LoadResult again = LoadFormText(inside, "again.frm");
  ASSERT_TRUE(again.status) << again.status.message;
  EXPECT_TRUE(again.warnings.empty()) << again.warnings.front();
  EXPECT_EQ(FormText(again.form), inside);

  // Refused, nothing changed: a control that holds none, itself, one inside it.
  const HCTL second = Named(f, "Second");
  // Never reported to the history. It is deleted again after the refusals, so that the next
  // recorded step holds only the move out of the frame.
  const HCTL inner = PlaceControl(f, "Frame", frame, {0, 0, 900, 900}).hctl;
  ASSERT_NE(inner, 0u);
  // The last two would make a container lie inside itself, directly or through its own child.
  for (auto [what, into, said] : {std::tuple{frame, second, "holds no controls"}, std::tuple{frame, frame, "itself"},
                                  std::tuple{frame, inner, "lies inside it"}}) {
    Status st = SetContainer(what, into);
    EXPECT_FALSE(st) << said;
    EXPECT_NE(st.message.find(said), std::string::npos) << st.message;
  }
  ASSERT_TRUE(DeleteControl(inner));
  EXPECT_EQ(FormText(f), inside);

  // Out again onto the form: its block goes after the others, at its depth.
  ASSERT_TRUE(SetContainer(first, 0));
  history.Changed();
  EXPECT_EQ(GetParent(ControlWindow(first)), FormWindow(f));
  EXPECT_EQ(PlaceInForm(FormWindow(f), ControlWindow(first)), where);
  const std::string out = *FormText(f);
  // Left is 240 again and the Top line is gone, since 120 is the default. The block now stands
  // last and not first, so this text differs from `before`; only undo restores the old order.
  EXPECT_NE(out.find(Lines({"   End", "   Begin Fixo First  ' kept as written", "      Count           =   12",
                            "      Left            =   240", "   End", "End"})),
            std::string::npos)
      << out;

  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(FormText(f), inside);
  EXPECT_EQ(GetParent(ControlWindow(first)), ControlWindow(frame));
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(FormText(f), before);
  EXPECT_EQ(GetParent(ControlWindow(first)), FormWindow(f));
  EXPECT_EQ(PlaceInForm(FormWindow(f), ControlWindow(first)), where);
  ASSERT_TRUE(history.Redo());
  EXPECT_EQ(FormText(f), inside);
  EXPECT_EQ(PlaceInForm(FormWindow(f), ControlWindow(first)), where);
}

TEST_F(DesignTest, AnArrayElementTakesTheNameAndTheNextIndex) {
  const FormId f = Opened();
  ASSERT_NE(f, 0u);
  DesignHistory history(f);
  const HCTL first = Named(f, "First");
  fix->count = 0;
  // Asked for as "first", the element still gets the name as the existing control spells it.
  const PlaceResult one = PlaceArrayElement(f, "Fixo", 0, {120, 120, 900, 450}, "first");
  ASSERT_TRUE(one.status) << one.status.message;
  history.Changed();
  EXPECT_EQ(GetProperty(one.hctl, "Name"), "First");
  // The control was no array element until now: placing the second one turns it into element 0,
  // which adds an Index line to its block.
  EXPECT_EQ(ControlIndex(first), 0);
  EXPECT_EQ(ControlIndex(one.hctl), 1);
  bool told = false;  // the element 0 hears of its Index
  for (const HostfixMessage& m : Log(VBM_PROPCHANGED)) told = told || m.hctl == first;
  EXPECT_TRUE(told);
  const PlaceResult two = PlaceArrayElement(f, "Fixo", 0, {0, 0, 900, 450}, "First");
  ASSERT_TRUE(two.status) << two.status.message;
  EXPECT_EQ(ControlIndex(two.hctl), 2);
  const std::string text = *FormText(f);
  EXPECT_NE(text.find(Lines({"   Begin Fixo First  ' kept as written", "      Count           =   12",
                             "      Index           =   0", "      Left            =   240", "   End"})),
            std::string::npos)
      << text;
  LoadResult again = LoadFormText(text, "again.frm");
  ASSERT_TRUE(again.status) << again.status.message;
  EXPECT_EQ(FormText(again.form), text);

  // In turn: a class other than that of the array, a name no control has, and a class the host
  // does not know.
  for (auto [cls, name, said] : {std::tuple{"Frame", "First", "of one class"}, std::tuple{"Fixo", "Nobody", "no control"},
                                 std::tuple{"Gauge", "First", "Gauge"}}) {
    const PlaceResult refused = PlaceArrayElement(f, cls, 0, {0, 0, 10, 10}, name);
    EXPECT_FALSE(refused.status) << said;
    EXPECT_NE(refused.status.message.find(said), std::string::npos) << refused.status.message;
  }
  // The third element was placed without a call to Changed, so its placing and deletion fall into
  // one step. The first undo goes back over that step, the second over the placing of element 1.
  ASSERT_TRUE(DeleteControl(two.hctl));
  history.Changed();
  ASSERT_TRUE(history.Undo());
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(FormText(f), kOpened);
  // Undo also takes the Index off First again: it has none at all, which is not the same as index
  // 0.
  EXPECT_EQ(ControlIndex(first), std::nullopt);
}

TEST_F(DesignTest, AMoveThatWouldNestBlocksDeeperThanAFileHoldsIsRefused) {
  const FormId f = Opened();
  ASSERT_NE(f, 0u);
  // Frames inside frames, the innermost one's block 31 levels in.
  HCTL deepest = 0;
  // The first frame goes onto the form, as `deepest` is still 0, and each further one into the
  // frame before it.
  for (int level = 1; level <= 31; ++level) {
    deepest = PlaceControl(f, "Frame", deepest, {0, 0, 3000, 3000}).hctl;
    ASSERT_NE(deepest, 0u) << level;
  }
  const HCTL holder = PlaceControl(f, "Frame", 0, {0, 0, 1500, 1500}).hctl;
  ASSERT_NE(holder, 0u);
  // Without this control the frame alone would fit at level 32. It makes the case one where the
  // depth of what is moved along decides.
  ASSERT_TRUE(PlaceControl(f, "Fixo", holder, {0, 0, 300, 300}).status);
  const std::string before = *FormText(f);
  // The frame would go 32 levels in, the control inside it 33.
  const Status st = SetContainer(holder, deepest);
  EXPECT_FALSE(st);
  EXPECT_NE(st.message.find("deeper than 32"), std::string::npos) << st.message;
  EXPECT_EQ(ContainerOf(holder), 0u);
  EXPECT_EQ(FormText(f), before);
  // A control that holds none fits there, and the file reads back.
  ASSERT_TRUE(SetContainer(Named(f, "First"), deepest));
  LoadResult again = LoadFormText(*FormText(f), "again.frm");
  EXPECT_TRUE(again.status) << again.status.message;
}

TEST_F(DesignTest, AControlIsNotDrawnDeeperThanAFileHolds) {
  const FormId f = Opened();
  ASSERT_NE(f, 0u);
  HCTL deepest = 0;  // frames inside frames, the innermost one's block 32 levels in
  for (int level = 1; level <= 32; ++level) {
    deepest = PlaceControl(f, "Frame", deepest, {0, 0, 3000, 3000}).hctl;
    ASSERT_NE(deepest, 0u) << level;
  }
  const std::string before = *FormText(f);
  // 32 levels is the limit itself and still loads; the control placed next would have its block at
  // level 33.
  ASSERT_TRUE(LoadFormText(before, "deep.frm").status);
  const PlaceResult refused = PlaceControl(f, "Fixo", deepest, {0, 0, 300, 300});
  EXPECT_FALSE(refused.status);
  EXPECT_NE(refused.status.message.find("deeper than 32"), std::string::npos) << refused.status.message;
  EXPECT_EQ(FormText(f), before);
}

TEST_F(DesignTest, AMoveIntoAScaleThatCannotHoldThePlaceIsRefused) {
  // A picture one pixel wide whose scale makes each pixel more units than
  // any Width holds: the control's ten pixels are 4294967300 units.
  const std::string text = Lines({"VERSION 2.00", "Begin Form Main", "   Begin PictureBox picHuge",
                                  "      BorderStyle     =   0  'None", "      Height          =   15",
                                  "      ScaleMode       =   0  'User", "      ScaleHeight     =   429496730",
                                  "      ScaleWidth      =   429496730", "      Width           =   15", "   End",
                                  "   Begin Fixo First", "      Height          =   150", "      Width           =   150",
                                  "   End", "End"});
  LoadResult loaded = LoadFormText(text, "huge.frm");
  ASSERT_TRUE(loaded.status) << loaded.status.message;
  // A warning could mean that a scale line was not taken, and then the test would not reach the
  // large numbers it is about.
  ASSERT_TRUE(loaded.warnings.empty()) << loaded.warnings.front();
  const HCTL first = Named(loaded.form, "First"), pic = Named(loaded.form, "picHuge");
  ASSERT_NE(first, 0u);
  ASSERT_NE(pic, 0u);
  // 150 twips are 10 pixels, and 10 times 429496730 is 4294967300. That is 4 more than 2 to the
  // power of 32, so arithmetic cut to 32 bits would yield a Width of 4, which looks valid.
  const Status st = SetContainer(first, pic);
  EXPECT_FALSE(st) << *GetProperty(first, "Width");
  EXPECT_NE(st.message.find("is no value of Width"), std::string::npos) << st.message;
  EXPECT_EQ(ContainerOf(first), 0u);
  // The refusal must come before anything is altered: the container, the place and the text are
  // all as loaded.
  EXPECT_EQ(FormText(loaded.form), text);
}

}  // namespace
