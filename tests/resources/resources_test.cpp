// resources_test.cpp: the compiled resources of VANTIK, read back from the
// block the resource compiler generated from resources/. The LED pictures
// must be exactly the grids below (the control tiles its sign from them), the
// toolbox pictures and the icon must have their sizes and formats, and the
// module definition its name, description, segments and exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vantik/module_abi.h"
#include "vantik/resource_format.h"

// The resource tests below share one path: Entries() walks the packed block this definition points
// to, Find() picks one resource by type, number and name, and Decode() turns a bitmap's bytes into
// rows of colour letters that compare as plain strings. The dialog template goes through Reader
// instead, which takes its fields in stored order. The module tests read the definition's own
// fields directly. The block is parsed again on each lookup, so no test depends on another having
// run first.
extern "C" const VKMODULEDEF VkModuleDefinition;

namespace {

// The platform's predefined type numbers. An icon is stored as two kinds of resource: a group (14)
// that lists the sizes, and one image (3) per listed size.
constexpr uint16_t RT_BITMAP_ID = 2, RT_ICON_ID = 3, RT_DIALOG_ID = 5, RT_GROUP_ICON_ID = 14;

// Owns copies of its name and bytes. A resource known by number has an empty name; one known by
// name, such as ABOUT, is looked up with id 0.
struct Entry {
  uint16_t type, id;
  std::string name;
  std::vector<uint8_t> data;
};

// Builds the value byte by byte, low byte first, so p needs no alignment and the host's byte order
// doesn't matter: C0 00 gives 0x00C0.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16); }

// Walks the block: an 8-byte header (magic, version at 4, entry count at 6), then per entry 10
// bytes of type, id, name length and data size, followed by the name and the data. Failures are
// recorded with EXPECT and ADD_FAILURE because ASSERT can't be used in a function that returns a
// value; a damaged block yields the entries read so far.
std::vector<Entry> Entries() {
  const uint8_t* b = VkModuleDefinition.resources;
  size_t size = VkModuleDefinition.resourcesSize;
  std::vector<Entry> out;
  EXPECT_GE(size, 8u);
  EXPECT_EQ(U32(b), VK_RESOURCE_MAGIC);
  EXPECT_EQ(U16(b + 4), VK_RESOURCE_VERSION);
  size_t at = 8;
  for (uint16_t i = 0, n = U16(b + 6); i < n; ++i) {
    if (at + 10 > size) {
      ADD_FAILURE() << "entry " << i << " header past the end";
      break;
    }
    Entry e{U16(b + at), U16(b + at + 2), {}, {}};
    uint16_t nameLength = U16(b + at + 4);
    uint32_t dataSize = U32(b + at + 6);
    at += 10;
    // The position is already past the entry's header here, so the sum is where the entry ends;
    // checking it first keeps the two copies below inside the block.
    if (at + nameLength + dataSize > size) {
      ADD_FAILURE() << "entry " << i << " data past the end";
      break;
    }
    e.name.assign(reinterpret_cast<const char*>(b + at), nameLength);
    at += nameLength;
    e.data.assign(b + at, b + at + dataSize);
    at += dataSize;
    out.push_back(std::move(e));
  }
  // Entries must fill the block exactly, so a count that is too low shows up here as left-over
  // bytes.
  EXPECT_EQ(at, size) << "bytes after the last entry";
  return out;
}

// Returns a copy of the first match, or nothing. The default empty name matches numbered resources
// only, and names compare case-sensitively, so a named one must be asked for in the case it is
// stored in.
std::optional<Entry> Find(uint16_t type, uint16_t id, const std::string& name = "") {
  for (Entry& e : Entries())
    if (e.type == type && e.id == id && e.name == name) return e;
  return std::nullopt;
}

// The standard 16-colour palette's colours that the grids use.
const std::map<uint32_t, char> kLetterOf = {
    {0x000000, 'K'}, {0x800000, 'D'}, {0xFF0000, 'R'}, {0x808080, 'G'}, {0xC0C0C0, 'S'}, {0xFFFFFF, 'W'},
};

// The defaults describe a picture that couldn't be read: compression -1 fails a check for 0, and
// rows stay empty when the bitmap isn't 4-bit or its pixels are cut short.
struct Picture {
  int width = 0, height = 0, bits = 0, compression = -1, colours = 0;
  std::vector<std::string> rows;  // top-down, one colour letter per pixel ('?' for others)
};

// Decodes a packed 4-bit bitmap (header, colour table, bottom-up rows).
Picture Decode(const std::vector<uint8_t>& dib, int rowsOfPixels = 0) {
  Picture p;
  // The fields below lie within the 40-byte bitmap header, so shorter data can't be read at all.
  if (dib.size() < 40) return p;
  p.width = static_cast<int32_t>(U32(&dib[4]));
  p.height = static_cast<int32_t>(U32(&dib[8]));
  p.bits = U16(&dib[14]);
  p.compression = static_cast<int>(U32(&dib[16]));
  uint32_t used = U32(&dib[32]);
  // A count of 0 in the header means a full table: 1 << 4 = 16 colours for 4 bits. Above 8 bits
  // per pixel there is no table to assume.
  p.colours = used ? static_cast<int>(used) : (p.bits <= 8 ? 1 << p.bits : 0);
  if (p.bits != 4) return p;
  // An icon image's header height counts colour rows and mask rows together, so its caller passes
  // the real number of colour rows.
  int rows = rowsOfPixels ? rowsOfPixels : p.height;
  // Rows are padded to whole 4-byte units. A width of 7 needs 28 bits, (28 + 31) / 32 = 1 unit, so
  // 4 bytes; a width of 28 needs 112 bits, 4 units, so 16 bytes.
  size_t stride = static_cast<size_t>((p.width * 4 + 31) / 32 * 4);
  size_t pixelsAt = 40 + 4u * static_cast<size_t>(p.colours);
  if (dib.size() < pixelsAt + stride * static_cast<size_t>(rows)) return p;
  p.rows.assign(static_cast<size_t>(rows), std::string(static_cast<size_t>(p.width), '?'));
  for (int y = 0; y < rows; ++y) {
    // Rows are stored bottom-up, so the top row is the last one: with 5 rows, y = 0 reads stored
    // row 4.
    const uint8_t* row = &dib[pixelsAt + stride * static_cast<size_t>(rows - 1 - y)];
    for (int x = 0; x < p.width; ++x) {
      // The left pixel of a pair is in the high half of the byte: 0x8F is colour 8, then colour
      // 15.
      int index = (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0xF;
      // Table entries are 4 bytes in the order blue, green, red, unused. The bytes 00 00 80 00
      // therefore become 0x800000, letter D.
      const uint8_t* q = &dib[40 + 4u * static_cast<size_t>(index)];
      uint32_t rgb = (static_cast<uint32_t>(q[2]) << 16) | (q[1] << 8) | q[0];
      auto it = kLetterOf.find(rgb);
      p.rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = it == kLetterOf.end() ? '?' : it->second;
    }
  }
  return p;
}

struct LedCase {
  uint16_t id;
  std::vector<std::string> grid;
};

// The LED pictures as the sign shows them, rows top to bottom.
const LedCase kLedPictures[] = {
    // 4 x 5 silver: lit, dark
    {8014, {"GSSG", "SWSS", "SSSS", "GSSG", "GGGG"}},
    {8020, {"GKSG", "KWKS", "SKSK", "GSKG", "GGGG"}},
    // 4 x 5 red: lit, its unused copy, dark
    {8018, {"KRRK", "RWRR", "RRRR", "KRRK", "KKKK"}},
    {8016, {"KRRK", "RWRR", "RRRR", "KRRK", "KKKK"}},
    {8019, {"KDDK", "DWDD", "DDDD", "KDDK", "KKKK"}},
    // 7 x 8 silver: lit, dark
    {8012, {"GGSSSGG", "GSSSSSG", "SSWWSSS", "SSWSSSS", "SSSSSSS", "GSSSSSG", "GGSSSGG", "GGGGGGG"}},
    {8011, {"GGKGKGG", "GKGKGKG", "KGGGKGK", "GKGKGKG", "KGKGKGK", "GKGKGKG", "GGKGKGG", "GGGGGGG"}},
    // 7 x 8 red: lit, dark
    {8015, {"KKRRRKK", "KRRRRRK", "RRWWRRR", "RRWRRRR", "RRRRRRR", "KRRRRRK", "KKRRRKK", "KKKKKKK"}},
    {8017, {"KKDDDKK", "KDDDDDK", "DDWWDDD", "DDWDDDD", "DDDDDDD", "KDDDDDK", "KKDDDKK", "KKKKKKK"}},
};

TEST(LedPictures, EveryPictureHasExactlyThePixelsOfItsGrid) {
  for (const LedCase& c : kLedPictures) {
    SCOPED_TRACE(c.id);
    auto e = Find(RT_BITMAP_ID, c.id);
    ASSERT_TRUE(e.has_value());
    Picture p = Decode(e->data);
    EXPECT_EQ(p.bits, 4);
    EXPECT_EQ(p.compression, 0);
    EXPECT_EQ(p.colours, 16);
    // Comparing the rows also checks the size, since another width or height gives other strings
    // or another number of them.
    EXPECT_EQ(p.rows, c.grid);
  }
}

// Same-sized pictures must not be swapped: each lit one differs from its dark
// one, and the 4 x 5 looks differ from each other.
TEST(LedPictures, PairsAreDistinct) {
  auto rows = [](uint16_t id) { return Decode(Find(RT_BITMAP_ID, id)->data).rows; };
  EXPECT_NE(rows(8014), rows(8020));
  EXPECT_NE(rows(8018), rows(8019));
  EXPECT_NE(rows(8012), rows(8011));
  EXPECT_NE(rows(8015), rows(8017));
  // Both are the lit 4 x 5 look with the same outline, silver against red, so only the colours
  // tell them apart.
  EXPECT_NE(rows(8014), rows(8018));
}

struct ToolboxCase {
  uint16_t id;
  int width, height;
};

const ToolboxCase kToolbox[] = {
    {8000, 28, 28}, {8001, 28, 28}, {8003, 28, 28}, {8006, 28, 22},
    {8007, 28, 22}, {8008, 28, 28}, {8009, 28, 28}, {8010, 28, 28},
};

TEST(ToolboxPictures, SizesFormatAndBlackFrame) {
  for (const ToolboxCase& c : kToolbox) {
    SCOPED_TRACE(c.id);
    auto e = Find(RT_BITMAP_ID, c.id);
    ASSERT_TRUE(e.has_value());
    Picture p = Decode(e->data);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.bits, 4);
    EXPECT_EQ(p.compression, 0);
    EXPECT_EQ(p.colours, 16);
    // Decode leaves rows empty on a bad bitmap, and front() and back() below need at least one
    // row.
    ASSERT_EQ(p.rows.size(), static_cast<size_t>(c.height));
    EXPECT_EQ(p.rows.front(), std::string(static_cast<size_t>(c.width), 'K'));
    EXPECT_EQ(p.rows.back(), std::string(static_cast<size_t>(c.width), 'K'));
    for (const std::string& row : p.rows) EXPECT_TRUE(row.front() == 'K' && row.back() == 'K') << row;
  }
}

TEST(ToolboxPictures, CopiesBlanksAndTheRaisedButton) {
  auto rows = [](uint16_t id) { return Decode(Find(RT_BITMAP_ID, id)->data).rows; };
  EXPECT_EQ(rows(8010), rows(8000));
  EXPECT_EQ(rows(8007), rows(8006));
  EXPECT_EQ(rows(8008), rows(8003));
  for (uint16_t id : {8003, 8006}) {
    auto p = rows(id);
    // Inside the black frame a 28-pixel row has 28 - 2 = 26 pixels, all white in these two. The
    // loop's y + 1 < size form skips the frame rows and also copes with an empty picture, where
    // size - 1 would wrap around.
    for (size_t y = 1; y + 1 < p.size(); ++y) EXPECT_EQ(p[y].substr(1, p[y].size() - 2), std::string(26, 'W')) << id;
  }
  // Indexes are row first, then column. Row and column 0 and 27 are the frame, so 1 and 26 are the
  // button's edges.
  auto raised = rows(8000);
  EXPECT_EQ(raised[1][5], 'W');   // white top edge
  EXPECT_EQ(raised[5][1], 'W');   // white left edge
  EXPECT_EQ(raised[26][5], 'G');  // grey bottom edge
  EXPECT_EQ(raised[5][26], 'G');  // grey right edge
  EXPECT_EQ(raised[4][4], 'S');   // light grey face
}

// The pressed pictures show the raised button's LEDs moved right and down:
// every dark LED pixel of 8000 reappears at the offset, and no other.
TEST(ToolboxPictures, PressedPicturesMoveTheLedGrid) {
  auto raised = Decode(Find(RT_BITMAP_ID, 8000)->data).rows;
  struct Shift {
    uint16_t id;
    int dx, dy;
  };
  for (Shift s : {Shift{8001, 2, 3}, Shift{8009, 2, 4}}) {
    SCOPED_TRACE(s.id);
    auto pressed = Decode(Find(RT_BITMAP_ID, s.id)->data).rows;
    ASSERT_EQ(pressed.size(), 28u);
    EXPECT_EQ(pressed[1][5], 'G');  // grey top edge
    EXPECT_EQ(pressed[5][1], 'G');  // grey left edge
    int leds = 0;
    // Rows and columns 3 to 24 leave out the frame and the grey edges, which would otherwise count
    // as LED pixels.
    for (int y = 3; y < 25; ++y)
      for (int x = 3; x < 25; ++x) {
        bool darkLed = raised[y][x] == 'G';
        leds += darkLed;
        // A dark pixel at x 5, y 6 must turn up at 7, 9 in 8001 and at 7, 10 in 8009.
        int py = y + s.dy, px = x + s.dx;
        if (darkLed) {
          EXPECT_EQ(pressed[py][px], 'G') << x << "," << y;
        }
      }
    // The window is wider here because the LEDs have moved towards the lower right; it still
    // starts inside the grey top and left edges at 1. As the loop above has matched the shifted
    // pixels, an equal count means there is no extra grey.
    int pressedDark = 0;
    for (int y = 2; y < 27; ++y)
      for (int x = 2; x < 27; ++x) pressedDark += pressed[y][x] == 'G';
    // Without this, a picture with no dark pixels would pass with 0 equal to 0.
    EXPECT_GT(leds, 0);
    EXPECT_EQ(pressedDark, leds);
  }
}

TEST(AboutIcon, OneOpaque32By32SixteenColourImage) {
  auto group = Find(RT_GROUP_ICON_ID, 0, "ABOUT");
  ASSERT_TRUE(group.has_value());
  // A 6-byte header and a single 14-byte entry. The entry ends in a 2-byte image id, where an .ico
  // file's 16-byte entry has a 4-byte file offset.
  ASSERT_EQ(group->data.size(), 6u + 14u);
  const uint8_t* g = group->data.data();
  EXPECT_EQ(U16(g), 0);
  EXPECT_EQ(U16(g + 2), 1);
  EXPECT_EQ(U16(g + 4), 1);
  EXPECT_EQ(g[6], 32);
  EXPECT_EQ(g[7], 32);
  EXPECT_EQ(g[8], 16);
  EXPECT_EQ(U16(g + 10), 1);  // planes
  EXPECT_EQ(U16(g + 12), 4);  // bits
  EXPECT_EQ(U16(g + 18), 1);  // RT_ICON id
  auto image = Find(RT_ICON_ID, 1);
  ASSERT_TRUE(image.has_value());
  // The size listed in the group must agree with the image resource it refers to.
  EXPECT_EQ(U32(g + 14), image->data.size());
  Picture p = Decode(image->data, 32);
  EXPECT_EQ(p.width, 32);
  EXPECT_EQ(p.height, 64);  // colour rows and mask rows
  EXPECT_EQ(p.bits, 4);
  ASSERT_EQ(p.rows.size(), 32u);
  EXPECT_EQ(p.rows[0], std::string(32, 'K'));
  EXPECT_EQ(p.rows[1][5], 'W');
  EXPECT_EQ(p.rows[30][5], 'G');
  // The mask follows the 40-byte header, 16 colours of 4 bytes and 32 rows of 16 bytes: 40 + 64 +
  // 512 = 616. Its 32 rows of 4 bytes bring the image to 744 bytes.
  const size_t maskAt = 40 + 64 + 16 * 32;
  ASSERT_EQ(image->data.size(), maskAt + 4 * 32);
  // A zero mask bit lets the colour pixel show, so a mask of zeros makes the icon opaque.
  for (size_t i = maskAt; i < image->data.size(); ++i) ASSERT_EQ(image->data[i], 0) << "mask byte " << i;
}

// Reads the compiled dialog template back field by field.
struct Reader {
  // Held by reference, so the data must outlive the reader.
  const std::vector<uint8_t>& d;
  size_t at = 0;
  // at() throws at the end of the data, so a template that is cut short fails the test instead of
  // reading past it.
  uint8_t U8() { return d.at(at++); }
  uint16_t W() {
    uint16_t v = static_cast<uint16_t>(d.at(at) | (d.at(at + 1) << 8));
    at += 2;
    return v;
  }
  int16_t I() { return static_cast<int16_t>(W()); }
  uint32_t L() {
    // The low word is read in a statement of its own because the two operands of | have no fixed
    // order of evaluation, and each W() moves the position.
    uint32_t lo = W();
    return lo | (static_cast<uint32_t>(W()) << 16);
  }
  // Steps over the terminating NUL too, so an empty string still uses up one byte.
  std::string Z() {
    std::string s;
    while (d.at(at) != 0) s += static_cast<char>(d[at++]);
    ++at;
    return s;
  }
};

TEST(AboutDialog, TemplateHasFrameFontAndFiveControlsInOrder) {
  auto e = Find(RT_DIALOG_ID, 0, "ABOUT");
  ASSERT_TRUE(e.has_value());
  Reader r{e->data};
  // Popup, caption, system menu and modal frame, plus 0x40, the flag that the template carries a
  // font. That flag is why a point size and face name follow the caption below.
  EXPECT_EQ(r.L(), 0x80C800C0u);
  ASSERT_EQ(r.U8(), 5);
  EXPECT_EQ(r.I(), 18);
  EXPECT_EQ(r.I(), 18);
  EXPECT_EQ(r.I(), 203);
  EXPECT_EQ(r.I(), 194);
  EXPECT_EQ(r.Z(), "");  // no menu
  EXPECT_EQ(r.Z(), "");  // the standard dialog class
  EXPECT_EQ(r.Z(), "About Lumaro...");
  EXPECT_EQ(r.W(), 8);
  EXPECT_EQ(r.Z(), "MS Sans Serif");
  struct Item {
    int16_t x, y, cx, cy;
    uint16_t id;
    uint32_t style;
    uint8_t cls;
    const char* text;
  };
  // Class 0x80 is a button and 0x82 a static control. The style's low bits pick the kind: 1
  // centres a static's text, and 3 makes it an icon whose text names the icon resource. Id 0xFFFF
  // is -1, for controls that need no id of their own.
  const Item expected[] = {
      {72, 172, 68, 14, 1, 0x50010000u, 0x80, "&OK"},
      {4, 4, 18, 20, 0xFFFF, 0x50000003u, 0x82, "ABOUT"},
      {56, 27, 88, 8, 0xFFFF, 0x50020001u, 0x82, "Version 1.0a"},
      {82, 9, 42, 8, 0xFFFF, 0x50020001u, 0x82, "Lumaro"},
      {70, 18, 65, 8, 0xFFFF, 0x50020001u, 0x82, "for Visual Basic 3.0"},
  };
  for (const Item& want : expected) {
    SCOPED_TRACE(want.text);
    EXPECT_EQ(r.I(), want.x);
    EXPECT_EQ(r.I(), want.y);
    EXPECT_EQ(r.I(), want.cx);
    EXPECT_EQ(r.I(), want.cy);
    EXPECT_EQ(r.W(), want.id);
    EXPECT_EQ(r.L(), want.style);
    EXPECT_EQ(r.U8(), want.cls);
    EXPECT_EQ(r.Z(), want.text);
    EXPECT_EQ(r.U8(), 0);  // no creation data
  }
  // Nothing may follow the last control.
  EXPECT_EQ(r.at, e->data.size());
}

TEST(ModuleDefinition, NameDescriptionHeapAndVersion) {
  const VKMODULEDEF& d = VkModuleDefinition;
  EXPECT_EQ(d.magic, VK_MODULE_MAGIC);
  EXPECT_STREQ(d.name, "VANTIK");
  EXPECT_STREQ(d.description, "Visual Basic vantik Custom Control");
  // Major version in the high byte, minor in the low one: 3 and 0x0A are 3.10.
  EXPECT_EQ(d.expectedVersion, 0x030A);
  EXPECT_EQ(d.heapSize, 1024);
}

TEST(ModuleDefinition, SegmentsCodeSharedDataAndTwoZeroFilledSegments) {
  const VKMODULEDEF& d = VkModuleDefinition;
  // Stops the test before the indexes up to 3 below if there are fewer segments.
  ASSERT_EQ(d.segmentCount, 4);
  const WORD loaded = VK_SEGF_MOVEABLE | VK_SEGF_PRELOAD;
  EXPECT_EQ(d.segments[0].kind, VK_SEG_CODE);
  EXPECT_EQ(d.segments[0].flags, loaded);
  EXPECT_EQ(d.segments[1].kind, VK_SEG_DATA);
  EXPECT_EQ(d.segments[1].flags, loaded | VK_SEGF_SHARED | VK_SEGF_AUTODATA);
  // The two extra segments are shared but not automatic data; segment 1 is the one that carries
  // that flag.
  for (int i = 2; i < 4; ++i) {
    EXPECT_EQ(d.segments[i].kind, VK_SEG_DATA);
    EXPECT_EQ(d.segments[i].flags, loaded | VK_SEGF_SHARED);
    EXPECT_EQ(d.segments[i].size, 40000u);
  }
}

TEST(ModuleDefinition, ExportsByNameAndOrdinal) {
  const VKMODULEDEF& d = VkModuleDefinition;
  const std::pair<WORD, const char*> expected[] = {
      {1, "LUMAROCTLPROC"}, {2, "VBINITCC"}, {3, "___EXPORTEDSTUB"}, {4, "ABOUTDLGPROC"}, {5, "TIMERPROC"},
  };
  ASSERT_EQ(d.exportCount, std::size(expected));
  // Compared position by position, so the table's order counts as well as its contents.
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(d.exports[i].ordinal, expected[i].first);
    EXPECT_STREQ(d.exports[i].name, expected[i].second);
  }
}

TEST(ModuleDefinition, CarriesExactlyTheListedResources) {
  std::vector<uint16_t> bitmaps;
  for (const Entry& e : Entries())
    if (e.type == RT_BITMAP_ID) bitmaps.push_back(e.id);
  // Sorting makes the order in the block irrelevant, while a missing, extra or repeated number
  // still shows.
  std::sort(bitmaps.begin(), bitmaps.end());
  const std::vector<uint16_t> expected = {8000, 8001, 8003, 8006, 8007, 8008, 8009, 8010, 8011,
                                          8012, 8014, 8015, 8016, 8017, 8018, 8019, 8020};
  EXPECT_EQ(bitmaps, expected);
  // 17 bitmaps and 3 others make 20, so a resource of an unexpected type is noticed too.
  EXPECT_EQ(Entries().size(), expected.size() + 3);  // + dialog, icon group, icon image
}

}  // namespace
