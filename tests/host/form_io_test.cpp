// Tests of loading and saving forms with HOSTFIX controls: what a save
// writes, a load applied as one batch per control, the round trip that keeps
// every line the host does not use, broken forms that load nothing, and the
// save through a temporary file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host_test_util.h"
#include "text_lines.h"

namespace {

using namespace vk::host;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

class FormFileTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    dir = fs::path(::testing::TempDir()) / ("vantik_host_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
    HostTest::TearDown();
  }
  fs::path dir;
};

// A form as the host writes it: the form's own properties, then one control
// with its place and every other saved property that is not at its default,
// in name order.
const std::initializer_list<const char*> kSaved = {
    "VERSION 2.00",
    "Begin Form Form1",
    "   Caption         =   \"Form1\"",
    "   Height          =   3600",
    "   Left            =   0",
    "   Top             =   0",
    "   Width           =   4800",
    "   Begin Fixo Fixo1",
    "      Caption         =   \"Hi \"\"there\"\"\"",
    "      Count           =   12",
    "      Enabled         =   0   'False",
    "      Height          =   855",
    "      Left            =   300",
    "      Lit             =   -1  'True",
    "      Shade           =   2  'Deep",
    "      Top             =   120",
    "      Width           =   3615",
    "   End",
    "End",
};

TEST_F(FormFileTest, SavesAFormTheWayTheHostWritesIt) {
  HCTL a = AddControl(form, "Fixo");
  for (auto [name, text] : {std::pair{"Caption", "Hi \"there\""}, {"Count", "12"}, {"Enabled", "False"},
                            {"Left", "300"}, {"Lit", "True"}, {"Shade", "2"}, {"Quiet", "5"}, {"Info", "0"}})
    ASSERT_TRUE(SetProperty(a, name, text)) << name;
  EXPECT_EQ(FormText(form), Lines(kSaved));  // Quiet and Info are not saved
}

TEST_F(FormFileTest, LoadAppliesEachControlsPropertiesAsOneBatch) {
  fix->storeOnCreate = 30;  // the control stores Count when it is created, as Lumaro stores Length
  LoadResult r = LoadFormText(Lines(kSaved), "form1.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  EXPECT_TRUE(r.warnings.empty());
  std::vector<HCTL> controls = Controls(r.form);
  ASSERT_EQ(controls.size(), 1u);
  HCTL a = controls[0];
  std::vector<HostfixMessage> changed = Log(VBM_PROPCHANGED);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].hctl, a);
  EXPECT_EQ(changed[0].countSeen, 12);  // every value is stored when the one message arrives
  EXPECT_EQ(Get16(a, kFixCount), 12);
  EXPECT_EQ(Get16(a, kFixLit), -1);
  EXPECT_EQ(Get16(a, kFixShade), 2);
  EXPECT_EQ(Get16(a, kFixEnabled), 0);
  EXPECT_EQ(GetText(a, kFixCaption), "Hi \"there\"");
  EXPECT_EQ(GetText(a, kFixName), "Fixo1");
  EXPECT_FALSE(IsWindowEnabled(ControlWindow(a)));
  RECT rc;
  GetWindowRect(ControlWindow(a), &rc);
  EXPECT_EQ(rc.right - rc.left, 241);
  // Saved again unchanged, it is the same file.
  EXPECT_EQ(FormText(r.form), Lines(kSaved));
}

// Everything the host does not use: the form's other properties, comments,
// a control class no module registered (with a Fixo inside it), an unknown
// property of a Fixo, and the code after the form; and values spelt as the
// host writes them but not as it would be rewritten (1 for True, &H hex, a
// text in the comment).
const std::initializer_list<const char*> kRich = {
    "VERSION 2.00",
    "Begin Form Main",
    "   BackColor       =   &H00C0C0C0&",
    "   Caption         =   \"Signs\"",
    "   ClientHeight    =   4020",
    "   Height          =   4425",
    "   Icon            =   MAIN.FRX:0000",
    "   Left            =   1035",
    "   Top             =   1140",
    "   Width           =   7485",
    "   ' placed by hand",
    "   Begin MhGroup Frame1",
    "      Caption         =   \"Frame1\"",
    "      Begin Fixo Inside",
    "         Count           =   3",
    "      End",
    "   End",
    "   Begin Fixo Fixo1",
    "      Caption         =   \"\"",
    "      Count           =   &H7",
    "      Enabled         =   1  ' on",
    "      Height          =   855",
    "      Left            =   120",
    "      Lit             =   0  'False",
    "      Shade           =   1  ' 1 - Mid",
    "      Sparkle         =   3",
    "      Top             =   120",
    "      Visible         =   -1  'True",
    "      Width           =   3615",
    "   End",
    "End",
    "Option Explicit",
    "",
    "Sub Form_Load ()",
    "    Fixo1.Count = 1",
    "End Sub",
};

TEST_F(FormFileTest, RoundTripKeepsEveryLineTheHostDoesNotUse) {
  for (const char* eol : {"\r\n", "\n", "\r\r\n"}) {
    LoadResult r = LoadFormText(Lines(kRich, eol), "main.frm");
    ASSERT_TRUE(r.status) << r.status.message;
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_EQ(r.warnings[0].rfind("main.frm:12: control class MhGroup", 0), 0u) << r.warnings[0];
    EXPECT_NE(r.warnings[0].find("Begin MhGroup Frame1 is kept as it is and shown as a placeholder"), std::string::npos)
        << r.warnings[0];
    EXPECT_EQ(r.warnings[1].rfind("main.frm:26:7: Fixo1 (Fixo) has no property Sparkle", 0), 0u) << r.warnings[1];
    ASSERT_EQ(Controls(r.form).size(), 2u);  // the Fixo inside the unknown frame too
    EXPECT_EQ(GetProperty(Controls(r.form)[0], "Name"), "Inside");
    EXPECT_EQ(GetProperty(Controls(r.form)[1], "Enabled"), "True");
    EXPECT_EQ(GetFormProperty(r.form, "Caption"), "Signs");
    EXPECT_EQ(FormText(r.form), Lines(kRich, eol));
    CloseForm(r.form);
  }
}

// A change is a change of its own lines only: a value in place (with its
// comment kept), a value new to a block inserted in name order in the
// block's style, a rename on the Begin line, a removed block dropped, and a
// control placed since written as the host writes one. The file's LF line
// ends go on the new lines too.
TEST_F(FormFileTest, SaveRewritesOnlyWhatChanged) {
  const std::string loose = Lines({"VERSION 2.00", "Begin Form F", "  ClientTop=5  ' mine", "begin fixo Keep ' kept",
                                   "Count=4 ' four", "  Odd = \"x\"", "End", "Begin Fixo Gone", "End", "End", "' code"},
                                  "\n");
  LoadResult r = LoadFormText(loose, "f.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  EXPECT_EQ(FormText(r.form), loose);
  std::vector<HCTL> controls = Controls(r.form);
  ASSERT_EQ(controls.size(), 2u);
  ASSERT_TRUE(SetProperty(controls[0], "Count", "99"));
  ASSERT_TRUE(SetProperty(controls[0], "Shade", "2"));
  ASSERT_TRUE(SetProperty(controls[0], "Name", "Held"));
  ASSERT_TRUE(SetFormProperty(r.form, "Width", "6000"));
  RemoveControl(controls[1]);
  HCTL added = AddControl(r.form, "Fixo");
  ASSERT_TRUE(SetProperty(added, "Lit", "True"));
  EXPECT_EQ(FormText(r.form), Lines({
                                  "VERSION 2.00",
                                  "Begin Form F",
                                  "  ClientTop=5  ' mine",
                                  "  Width    =6000",
                                  "begin fixo Held ' kept",
                                  "Count=99 ' four",
                                  "  Odd = \"x\"",
                                  "Shade=2  'Deep",
                                  "End",
                                  "   Begin Fixo Fixo1",
                                  "      Height          =   855",
                                  "      Left            =   120",
                                  "      Lit             =   -1  'True",
                                  "      Top             =   120",
                                  "      Width           =   3615",
                                  "   End",
                                  "End",
                                  "' code",
                              },
                                  "\n"));
}

// Values that are written the host's way but differ in spelling are kept:
// only a value that changes is rewritten, whatever its line looked like.
TEST_F(FormFileTest, OneChangedPropertyIsAOneLineDiff) {
  const std::string text = Lines(kRich);
  LoadResult r = LoadFormText(text, "main.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  ASSERT_TRUE(SetProperty(Controls(r.form)[1], "Count", "8"));
  const std::string saved = *FormText(r.form);
  std::vector<std::string> before, after;
  for (auto [bytes, lines] : {std::pair{&text, &before}, {&saved, &after}}) {
    size_t start = 0;
    for (size_t end; (end = bytes->find("\r\n", start)) != std::string::npos; start = end + 2)
      lines->push_back(bytes->substr(start, end - start));
  }
  ASSERT_EQ(after.size(), before.size());
  std::vector<std::string> changed;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i]) changed.push_back(before[i] + " -> " + after[i]);
  EXPECT_EQ(changed, std::vector<std::string>{"      Count           =   &H7 ->       Count           =   8"});
}

TEST_F(FormFileTest, ControlsNestInsideControls) {
  const std::string text = Lines({"VERSION 2.00", "Begin Form F", "   Begin Fixo Outer", "      Left = 300",
                                  "      Begin Fixo Inner", "         Left            =   150", "      End", "   End",
                                  "End"});
  LoadResult r = LoadFormText(text, "nest.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  std::vector<HCTL> controls = Controls(r.form);
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(GetParent(ControlWindow(controls[1])), ControlWindow(controls[0]));
  RECT outer, inner;
  GetWindowRect(ControlWindow(controls[0]), &outer);
  GetWindowRect(ControlWindow(controls[1]), &inner);
  EXPECT_EQ(inner.left - outer.left, 10);  // a child window is placed inside its parent
  EXPECT_EQ(EnclosingBlocks(controls[1]), std::vector<std::string>{"Outer"});
  EXPECT_EQ(FormText(r.form), text);
}

// A control inside blocks of classes neither a module nor the host has (a
// third party's panel holding its group box) has no window around it but the form's: its window is
// placed at its own Left and Top plus those of each block around it, and
// moves with its own Left. The blocks stay as they were.
TEST_F(FormFileTest, ControlsInsideUnknownBlocksArePlacedThroughThem) {
  const std::string text = Lines({"VERSION 2.00", "Begin Form F", "   Begin MhPanel Picture1 ", "      Left = 300",
                                  "      Top = 150", "      Begin MhGroup Frame1 ", "         Left = &H96",
                                  "         Top = 600", "         Begin Fixo Deep", "            Left = 45",
                                  "            Top = 30", "         End", "      End", "   End", "End"});
  LoadResult r = LoadFormText(text, "deep.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  ASSERT_EQ(Controls(r.form).size(), 1u);
  HCTL deep = Controls(r.form)[0];
  EXPECT_EQ(GetParent(ControlWindow(deep)), FormWindow(r.form));
  EXPECT_EQ(EnclosingBlocks(deep), (std::vector<std::string>{"Picture1", "Frame1"}));
  auto place = [&] { return PlaceInForm(FormWindow(r.form), ControlWindow(deep)); };
  EXPECT_EQ(place(), std::pair((300 + 150 + 45) / 15, (150 + 600 + 30) / 15));
  ASSERT_TRUE(SetProperty(deep, "Left", "90"));
  EXPECT_EQ(place().first, (300 + 150 + 90) / 15);
  EXPECT_EQ(GetProperty(deep, "Left"), "90");  // its own Left, as the file says it
  const std::string saved = *FormText(r.form);
  EXPECT_NE(saved.find("            Left = 90\r\n"), std::string::npos) << saved;
}

TEST_F(FormFileTest, BrokenFormsLoadNothing) {
  struct Case {
    const char* what;
    std::string text;
    const char* where;    // file:line:column the message starts with
    const char* message;  // a part of the message
  };
  auto withBad = [](std::initializer_list<const char*> controlLines) {
    std::string out = "VERSION 2.00\r\nBegin Form F\r\n   Begin Fixo Good\r\n      Count = 5\r\n   End\r\n"
                      "   Begin Fixo Bad\r\n";
    for (const char* line : controlLines) out += std::string(line) + "\r\n";
    return out + "   End\r\nEnd\r\n";
  };
  // Two blocks named A (lines 3 and 6), each of its class with one line.
  auto twoNamedA = [](std::string first, const char* firstLine, std::string second, const char* secondLine) {
    return Lines({"VERSION 2.00", "Begin Form F", ("   Begin " + first + " A").c_str(), firstLine, "   End",
                  ("   Begin " + second + " A").c_str(), secondLine, "   End", "End"});
  };
  const Case cases[] = {
      {"integer out of range", withBad({"      Count           =   40000"}), "bad.frm:7:27: ", "Bad.Count: \"40000\""},
      {"Boolean yes", withBad({"      Lit = yes"}), "bad.frm:7:13: ", "use True, False or a number"},
      {"a raw control byte in a value, escaped", withBad({"      Count = 1\x1b[2J"}), "bad.frm:7:15: ",
       "\"1\\x1B[2J\" is no value"},
      {"enumerated above enumMax", withBad({"      Shade = 3"}), "bad.frm:7:15: ", "0 to 2"},
      {"caption without quotes", withBad({"      Caption = Hello"}), "bad.frm:7:17: ", "double quotes"},
      {"number in quotes", withBad({"      Count = \"5\""}), "bad.frm:7:15: ", "needs a number"},
      {"hexadecimal out of range", withBad({"      Width = &H8000&"}), "bad.frm:7:15: ", "Bad.Width"},
      {"form size below 0", Lines({"VERSION 2.00", "Begin Form F", "   Width = -1", "End"}), "bad.frm:3:12: ",
       "form F"},
      {"block never closed", withBad({"      Begin Fixo Deeper"}), "bad.frm:2:1: ", "Begin Form F is not closed"},
      {"a line that is no property", withBad({"      Count 5"}), "bad.frm:7:7: ", "expected a property"},
      // Names: at most 40 characters, once in a form but for the elements
      // of a control array, which each have their own Index.
      {"a name of 41 characters",
       Lines({"VERSION 2.00", "Begin Form F", ("   Begin Fixo " + std::string(41, 'n')).c_str(), "   End", "End"}),
       "bad.frm:3:15: ", "is 41 characters long; a name has at most 40"},
      {"a name of 100,000 characters",
       Lines({"VERSION 2.00", "Begin Form F", ("   Begin Frame A" + std::string(99999, 'n')).c_str(), "   End", "End"}),
       "bad.frm:3:16: ", "is 100000 characters long"},
      {"a name twice", withBad({"   End", "   Begin Fixo good"}), "bad.frm:8:15: ",
       "a second control named good (the first is on line 3)"},
      {"a name twice, once in an unknown block",
       Lines({"VERSION 2.00", "Begin Form F", "   Begin Frame Box", "      Begin Fixo Sign", "      End", "   End",
              "   Begin Label Sign", "   End", "End"}),
       "bad.frm:7:16: ", "a second control named Sign (the first is on line 4)"},
      {"an array element without an Index", twoNamedA("Fixo", "      Index = 0", "Fixo", "      ' none"),
       "bad.frm:6:15: ", "a second control named A"},
      {"an Index twice", twoNamedA("Fixo", "      Index = 1", "Fixo", "      Index = &H1"), "bad.frm:6:15: ",
       "A(1) is there twice: on line 3 and here"},
      {"an array of two classes", twoNamedA("Fixo", "      Index = 0", "Label", "      Index = 1"), "bad.frm:6:16: ",
       "A is a control array of class Fixo (line 3); this element is a Label"},
  };
  const vk::platform::LiveCounts before = vk::platform::Live();
  for (const Case& c : cases) {
    fix->count = 0;
    LoadResult r = LoadFormText(c.text, "bad.frm");
    EXPECT_FALSE(r.status) << c.what;
    EXPECT_EQ(r.status.message.rfind(c.where, 0), 0u) << c.what << ": " << r.status.message;
    EXPECT_NE(r.status.message.find(c.message), std::string::npos) << c.what << ": " << r.status.message;
    EXPECT_EQ(r.form, 0u);
    EXPECT_EQ(Forms(), std::vector<FormId>{form}) << c.what;
    EXPECT_EQ(fix->count, 0) << c.what << ": no control was made, not even the good one";
    EXPECT_EQ(vk::platform::Live(), before) << c.what;
    EXPECT_LT(r.status.message.size(), 300u) << c.what << ": a message quotes a little of the file, not all of it";
  }
}

// A form file is read whole in pieces, from a file or a pipe (which has no
// size), up to a limit that no form the host wrote comes near.
TEST_F(FormFileTest, LoadReadsTheWholeFileFromAFileOrAPipeUpToALimit) {
  // Wider than a piece of the read: a caption of 100,000 characters.
  HCTL a = AddControl(form, "Fixo");
  ASSERT_TRUE(SetProperty(a, "Caption", std::string(100000, 'x')));
  const std::string text = *FormText(form);
  ASSERT_GT(text.size(), 64u * 1024);
  const fs::path file = dir / "wide.frm";
  WriteFile(file, text);
  LoadResult fromFile = LoadForm(file.string());
  ASSERT_TRUE(fromFile.status) << fromFile.status.message;
  EXPECT_EQ(FormText(fromFile.form), text);

  const fs::path pipe = dir / "pipe.frm";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::thread writer([&] { WriteFile(pipe, text); });
  LoadResult fromPipe = LoadForm(pipe.string());
  writer.join();
  ASSERT_TRUE(fromPipe.status) << fromPipe.status.message;
  EXPECT_EQ(FormText(fromPipe.form), text);

  const fs::path big = dir / "big.frm";
  WriteFile(big, std::string(16 * 1024 * 1024 + 1, ' '));
  LoadResult tooBig = LoadForm(big.string());
  EXPECT_FALSE(tooBig.status);
  EXPECT_NE(tooBig.status.message.find("big.frm is too large for a form (over 16777216 bytes)"), std::string::npos)
      << tooBig.status.message;

  LoadResult absent = LoadForm((dir / "absent.frm").string());
  EXPECT_NE(absent.status.message.find("absent.frm: No such file or directory"), std::string::npos)
      << absent.status.message;
}

// A control array: the elements share a name, each with its own Index, all
// made in file order and saved back as they were.
TEST_F(FormFileTest, ControlArrayElementsAreEachMade) {
  const std::string text = Lines({"VERSION 2.00", "Begin Form F", "   Begin Fixo Cell", "      Index = 1", "   End",
                                  "   Begin Fixo cell", "      Index = 0", "   End", "End"});
  LoadResult r = LoadFormText(text, "array.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  ASSERT_EQ(Controls(r.form).size(), 2u);
  EXPECT_EQ(ControlIndex(Controls(r.form)[0]), 1);
  EXPECT_EQ(ControlIndex(Controls(r.form)[1]), 0);
  EXPECT_EQ(ControlIndex(form), std::nullopt);
  EXPECT_EQ(FormText(r.form), text);
}

TEST_F(FormFileTest, SaveReplacesTheFileThroughATemporaryFile) {
  HCTL a = AddControl(form, "Fixo");
  const fs::path file = dir / "form1.frm";
  WriteFile(file, "old");
  ASSERT_TRUE(SaveForm(form, file.string()));
  EXPECT_EQ(ReadFile(file), *FormText(form));
  std::vector<fs::path> entries{fs::directory_iterator(dir), fs::directory_iterator()};
  EXPECT_EQ(entries, std::vector<fs::path>{file});  // no temporary file left

  // Load what was saved.
  LoadResult r = LoadForm(file.string());
  ASSERT_TRUE(r.status) << r.status.message;
  EXPECT_EQ(FormText(r.form), FormText(form));

  Status missing = SaveForm(form, (dir / "no" / "such.frm").string());
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.message.find("such.frm"), std::string::npos) << missing.message;

  // The rename fails over a folder: the folder stays, no temporary file is left.
  const fs::path folder = dir / "folder.frm";
  fs::create_directories(folder / "inside");
  Status overFolder = SaveForm(form, folder.string());
  EXPECT_FALSE(overFolder);
  EXPECT_NE(overFolder.message.find("folder.frm"), std::string::npos) << overFolder.message;
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  entries.assign(fs::directory_iterator(dir), fs::directory_iterator());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<fs::path>{folder, file}));

  if (::geteuid() != 0) {  // permissions do not stop root
    ASSERT_TRUE(SetProperty(a, "Count", "1"));
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
    Status failed = SaveForm(form, file.string());
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_FALSE(failed);
    EXPECT_NE(failed.message.find(file.string()), std::string::npos) << failed.message;
    EXPECT_EQ(ReadFile(file), *FormText(r.form));  // the old file, as it was
  }

  LoadResult absent = LoadForm((dir / "absent.frm").string());
  EXPECT_FALSE(absent.status);
  EXPECT_NE(absent.status.message.find("absent.frm"), std::string::npos);
  LoadResult fromFolder = LoadForm(folder.string());
  EXPECT_FALSE(fromFolder.status);
  EXPECT_NE(fromFolder.status.message.find("folder.frm: it is a directory"), std::string::npos) << fromFolder.status.message;
}

}  // namespace
