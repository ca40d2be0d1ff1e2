// vkrc_test.cpp: the resource compiler's checks. A bad line must be named by
// file, line and column with what is wrong, and a bad picture must be refused
// before anything is copied out of it; good scripts compile to the template
// and group layouts the platform reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "vantik/module_abi.h"
#include "vkrc.h"

namespace {

using vk::rc::CompileRc;
using vk::rc::ParseDef;

// One faulty input and the error it must cause. The .def cases look for the message anywhere in
// the error, the .rc cases need it at the very start. The text is a borrowed pointer, so a string
// built at run time must outlive the table that uses it.
struct BadCase {
  const char* what;
  const char* text;
  const char* message;  // must appear in the error, which starts with file:line:column
};

TEST(VkrcDef, BadLinesAreNamedByFileLineAndColumn) {
  // Past the platform's limits, so that the module would only fail to load.
  const std::string longDescription = "LIBRARY M\nDESCRIPTION '" + std::string(257, 'd') + "'\n";
  // The name has 65 characters; the expected message quotes just its first letters, which is
  // enough for the search below.
  const std::string longExport = "LIBRARY M\nEXPORTS\n  " + std::string(65, 'P') + " @1\n";
  std::string manyExports = "LIBRARY M\nEXPORTS\n";
  for (int i = 1; i <= 1025; ++i) manyExports += "  P" + std::to_string(i) + " @" + std::to_string(i) + "\n";
  std::string manySegments = "LIBRARY M\nSEGMENTS\n";
  for (int i = 1; i <= 255; ++i) manySegments += "  S" + std::to_string(i) + " SIZE 1\n";
  // Lines and columns count from 1 and point at the offending word: in "HEAPSIZE 70000" the number
  // starts at column 10. A missing LIBRARY statement has no place to point to, so its message
  // names the file alone.
  const BadCase cases[] = {
      {"no module name", "DESCRIPTION 'x'\n", "m.def: no LIBRARY statement"},
      {"program, not library", "NAME APP\n", "m.def:1:1: NAME defines a program"},
      {"long module name", "LIBRARY TOOLONGNAME\n", "m.def:1:9: module name \"TOOLONGNAME\" is longer than 8"},
      {"unquoted description", "LIBRARY M\nDESCRIPTION text\n", "m.def:2:1: DESCRIPTION needs one quoted text"},
      {"unterminated quote", "LIBRARY M\nDESCRIPTION 'text\n", "m.def:2:13: unterminated quoted text"},
      {"bad version", "LIBRARY M\nEXETYPE WINDOWS 3.x\n", "m.def:2:17: \"3.x\" is not a version"},
      {"later version", "LIBRARY M\nEXETYPE WINDOWS 3.11\n", "m.def:2:17: version 3.11 is later than the platform's 3.10"},
      {"heap too big", "LIBRARY M\nHEAPSIZE 70000\n", "m.def:2:10: 70000 is larger than 65535"},
      {"heap not a number", "LIBRARY M\nHEAPSIZE lots\n", "m.def:2:10: \"lots\" is not a number"},
      {"bad attribute", "LIBRARY M\nDATA MOVEABLE WOBBLY\n", "m.def:2:15: unknown segment attribute \"WOBBLY\""},
      {"export without ordinal", "LIBRARY M\nEXPORTS\n  PROC\n", "m.def:3:3: export \"PROC\" needs an ordinal"},
      {"ordinal zero", "LIBRARY M\nEXPORTS\n  PROC @0\n", "m.def:3:9: ordinal 0 is not allowed"},
      {"ordinal twice", "LIBRARY M\nEXPORTS\n  A @1\n  B @1\n", "m.def:4:6: ordinal 1 is already given to A"},
      {"name twice", "LIBRARY M\nEXPORTS\n  A @1\n  A @2\n", "m.def:4:3: export \"A\" is listed twice"},
      {"name twice in another case", "LIBRARY M\nEXPORTS\n  Proc @1\n  PROC @2\n", "m.def:4:3: export \"PROC\" is listed twice"},
      {"long export name", longExport.c_str(), "m.def:3:3: export name \"PPPP"},
      {"too many exports", manyExports.c_str(), "m.def:1027:3: more than 1024 exports"},
      {"long description", longDescription.c_str(), "m.def:2:13: DESCRIPTION is longer than 256 characters"},
      {"alias", "LIBRARY M\nEXPORTS\n  A=B @1\n", "m.def:3:4: export aliases are not supported"},
      {"junk after ordinal", "LIBRARY M\nEXPORTS\n  A @1 PRIVATE\n", "m.def:3:8: unexpected \"PRIVATE\""},
      {"imports", "LIBRARY M\nIMPORTS X.Y\n", "m.def:2:1: IMPORTS is not supported"},
      {"segment without size", "LIBRARY M\nSEGMENTS\n  S SIZE\n", "m.def:3:5: SIZE needs a number"},
      {"too many segments", manySegments.c_str(), "m.def:257:3: more than 256 segments"},
      {"segment twice", "LIBRARY M\nSEGMENTS\n  S SIZE 1\n  s SIZE 2\n", "m.def:4:3: segment \"s\" is listed twice"},
      {"stray word", "LIBRARY M\nWHATEVER\n", "m.def:2:1: unknown statement \"WHATEVER\""},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh result and error per case, so a message left by one case can't satisfy the next.
    vk::rc::ModuleDef def;
    std::string error;
    EXPECT_FALSE(ParseDef("m.def", c.text, &def, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // A NUL would cut the export's name short in the module.
  const char withNul[] = "LIBRARY M\nEXPORTS\n  A\0B @1\n";
  vk::rc::ModuleDef def;
  std::string error;
  // The explicit length keeps the NUL inside the text and drops the literal's own terminator;
  // built from the bare pointer, the string would end after "A".
  EXPECT_FALSE(ParseDef("m.def", std::string(withNul, sizeof withNul - 1), &def, &error));
  EXPECT_EQ(error, "m.def: the module definition holds a NUL byte");
}

TEST(VkrcDef, ReadsEveryStatement) {
  // Mixes the spellings the parser must accept: both kinds of quotes, a semicolon inside a quoted
  // text, a hexadecimal number, a statement with its first entry on the same line, and trailing
  // comments.
  const char* text =
      "; a comment\n"
      "LIBRARY demo\n"
      "DESCRIPTION \"A demo; with a semicolon\"\n"
      "EXETYPE WINDOWS 3.1\n"
      "CODE MOVEABLE PRELOAD DISCARDABLE\n"
      "DATA FIXED SINGLE\n"
      "HEAPSIZE 0x400\n"
      "SEGMENTS FAR1 CLASS 'FAR_BSS' SHARED SIZE 100\n"
      "EXPORTS\n"
      "  Second @7 RESIDENTNAME ; comment\n"
      "  FIRST @2\n";
  vk::rc::ModuleDef def;
  std::string error;
  ASSERT_TRUE(ParseDef("d.def", text, &def, &error)) << error;
  // The module name is put in capitals, unlike the export names below.
  EXPECT_EQ(def.name, "DEMO");
  EXPECT_EQ(def.description, "A demo; with a semicolon");
  // 3.1 is read as 3.10, so the minor byte is 10, not 1. This is also why 3.11 counts as later
  // than the platform in the cases above.
  EXPECT_EQ(def.expectedVersion, 0x030A);
  EXPECT_EQ(def.heapSize, 1024);
  // Code first, then data, then the entries under SEGMENTS in the order written.
  ASSERT_EQ(def.segments.size(), 3u);
  // DISCARDABLE is accepted but leaves no flag behind.
  EXPECT_EQ(def.segments[0].flags, VK_SEGF_MOVEABLE | VK_SEGF_PRELOAD);
  // FIXED gives neither of the loading flags, and SINGLE stands for one shared automatic data
  // segment.
  EXPECT_EQ(def.segments[1].flags, VK_SEGF_SHARED | VK_SEGF_AUTODATA);
  EXPECT_EQ(def.segments[2].flags, VK_SEGF_SHARED);
  EXPECT_EQ(def.segments[2].size, 100u);
  ASSERT_EQ(def.exports.size(), 2u);
  EXPECT_EQ(def.exports[0].name, "Second");  // export names keep their case
  // Exports keep the order of the file: ordinal 7 comes before 2.
  EXPECT_EQ(def.exports[0].ordinal, 7);
  EXPECT_EQ(def.exports[1].ordinal, 2);
}

// Gives each script test a temporary folder holding one good bitmap and one good icon. Tests add
// damaged files with Write() and run a script with Compile(), which leaves its output in
// resources_ and deps_ for the test to look at.
class VkrcScript : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder's, so tests running at the same time in separate
    // processes don't delete each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("vkrc_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    // Overwriting matters when an aborted run has left its folder behind; without it the copy
    // would throw.
    std::filesystem::copy_file(std::filesystem::path(VK_RESOURCES_DIR) / "led8014.bmp", dir_ / "led.bmp",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(std::filesystem::path(VK_RESOURCES_DIR) / "about.ico", dir_ / "icon.ico",
                               std::filesystem::copy_options::overwrite_existing);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Binary mode keeps newline bytes as they are. The stream is a temporary, so it is flushed and
    // closed at the end of the statement, before a compile opens the file.
    std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
  }
  // The script itself is passed as text and isn't written to disk; s.rc is just the name that
  // messages carry, and file names in the script are looked up in the test's folder. Clearing
  // first means the counts belong to this call alone.
  bool Compile(const std::string& text, std::string* error) {
    resources_.clear();
    deps_.clear();
    return CompileRc("s.rc", text, dir_.string(), &resources_, &deps_, error);
  }

  std::filesystem::path dir_;
  std::vector<vk::rc::Resource> resources_;
  std::vector<std::string> deps_;
};

TEST_F(VkrcScript, BadLinesAreNamedByFileLineAndColumn) {
  const BadCase cases[] = {
      {"unknown type", "1 CURSOR \"led.bmp\"\n", "s.rc:1:3: unknown resource type \"CURSOR\""},
      {"missing file", "\n  7 BITMAP \"nothere.bmp\"\n", "s.rc:2:12: cannot read \"nothere.bmp\""},
      {"a folder, not a file", "ABOUT ICON \"\"\n", "s.rc:1:12: cannot read \"\" ("},
      {"a device, not a file", "1 BITMAP \"/dev/zero\"\n", "s.rc:1:10: cannot read \"/dev/zero\" (/dev/zero: not a file)"},
      {"number zero", "0 BITMAP \"led.bmp\"\n", "s.rc:1:1: resource number 0 is out of range"},
      {"twice", "1 BITMAP \"led.bmp\"\n1 BITMAP led.bmp\n", "s.rc:2:1: resource 1 is defined twice"},
      {"not a picture", "1 BITMAP \"icon.ico\"\n", "s.rc:1:10: "},
      {"unterminated string", "D DIALOG 0, 0, 1, 1\nCAPTION \"open\n", "s.rc:2:9: unterminated string"},
      {"unterminated comment", "/* no end\n1 BITMAP x\n", "s.rc:1:1: unterminated comment"},
      {"preprocessor", "#include \"x.h\"\n", "s.rc:1:1: preprocessor lines are not supported"},
      {"missing comma", "D DIALOG 0, 0 1, 1\nBEGIN\nEND\n", "s.rc:1:15: expected ','"},
      {"position too big", "D DIALOG 0, 40000, 1, 1\nBEGIN\nEND\n", "s.rc:1:13: a position 40000 is out of range"},
      {"unknown style", "D DIALOG 0, 0, 1, 1\nSTYLE WS_POPUP | WS_FANCY\nBEGIN\nEND\n", "s.rc:2:18: unknown style \"WS_FANCY\""},
      {"font flag without font", "D DIALOG 0, 0, 1, 1\nSTYLE 0x40\nBEGIN\nEND\n", "s.rc:2:1: the style asks for the dialog's own font"},
      {"unknown class", "D DIALOG 0, 0, 1, 1\nBEGIN\n CONTROL \"x\", 1, \"LISTBOX\", 0, 1, 2, 3, 4\nEND\n",
       "s.rc:3:18: unknown control class \"LISTBOX\""},
      {"unknown control", "D DIALOG 0, 0, 1, 1\nBEGIN\n  SLIDER \"x\", 1, 1, 2, 3, 4\nEND\n",
       "s.rc:3:3: unknown control statement \"SLIDER\""},
      {"no end", "D DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT \"x\", 1, 1, 2, 3, 4\n", "s.rc:4:1: expected a control statement or END, found the end of the file"},
      {"text not quoted", "D DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT x, 1, 1, 2, 3, 4\nEND\n", "s.rc:3:9: expected the control's text in quotes"},
      {"bad escape", "D DIALOG 0, 0, 1, 1\nCAPTION \"a\\q\"\nBEGIN\nEND\n", "s.rc:2:9: unknown escape \\q"},
      {"bad hex", "0x1G BITMAP \"led.bmp\"\n", "s.rc:1:1: \"0x1G\" is not a number"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(Compile(c.text, &error));
    // rfind with position 0 can match at the start only, so this is a prefix test: the place must
    // be right, and the rest of the message may be longer than the table's text.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
}

TEST_F(VkrcScript, BadPicturesAreRefusedWithTheirFileNamed) {
  std::vector<uint8_t> good;
  std::string error;
  ASSERT_TRUE(vk::rc::ReadFile((dir_ / "led.bmp").string(), &good, &error)) << error;
  // Copies the good file and overwrites bytes from the given offset, so each case has a single
  // fault. The patch must lie within the file, because the copy doesn't grow.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good;
    for (size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
    return b;
  };
  struct PictureCase {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // Offsets count from the start of the file, whose own header takes 14 bytes: pixel offset at 10,
  // width at 18, height at 22, depth at 28, compression at 30, colours used at 46. FB FF FF FF is
  // -5, and a negative height means rows stored top-down. The colour table runs from 54 to 54 + 16
  // * 4 = 118, so pixels starting at 60 would lie inside it.
  const PictureCase cases[] = {
      {"truncated pixels", std::vector<uint8_t>(good.begin(), good.end() - 4), "pixel data runs past the end"},
      {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 30), "truncated bitmap header"},
      {"not a bmp", with(0, {'X', 'Y'}), "not a .bmp file"},
      {"huge width", with(18, {0xFF, 0xFF, 0xFF, 0x7F}), "width 2147483647 is out of range"},
      {"top-down", with(22, {0xFB, 0xFF, 0xFF, 0xFF}), "top-down bitmaps are not supported"},
      {"compressed", with(30, {2, 0, 0, 0}), "compressed bitmap"},
      {"too many colours", with(46, {17, 0, 0, 0}), "17 colours for 4 bits per pixel"},
      {"pixels inside the table", with(10, {60, 0, 0, 0}), "pixel data overlaps the colour table"},
      {"pixel offset past the end", with(10, {0xFF, 0xFF, 0xFF, 0xFF}), "pixel data runs past the end"},
      {"odd bit depth", with(28, {3, 0}), "3 bits per pixel"},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.what);
    Write("bad.bmp", c.bytes);
    EXPECT_FALSE(Compile("5 BITMAP \"bad.bmp\"\n", &error));
    // The place is that of the file name in the script; the picture's own name must appear as
    // well, since the fault is in that file.
    EXPECT_EQ(error.rfind("s.rc:1:10: ", 0), 0u) << error;
    EXPECT_NE(error.find("bad.bmp"), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST_F(VkrcScript, BadIconsAreRefused) {
  std::vector<uint8_t> good;
  std::string error;
  ASSERT_TRUE(vk::rc::ReadFile((dir_ / "icon.ico").string(), &good, &error)) << error;
  // One missing byte is enough: the image's listed size then reaches past the end of the file.
  std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<uint8_t> wrongSize = good;
  // Byte 6 is the width in the first directory entry, right after the 6-byte file header.
  wrongSize[6] = 16;  // directory says 16 wide, the image is 32
  std::vector<uint8_t> noImages = good;
  // Bytes 4 and 5 hold the image count; clearing the low one makes it 0.
  noImages[4] = 0;
  const std::pair<std::vector<uint8_t>, const char*> cases[] = {
      {truncated, "data runs past the end"},
      {wrongSize, "does not match the directory's 16 x 32"},
      {noImages, "icon file has no images"},
  };
  for (const auto& [bytes, message] : cases) {
    Write("bad.ico", bytes);
    EXPECT_FALSE(Compile("I ICON \"bad.ico\"\n", &error));
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

// An .ico whose directory lists one image `count` times costs little to
// make but asks for a resource per entry: past the block's limits it must be
// refused, and quickly.
TEST_F(VkrcScript, IconsPastTheBlockLimitsAreRefused) {
  std::vector<uint8_t> about;
  std::string error;
  ASSERT_TRUE(vk::rc::ReadFile((dir_ / "icon.ico").string(), &about, &error)) << error;
  auto rd32 = [](const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened to unsigned before the shift, as a value of 128 or more shifted by
    // 24 wouldn't fit a signed int.
    return static_cast<uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
  };
  // The first directory entry is the 16 bytes after the file header. Within the file, its image
  // size is at 14 and its image offset at 18, which the next line uses to cut the image out.
  const std::vector<uint8_t> aboutEntry(about.begin() + 6, about.begin() + 22);
  const std::vector<uint8_t> aboutImage(about.begin() + rd32(about, 18), about.begin() + rd32(about, 18) + rd32(about, 14));
  // A 1 x 1 two-colour image: header (height doubled), two colours, one XOR row, one AND row.
  std::vector<uint8_t> dot(56, 0);
  // Header size 40, width 1, height 2 for one colour row and one mask row, 1 plane, 1 bit. With 8
  // bytes of colours and two padded 4-byte rows that makes 40 + 8 + 4 + 4 = 56 bytes.
  dot[0] = 40, dot[4] = 1, dot[8] = 2, dot[12] = 1, dot[14] = 1;
  // Width 1, height 1, 2 colours, 1 plane, 1 bit and 56 bytes of image; the last four bytes are
  // the offset, which is filled in below.
  const std::vector<uint8_t> dotEntry = {1, 1, 2, 0, 1, 0, 1, 0, 56, 0, 0, 0, 0, 0, 0, 0};
  // Writes a file header, the same entry count times, and the image once. The entry is taken by
  // value so that its offset can be changed without touching the caller's.
  auto repeated = [](std::vector<uint8_t> entry, const std::vector<uint8_t>& image, uint32_t count) {
    std::vector<uint8_t> ico = {0, 0, 1, 0, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
    // The image follows the header and the whole directory: 3 entries would put it at 6 + 48 = 54.
    // Since all entries carry this offset, they share one image.
    const uint32_t at = 6 + 16 * count;
    for (int i = 0; i < 4; ++i) entry[12 + i] = static_cast<uint8_t>(at >> (8 * i));
    for (uint32_t i = 0; i < count; ++i) ico.insert(ico.end(), entry.begin(), entry.end());
    ico.insert(ico.end(), image.begin(), image.end());
    return ico;
  };
  // The two cases reach different limits. 65535 tiny images and their group make 65536 resources,
  // from a file of about 1 MB. 30000 entries stay below that count, so it is the total size that
  // must stop them: a 32 x 32 sixteen-colour image of 744 bytes would come to 22,320,000 bytes.
  const std::pair<std::vector<uint8_t>, const char*> cases[] = {
      {repeated(dotEntry, dot, 65535), "more than 65535 resources"},               // the group and 65535 images
      {repeated(aboutEntry, aboutImage, 30000), "the resources come to more than 16 MB"},
  };
  for (const auto& [bytes, message] : cases) {
    Write("many.ico", bytes);
    EXPECT_FALSE(Compile("I ICON \"many.ico\"\n", &error));
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

TEST_F(VkrcScript, ShorthandControlsGetTheirClassicStyles) {
  // Also covers a quoted dialog name, braces in place of BEGIN and END, an ICON control without a
  // size, and a file name without quotes.
  const char* text =
      "// shorthand statements\n"
      "\"Box\" DIALOG DISCARDABLE 1, 2, 30, 40\n"
      "STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION\n"
      "FONT 10, \"Face\"\n"
      "{\n"
      "  DEFPUSHBUTTON \"&Yes\", 6, 1, 2, 3, 4\n"
      "  PUSHBUTTON \"No\", 7, 1, 2, 3, 4, WS_DISABLED\n"
      "  RTEXT \"r\", -1, 1, 2, 3, 4\n"
      "  ICON \"I\", 9, 5, 6\n"
      "}\n"
      "I ICON icon.ico\n";
  std::string error;
  ASSERT_TRUE(Compile(text, &error)) << error;
  ASSERT_EQ(resources_.size(), 3u);  // dialog, icon group, icon image
  // The icon file is the script's one outside file; the control's "I" names a resource, not a
  // file.
  EXPECT_EQ(deps_.size(), 1u);
  const vk::rc::Resource& d = resources_[0];
  EXPECT_EQ(d.type, 5);
  // Resource names are stored in capitals, even when quoted in the script.
  EXPECT_EQ(d.name, "BOX");
  auto u32 = [&](size_t at) { return d.data[at] | d.data[at + 1] << 8 | d.data[at + 2] << 16 | static_cast<uint32_t>(d.data[at + 3]) << 24; };
  // Popup, caption and modal frame as the script asks.
  EXPECT_EQ(u32(0), 0x80C00080u | 0x40u);  // FONT sets DS_SETFONT
  EXPECT_EQ(d.data[4], 4);
  // Header: 4 + 1 + 8, three empty/short strings ("", "", ""), font 2 + "Face\0".
  size_t at = 13 + 3 + 2 + 5;
  // All are visible children. The buttons add a tab stop and the right-aligned text a group start;
  // the low bits are the default button (1), right alignment (2) and icon (3). WS_DISABLED from
  // the script is added to the push button's own style, giving 0x58 at the top.
  const uint32_t styles[] = {0x50010001u, 0x58010000u, 0x50020002u, 0x50000003u};
  // The script's -1 is stored as a 16-bit 0xFFFF.
  const uint16_t ids[] = {6, 7, 0xFFFF, 9};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.data[at + 8] | d.data[at + 9] << 8, ids[i]);
    EXPECT_EQ(u32(at + 10), styles[i]);
    // Skips the four measures (8 bytes), id (2), style (4) and class (1) to reach the text. After
    // the text, 2 more bytes pass its NUL and the creation data length, so the "No" button takes
    // 15 + 2 + 2 = 19 bytes.
    at += 15;
    while (d.data[at] != 0) ++at;
    at += 2;
  }
  // Ending exactly at the end shows that the steps above matched the real layout and that nothing
  // follows.
  EXPECT_EQ(at, d.data.size());
  EXPECT_EQ(resources_[1].type, 14);
  EXPECT_EQ(resources_[2].type, 3);
  // The image isn't numbered in the script; the compiler gives it number 1.
  EXPECT_EQ(resources_[2].id, 1);
}

TEST_F(VkrcScript, PackedBitmapDropsTheFileHeaderAndAnyGap) {
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(vk::rc::ReadFile((dir_ / "led.bmp").string(), &file, &error)) << error;
  // The same picture with 6 spare bytes before its pixels.
  std::vector<uint8_t> gapped(file.begin(), file.begin() + 118);
  // The pixels normally start at 14 + 40 + 64 = 118. The filler is not zero, so it would show if
  // it were copied into the result.
  gapped.insert(gapped.end(), 6, 0xEE);
  gapped.insert(gapped.end(), file.begin() + 118, file.end());
  // Moves the pixel offset to 118 + 6 = 124; the value still fits the low byte, so the other three
  // stay as they are.
  gapped[10] = 124;
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(vk::rc::BitmapFromBmpFile("a", file, &a, &error)) << error;
  ASSERT_TRUE(vk::rc::BitmapFromBmpFile("b", gapped, &b, &error)) << error;
  // The packed form is the file without its 14-byte header, which holds for a file that has no gap
  // before its pixels.
  EXPECT_EQ(a, std::vector<uint8_t>(file.begin() + 14, file.end()));
  EXPECT_EQ(a, b);
}

}  // namespace
