// module_resources_test.cpp: a module's compiled resources, built in memory
// and registered as a module without a library: the block's checks, the
// resource calls, LoadBitmap over every pixel format it accepts, hostile
// bitmaps that must give a null handle, and LoadIcon with its mask.
#include <cstring>
#include <random>

#include "internal.h"
#include "platform_test_util.h"
#include "vantik/resource_format.h"

namespace vk::platform::testing {
namespace {

using Bytes = std::vector<BYTE>;

// Writes the low byte first. Bits above the sixteenth are dropped without notice, so a name longer
// than 65535 bytes would get a wrong length in a block.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<BYTE>(v));
  b.push_back(static_cast<BYTE>(v >> 8));
}
// Low half before high half, so together with Put16 the four bytes come out least significant
// first.
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// One resource to be packed by Block. A non-empty name takes the place of the id; type and id are
// the plain numbers stored in the block.
struct Entry {
  WORD type;
  WORD id;
  std::string name;
  Bytes data;
};

// Packs the entries into a block: 8 bytes of header, then for each entry 10 bytes of fields, its
// name and its data, with no padding between. The tests below cut and patch blocks at offsets
// worked out from this layout. An unnamed first entry with 3 data bytes takes bytes 8 to 20, so
// the second starts at 21.
Bytes Block(const std::vector<Entry>& entries) {
  Bytes b;
  Put32(b, VK_RESOURCE_MAGIC);
  Put16(b, VK_RESOURCE_VERSION);
  Put16(b, static_cast<uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    Put16(b, e.type);
    Put16(b, e.name.empty() ? e.id : 0);
    Put16(b, static_cast<uint32_t>(e.name.size()));
    Put32(b, static_cast<uint32_t>(e.data.size()));
    // The name goes in without a terminating zero; a reader has only the length field to find
    // where the data begins.
    b.insert(b.end(), e.name.begin(), e.name.end());
    b.insert(b.end(), e.data.begin(), e.data.end());
  }
  return b;
}

// The test picture, 3 x 2 and asymmetric: top row red, green, blue; bottom
// row white, black, grey.
const uint32_t kPicture[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x000000, 0x808080}};

// Header fields for Dib, written as given and not checked, so that a test can also ask for a shape
// that must be refused. A clrUsed of 0 means a full table for the bit depth.
struct DibShape {
  int32_t width = 3;
  int32_t height = 2;  // negative: top-down
  uint16_t bpp = 4;
  uint32_t compression = 0;
  uint16_t planes = 1;
  uint32_t clrUsed = 0;
  int32_t headerSize = 40;
};

// A DIB of the test picture in the given format; paletted formats index a
// table in which entry i is the i-th colour of kPicture (row-major).
Bytes Dib(const DibShape& s, bool icon = false) {
  // The parts must be appended in file order: header, colour table, rows, then the mask for an
  // icon.
  Bytes b;
  Put32(b, static_cast<uint32_t>(s.headerSize));
  Put32(b, static_cast<uint32_t>(s.width));
  // An icon's header counts the colour rows and the mask rows together, so a picture 2 high is
  // stored as 4.
  Put32(b, static_cast<uint32_t>(icon ? s.height * 2 : s.height));
  Put16(b, s.planes);
  Put16(b, s.bpp);
  Put32(b, s.compression);
  // These five fields follow 20 bytes already written, which makes the header 40 bytes. A larger
  // headerSize is padded with zeros next; a smaller one, such as 12, changes only the size field.
  for (int i = 0; i < 5; ++i) Put32(b, i == 3 ? s.clrUsed : 0);  // image size, ppm x/y, clrUsed, important
  while (b.size() < static_cast<size_t>(std::max(40, s.headerSize))) b.push_back(0);
  if (s.bpp <= 8) {
    const uint32_t colours = s.clrUsed ? s.clrUsed : (1u << s.bpp);
    for (uint32_t i = 0; i < colours; ++i) {
      // Entries past the six picture colours get a filler that is not in the picture, so a decoder
      // that picks a wrong index shows up in the comparison.
      const uint32_t c = i < 6 ? kPicture[i / 3][i % 3] : 0x123456;
      // Blue, green, red, then a zero: red, 0xFF0000, is stored as 00 00 FF 00.
      b.push_back(static_cast<BYTE>(c));
      b.push_back(static_cast<BYTE>(c >> 8));
      b.push_back(static_cast<BYTE>(c >> 16));
      b.push_back(0);
    }
  }
  const int h = std::abs(s.height);
  // Rows are padded to whole groups of 4 bytes. Three pixels at 24 bits are 72 bits, and (72 + 31)
  // / 32 = 3 groups, or 12 bytes; at 4 bits they are 12 bits and take 4 bytes.
  const int stride = ((s.width * s.bpp + 31) / 32) * 4;
  for (int row = 0; row < h; ++row) {
    const int y = s.height < 0 ? row : h - 1 - row;  // bottom-up rows unless top-down
    Bytes line(static_cast<size_t>(stride), 0);
    for (int x = 0; x < s.width; ++x) {
      const bool inPicture = x < 3 && y < 2;  // larger test bitmaps are black beyond it
      const uint32_t index = inPicture ? static_cast<uint32_t>(y * 3 + x) : 0;
      const uint32_t c = inPicture ? kPicture[y][x] : 0;
      switch (s.bpp) {
        // The leftmost pixel is the highest bit, and only the lowest bit of the index fits.
        case 1: line[x / 8] |= static_cast<BYTE>((index & 1) << (7 - x % 8)); break;
        // An even column takes the high half of the byte: the top row's indices 0, 1, 2 become 01
        // 20.
        case 4: line[x / 2] |= static_cast<BYTE>(index << (x % 2 ? 0 : 4)); break;
        case 8: line[x] = static_cast<BYTE>(index); break;
        default:
          line[x * (s.bpp / 8)] = static_cast<BYTE>(c);
          line[x * (s.bpp / 8) + 1] = static_cast<BYTE>(c >> 8);
          line[x * (s.bpp / 8) + 2] = static_cast<BYTE>(c >> 16);
      }
    }
    b.insert(b.end(), line.begin(), line.end());
  }
  if (icon) {
    // AND mask: only the top-left pixel is transparent.
    for (int row = 0; row < h; ++row) {
      const int y = h - 1 - row;
      // Put32 writes 0x80 as the first byte of the row, and its highest bit is the leftmost pixel.
      // One group of 4 bytes holds a mask row up to 32 pixels wide.
      Put32(b, y == 0 ? 0x80u : 0u);
    }
  }
  return b;
}

// Reads a bitmap back through a memory DC, converting each colour to the form kPicture uses. The
// bitmap stays the caller's to delete.
Image Pixels(HBITMAP bmp) {
  HDC dc = CreateCompatibleDC(0);
  HBITMAP old = SelectObject(dc, bmp);
  BITMAP bm{};
  GetObject(bmp, sizeof bm, &bm);
  Image img;
  img.width = bm.bmWidth;
  img.height = bm.bmHeight;
  for (int y = 0; y < bm.bmHeight; ++y)
    for (int x = 0; x < bm.bmWidth; ++x) img.pixels.push_back(internal::PixelFromColor(GetPixel(dc, x, y)));
  // The bitmap has to leave the DC before the caller deletes it, as one still selected cannot be
  // deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  return img;
}

// The top-left w by h part of kPicture. The table is indexed unchecked, so w may be at most 3 and
// h at most 2.
Image Expected(int w = 3, int h = 2) {
  Image img;
  img.width = w;
  img.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.pixels.push_back(kPicture[y][x]);
  return img;
}

class ResourcesTest : public PlatformTest {
 protected:
  // Uses EXPECT because ASSERT cannot return from a function with a result; on failure the test
  // goes on with a 0 handle.
  HINSTANCE Register(const std::vector<Entry>& entries) {
    std::string error;
    HINSTANCE h = internal::RegisterResourceModule("FAKE", Block(entries), &error);
    EXPECT_NE(h, 0) << error;
    return h;
  }
};

TEST_F(ResourcesTest, LoadBitmapDecodesEveryAcceptedFormat) {
  struct Case {
    const char* what;
    DibShape shape;
  };
  const Case cases[] = {
      {"1 bit", {.width = 2, .bpp = 1}},  // 2 colours: only the first two columns fit the table
      {"4 bits", {.bpp = 4}},
      {"4 bits, short table", {.bpp = 4, .clrUsed = 6}},
      {"8 bits", {.bpp = 8}},
      {"24 bits", {.bpp = 24}},
      {"32 bits", {.bpp = 32}},
      {"4 bits, top-down", {.height = -2, .bpp = 4}},
      {"24 bits, top-down", {.height = -2, .bpp = 24}},
      {"longer header", {.bpp = 8, .headerSize = 108}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case registers a module under the same name, so each starts from a fresh platform.
    Reset();
    HINSTANCE mod = Register({{2, 8012, "", Dib(c.shape)}});
    HBITMAP bmp = LoadBitmap(mod, MAKEINTRESOURCE(8012));
    ASSERT_NE(bmp, 0);
    // The height is 2 even for the top-down shapes: a negative height changes the order of the
    // stored rows, not the picture.
    Image expected = Expected(c.shape.width, 2);
    if (c.shape.bpp == 1) {
      // Row y, column x has index y*3+x, of which 1 bit is kept: (0,1) and (1,0).
      expected.pixels = {kPicture[0][0], kPicture[0][1], kPicture[0][1], kPicture[0][0]};
    }
    EXPECT_EQ(Pixels(bmp), expected);
    EXPECT_TRUE(DeleteObject(bmp));
  }
}

TEST_F(ResourcesTest, HostileBitmapsGiveANullHandle) {
  auto truncated = [](Bytes b, size_t keep) {
    b.resize(keep);
    return b;
  };
  Bytes good = Dib({.bpp = 4});
  const size_t paletteEnd = 40 + 16 * 4;
  struct Case {
    const char* what;
    Bytes data;
  };
  // The patch32 calls below pick cases by their position in this list, so a case added or moved in
  // the middle needs those numbers changed too.
  const std::vector<Case> cases = {
      {"shorter than a header", truncated(good, 39)},
      {"palette past the end", truncated(good, 40 + 3 * 4)},
      {"bits past the end", truncated(good, good.size() - 1)},
      {"only the palette", truncated(good, paletteEnd)},
      {"width times height overflows 32 bits", Dib({.bpp = 1})},
      {"16384 x 16384: too many pixels", truncated(Dib({.width = 16384, .height = 2, .bpp = 1}), 200)},
      {"absurd width", truncated(Dib({.width = 3, .bpp = 24}), 60)},
      {"negative width", Dib({.bpp = 24})},
      {"zero height", Dib({.height = 0, .bpp = 24})},
      {"height of -2^31", truncated(Dib({.height = -2, .bpp = 24}), 64)},
      {"more colours than the bits can name", Dib({.bpp = 4, .clrUsed = 17})},
      {"16 bits per pixel", Dib({.bpp = 16})},
      {"run-length compressed", Dib({.bpp = 8, .compression = 1})},
      {"two planes", Dib({.bpp = 8, .planes = 2})},
      {"header size past the end", Dib({.bpp = 8})},
      {"header size too small", Dib({.bpp = 8, .headerSize = 12})},
  };
  std::vector<Entry> entries;
  // Ids start at 100, which leaves 99 free for the lookup of a missing resource.
  for (size_t i = 0; i < cases.size(); ++i) entries.push_back({2, static_cast<WORD>(100 + i), "", cases[i].data});
  // Patch the sizes that the builder cannot write as such.
  auto patch32 = [&](size_t i, size_t at, uint32_t v) {
    // Data too short to hold the field is left unpatched, without a failure. Offsets 0, 4 and 8
    // are the header size, width and height.
    if (entries[i].data.size() >= at + 4) std::memcpy(entries[i].data.data() + at, &v, 4);
  };
  // 65536 x 65536 is 2^32, which is 0 in 32-bit arithmetic, so a size check done in 32 bits would
  // let it through.
  patch32(4, 4, 65536), patch32(4, 8, 65536);  // width and height
  patch32(5, 4, 16384), patch32(5, 8, 16384);
  patch32(14, 0, 100000);  // header size
  patch32(6, 4, 0x7FFFFFFF);
  patch32(7, 4, static_cast<uint32_t>(-3));
  // -2^31 has no positive counterpart in 32 bits, so the row count cannot be had by simply
  // negating it.
  patch32(9, 8, 0x80000000u);
  HINSTANCE mod = Register(entries);
  // Counted after the module is registered, so any difference later comes from a refused load that
  // left something behind.
  const LiveCounts before = Live();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(LoadBitmap(mod, MAKEINTRESOURCE(100 + i)), 0);
  }
  EXPECT_EQ(Live(), before);
  EXPECT_EQ(LoadBitmap(mod, MAKEINTRESOURCE(99)), 0);  // no such resource
  EXPECT_EQ(LoadBitmap(mod, "NAMED"), 0);
}

TEST_F(ResourcesTest, DamagedBitmapsAndIconsNeverReadOutOfBounds) {
  // Valid pictures of every format with bytes changed and ends cut off at
  // random (a fixed seed, so a failure repeats): each must load or give 0,
  // and never read past its data (the sanitizer build checks that).
  std::mt19937 random(1234);
  const Bytes originals[] = {Dib({.bpp = 1}), Dib({.bpp = 4}), Dib({.bpp = 8}), Dib({.height = -2, .bpp = 24}),
                             Dib({.bpp = 32}), Dib({.bpp = 4}, true)};
  for (int round = 0; round < 300; ++round) {
    std::vector<Entry> entries;
    for (size_t k = 0; k < std::size(originals); ++k) {
      Bytes b = originals[k];
      // The loop runs down to and including 0, so it makes one to four changes. They fall in the
      // first 60 bytes, where the header is; the 1-bit picture is only 56 bytes long, hence the
      // min.
      for (int flips = random() % 4; flips >= 0; --flips) b[random() % std::min<size_t>(b.size(), 60)] = static_cast<BYTE>(random());
      if (random() % 2) b.resize(random() % (b.size() + 1));
      // The last original is the icon image and gets type 3 and id 6, the id that the group below
      // refers to; the others are bitmaps 1 to 5.
      entries.push_back({static_cast<WORD>(k + 1 == std::size(originals) ? 3 : 2), static_cast<WORD>(k + 1), "", b});
    }
    Bytes group = {0, 0, 1, 0, 1, 0, 3, 2, 16, 0, 1, 0, 4, 0, 0, 0, 0, 0, 6, 0};  // one image: RT_ICON 6
    entries.push_back({14, 1, "", group});
    std::string error;
    // Registration must succeed: the block is built after the damage, so its sizes are right and
    // the faults lie inside the pictures.
    HINSTANCE mod = internal::RegisterResourceModule("DAMAGED", Block(entries), &error);
    ASSERT_NE(mod, 0) << error;
    for (WORD id = 1; id < std::size(originals); ++id)
      if (HBITMAP b = LoadBitmap(mod, MAKEINTRESOURCE(id))) DeleteObject(b);
    if (HICON icon = LoadIcon(mod, MAKEINTRESOURCE(1))) DestroyIcon(icon);
    FreeLibrary(mod);
  }
  EXPECT_EQ(Live().bitmaps, 0);
  EXPECT_EQ(Live().icons, 0);
}

TEST_F(ResourcesTest, BlockChecksNameWhatIsWrong) {
  Bytes good = Block({{2, 1, "", {1, 2, 3}}, {5, 0, "ABOUT", {4}}});
  // Keeps the first n bytes. In this block the first entry has its fields at 8 to 17 and data at
  // 18 to 20; the second has its fields at 21 to 30 and its name from 31. Cutting to 20 thus loses
  // one data byte, and cutting to 33 leaves two letters of the name.
  auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(n)); };
  Bytes badMagic = good;
  badMagic[0] ^= 1;
  Bytes trailing = good;
  trailing.push_back(0);
  Bytes hugeSize = good;
  // Byte 17 is the highest byte of the size, which turns 3 into 0x7F000003.
  hugeSize[8 + 6 + 3] = 0x7F;  // the first entry's size
  struct Case {
    const char* what;
    Bytes block;
    const char* says;
  } cases[] = {
      {"bad magic", badMagic, "magic"},
      {"header cut", cut(6), "header"},
      {"entry header cut", cut(12), "entry 1"},
      {"data cut", cut(8 + 10 + 2), "entry 1"},
      {"name cut", cut(8 + 13 + 10 + 2), "entry 2"},
      {"size past the end", hugeSize, "past the end"},
      {"bytes after the last entry", trailing, "after its last entry"},
      {"the same name twice", Block({{5, 0, "ABOUT", {}}, {5, 0, "about", {}}}), "repeats"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_EQ(internal::RegisterResourceModule("BAD", c.block, &error), 0);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find("BAD"), std::string::npos) << error;
  }
  EXPECT_EQ(Live().modules, 0);
}

TEST_F(ResourcesTest, FindLoadLockSizeAndFree) {
  HINSTANCE mod = Register({{2, 7, "", {9, 8, 7}}, {5, 0, "ABOUT", {1, 2, 3, 4, 5}}});
  // By number, by "#number", by name in any case; wrong type or name: 0.
  HRSRC byNumber = FindResource(mod, MAKEINTRESOURCE(7), RT_BITMAP);
  EXPECT_NE(byNumber, 0);
  EXPECT_EQ(FindResource(mod, "#7", RT_BITMAP), byNumber);
  HRSRC dlg = FindResource(mod, "about", RT_DIALOG);
  EXPECT_NE(dlg, 0);
  EXPECT_EQ(FindResource(mod, "ABOUT", RT_BITMAP), 0);
  EXPECT_EQ(FindResource(mod, MAKEINTRESOURCE(8), RT_BITMAP), 0);
  // A type given as a string is a type of that name, not the numbered RT_DIALOG.
  EXPECT_EQ(FindResource(mod, "ABOUT", "DIALOG"), 0);
  EXPECT_EQ(SizeofResource(mod, dlg), 5u);
  HGLOBAL g = LoadResource(mod, dlg);
  ASSERT_NE(g, 0);
  const BYTE* bytes = static_cast<const BYTE*>(LockResource(g));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[4], 5);
  EXPECT_EQ(FreeResource(g), FALSE);  // freed
  EXPECT_EQ(LockResource(g), nullptr);
  EXPECT_NE(FreeResource(g), FALSE);  // not a resource any more
  auto data = internal::FindResourceData(mod, 2, MAKEINTRESOURCE(7));
  EXPECT_EQ(Bytes(data.begin(), data.end()), (Bytes{9, 8, 7}));
  FreeLibrary(mod);
  EXPECT_EQ(FindResource(mod, MAKEINTRESOURCE(7), RT_BITMAP), 0);
  // A resource handle found earlier stops working once its module is unloaded.
  EXPECT_EQ(SizeofResource(mod, byNumber), 0u);
}

TEST_F(ResourcesTest, LoadIconKeepsItsMask) {
  Bytes group;
  Put16(group, 0);
  Put16(group, 1);
  Put16(group, 1);
  group.insert(group.end(), {3, 2, 16, 0});
  Put16(group, 1);
  Put16(group, 4);
  // The image's byte count is left at 0, and the icon is still expected to load.
  Put32(group, 0);
  Put16(group, 1);  // the RT_ICON id
  HINSTANCE mod = Register({{14, 0, "ABOUT", group}, {3, 1, "", Dib({.bpp = 4}, true)}});
  HICON icon = LoadIcon(mod, "ABOUT");
  ASSERT_NE(icon, 0);
  EXPECT_EQ(Live().icons, 1);
  // The 3 x 2 icon drawn at (1, 1) reaches (3, 2), the last pixel of this window.
  HWND wnd = Top(0, 0, 4, 3);
  HDC dc = GetDC(wnd);
  EXPECT_TRUE(DrawIcon(dc, 1, 1, icon));
  ReleaseDC(wnd, dc);
  Image img = CaptureWindow(wnd);
  EXPECT_EQ(img.At(1, 1), 0xFFFFFFu);  // the masked pixel shows the white background
  // Window pixel (2, 1) is icon column 1, row 0: green. The next check, (3, 2), is column 2, row
  // 1: grey.
  EXPECT_EQ(img.At(2, 1), kPicture[0][1]);
  EXPECT_EQ(img.At(3, 2), kPicture[1][2]);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_EQ(Live().icons, 0);
  EXPECT_EQ(LoadIcon(mod, "OTHER"), 0);
}

}  // namespace
}  // namespace vk::platform::testing
