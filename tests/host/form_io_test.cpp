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
// with every saved property in name order.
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
    "      Enabled         =   0  'False",
    "      Height          =   855",
    "      Left            =   300",
    "      Lit             =   -1  'True",
    "      Shade           =   2  ' 2 - Deep",
    "      Top             =   120",
    "      Visible         =   -1  'True",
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
// property of a Fixo, and the code after the form.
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
    "   Begin Frame Frame1",
    "      Caption         =   \"Frame1\"",
    "      Begin Fixo Inside",
    "         Count           =   3",
    "      End",
    "   End",
    "   Begin Fixo Fixo1",
    "      Caption         =   \"\"",
    "      Count           =   7",
    "      Enabled         =   -1  'True",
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
  for (const char* eol : {"\r\n", "\n"}) {
    LoadResult r = LoadFormText(Lines(kRich, eol), "main.frm");
    ASSERT_TRUE(r.status) << r.status.message;
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_EQ(r.warnings[0].rfind("main.frm:12: control class Frame", 0), 0u) << r.warnings[0];
    EXPECT_NE(r.warnings[0].find("Begin Frame Frame1"), std::string::npos) << r.warnings[0];
    EXPECT_EQ(r.warnings[1].rfind("main.frm:26:7: Fixo1 (Fixo) has no property Sparkle", 0), 0u) << r.warnings[1];
    EXPECT_EQ(Controls(r.form).size(), 1u);  // the Fixo inside the skipped frame is not made
    EXPECT_EQ(GetFormProperty(r.form, "Caption"), "Signs");
    EXPECT_EQ(FormText(r.form), Lines(kRich));
    CloseForm(r.form);
  }
}

TEST_F(FormFileTest, SaveRewritesOnlyTheHostsLines) {
  // Loose spacing and comments are kept on the lines the host does not own.
  const std::string loose = Lines({"VERSION 2.00", "Begin Form F", "  ClientTop=5  ' mine", "Begin Fixo Keep",
                                   "Count=4", "  Odd = \"x\"", "End", "Begin Fixo Gone", "End", "End", "' code"},
                                  "\n");
  LoadResult r = LoadFormText(loose, "f.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  std::vector<HCTL> controls = Controls(r.form);
  ASSERT_EQ(controls.size(), 2u);
  ASSERT_TRUE(SetProperty(controls[0], "Count", "99"));
  RemoveControl(controls[1]);
  HCTL added = AddControl(r.form, "Fixo");
  ASSERT_TRUE(SetProperty(added, "Lit", "True"));
  EXPECT_EQ(FormText(r.form), Lines({
                                  "VERSION 2.00",
                                  "Begin Form F",
                                  "  ClientTop=5  ' mine",
                                  "   Caption         =   \"F\"",
                                  "   Height          =   3600",
                                  "   Left            =   0",
                                  "   Top             =   0",
                                  "   Width           =   4800",
                                  "   Begin Fixo Keep",
                                  "      Count           =   99",
                                  "  Odd = \"x\"",
                                  "      Caption         =   \"\"",
                                  "      Enabled         =   -1  'True",
                                  "      Height          =   855",
                                  "      Left            =   120",
                                  "      Lit             =   0  'False",
                                  "      Shade           =   1  ' 1 - Mid",
                                  "      Top             =   120",
                                  "      Visible         =   -1  'True",
                                  "      Width           =   3615",
                                  "   End",
                                  "   Begin Fixo Fixo1",
                                  "      Caption         =   \"\"",
                                  "      Count           =   7",
                                  "      Enabled         =   -1  'True",
                                  "      Height          =   855",
                                  "      Left            =   120",
                                  "      Lit             =   -1  'True",
                                  "      Shade           =   1  ' 1 - Mid",
                                  "      Top             =   120",
                                  "      Visible         =   -1  'True",
                                  "      Width           =   3615",
                                  "   End",
                                  "End",
                                  "' code",
                              }));
}

TEST_F(FormFileTest, ControlsNestInsideControls) {
  LoadResult r = LoadFormText(Lines({"VERSION 2.00", "Begin Form F", "   Begin Fixo Outer", "      Begin Fixo Inner",
                                     "         Left            =   150", "      End", "   End", "End"}),
                              "nest.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  std::vector<HCTL> controls = Controls(r.form);
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(GetParent(ControlWindow(controls[1])), ControlWindow(controls[0]));
  std::string saved = *FormText(r.form);
  EXPECT_NE(saved.find("   Begin Fixo Outer\r\n"), std::string::npos);
  EXPECT_NE(saved.find("      Begin Fixo Inner\r\n         Left            =   150\r\n"
                       "         Caption         =   \"\"\r\n"),
            std::string::npos)
      << saved;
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
  const Case cases[] = {
      {"integer out of range", withBad({"      Count           =   40000"}), "bad.frm:7:27: ", "Bad.Count: \"40000\""},
      {"Boolean 1", withBad({"      Lit = 1  'True"}), "bad.frm:7:13: ", "use True, False, -1 or 0"},
      {"enumerated above enumMax", withBad({"      Shade = 3"}), "bad.frm:7:15: ", "0 to 2"},
      {"caption without quotes", withBad({"      Caption = Hello"}), "bad.frm:7:17: ", "double quotes"},
      {"number in quotes", withBad({"      Count = \"5\""}), "bad.frm:7:15: ", "needs a number"},
      {"colour for a size", withBad({"      Width = &H00FF&"}), "bad.frm:7:15: ", "Bad.Width"},
      {"form size below 0", Lines({"VERSION 2.00", "Begin Form F", "   Width = -1", "End"}), "bad.frm:3:12: ",
       "form F"},
      {"block never closed", withBad({"      Begin Fixo Deeper"}), "bad.frm:2:1: ", "Begin Form F is not closed"},
      {"a line that is no property", withBad({"      Count 5"}), "bad.frm:7:7: ", "expected a property"},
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
  }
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
