// gdi_test.cpp: BitBlt clipping at every edge of its source and its
// destination, against a per-pixel reference, on an asymmetric fixture;
// bitmap sizes and their description; FillRect, SetPixel and GetPixel with
// their colour order; new bitmaps and DCs that reuse freed ones start as new
// ones do.
#include "platform_test_util.h"

namespace vk::platform::testing {
namespace {

constexpr int kSrcW = 5, kSrcH = 3, kDstW = 7, kDstH = 4;

// Every source pixel different, so a shift or a flip shows.
COLORREF SourceColour(int x, int y) { return RGB(10 + x, 100 + y, 200); }
constexpr COLORREF kBackground = RGB(1, 1, 1);

class BitBltTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    src = CreateCompatibleDC(0);
    dst = CreateCompatibleDC(0);
    srcBmp = CreateCompatibleBitmap(src, kSrcW, kSrcH);
    dstBmp = CreateCompatibleBitmap(dst, kDstW, kDstH);
    SelectObject(src, srcBmp);
    SelectObject(dst, dstBmp);
    for (int y = 0; y < kSrcH; ++y)
      for (int x = 0; x < kSrcW; ++x) SetPixel(src, x, y, SourceColour(x, y));
    for (int y = 0; y < kDstH; ++y)
      for (int x = 0; x < kDstW; ++x) SetPixel(dst, x, y, kBackground);
  }
  std::vector<COLORREF> Read(HDC dc, int w, int h) {
    std::vector<COLORREF> out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(GetPixel(dc, x, y));
    return out;
  }
  HDC src = 0, dst = 0;
  HBITMAP srcBmp = 0, dstBmp = 0;
};

TEST_F(BitBltTest, ClipsAtEveryEdgeOfSourceAndDestination) {
  struct Case {
    const char* what;
    int xd, yd, w, h, xs, ys;
  };
  const Case cases[] = {
      {"inside", 1, 1, 3, 2, 1, 0},
      {"dest off the left", -2, 0, 4, 2, 0, 0},
      {"dest off the top", 0, -1, 3, 3, 0, 0},
      {"dest off the right", 5, 1, 4, 2, 0, 0},
      {"dest off the bottom", 1, 3, 3, 3, 0, 0},
      {"source off the left", 0, 0, 4, 2, -2, 0},
      {"source off the top", 0, 0, 3, 3, 0, -2},
      {"source off the right", 0, 0, 4, 3, 3, 0},
      {"source off the bottom", 0, 0, 3, 3, 0, 2},
      {"larger than both", -1, -1, 20, 20, -3, -2},
      {"source and dest off opposite edges", 4, -1, 5, 4, -2, 1},
      {"wholly outside the dest", 8, 0, 3, 3, 0, 0},
      {"wholly outside the source", 0, 0, 3, 3, 6, 0},
      {"zero width", 0, 0, 0, 3, 0, 0},
      {"negative height", 0, 0, 3, -3, 0, 0},
      {"extreme coordinates", 32767, -32768, 32767, 32767, -32768, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int y = 0; y < kDstH; ++y)
      for (int x = 0; x < kDstW; ++x) SetPixel(dst, x, y, kBackground);
    // The reference: each pixel of the rectangle that lies in both surfaces.
    std::vector<COLORREF> expected(kDstW * kDstH, kBackground);
    for (int dy = 0; dy < kDstH; ++dy)
      for (int dx = 0; dx < kDstW; ++dx) {
        const long i = dx - c.xd, j = dy - c.yd, sx = c.xs + i, sy = c.ys + j;
        if (i >= 0 && i < c.w && j >= 0 && j < c.h && sx >= 0 && sx < kSrcW && sy >= 0 && sy < kSrcH)
          expected[dy * kDstW + dx] = SourceColour(sx, sy);
      }
    EXPECT_TRUE(BitBlt(dst, c.xd, c.yd, c.w, c.h, src, c.xs, c.ys, SRCCOPY));
    EXPECT_EQ(Read(dst, kDstW, kDstH), expected);
  }
}

TEST_F(BitBltTest, OverlappingCopyWithinOneSurface) {
  for (auto [dx, dy] : {std::pair{1, 1}, {-1, -1}, {2, 0}, {0, -1}}) {
    SCOPED_TRACE(::testing::Message() << dx << "," << dy);
    for (int y = 0; y < kSrcH; ++y)
      for (int x = 0; x < kSrcW; ++x) SetPixel(src, x, y, SourceColour(x, y));
    std::vector<COLORREF> expected = Read(src, kSrcW, kSrcH);
    const std::vector<COLORREF> before = expected;
    for (int y = 0; y < kSrcH; ++y)
      for (int x = 0; x < kSrcW; ++x) {
        const int sx = x - dx, sy = y - dy;
        if (sx >= 0 && sx < kSrcW && sy >= 0 && sy < kSrcH) expected[y * kSrcW + x] = before[sy * kSrcW + sx];
      }
    EXPECT_TRUE(BitBlt(src, dx, dy, kSrcW, kSrcH, src, 0, 0, SRCCOPY));
    EXPECT_EQ(Read(src, kSrcW, kSrcH), expected);
  }
}

TEST_F(BitBltTest, IntoAWindowClipsToItsClientArea) {
  HWND wnd = Top(0, 0, 4, 2);
  HDC wdc = GetDC(wnd);
  EXPECT_TRUE(BitBlt(wdc, -1, 0, kSrcW, kSrcH, src, 0, 0, SRCCOPY));
  Image client = CaptureWindow(wnd);
  ASSERT_EQ(client.width, 4);
  ASSERT_EQ(client.height, 2);
  EXPECT_EQ(client.At(0, 0), 0x0B64C8u);  // source (1, 0) = RGB(11, 100, 200), as 0xRRGGBB
  EXPECT_EQ(client.At(3, 1), 0x0E65C8u);  // source (4, 1)
  EXPECT_FALSE(BitBlt(wdc, 0, 0, 1, 1, src, 0, 0, 0x00EE0086 /* SRCPAINT: not supported */));
  ReleaseDC(wnd, wdc);
}

TEST_F(PlatformTest, BitmapSizesAndDescription) {
  HDC dc = CreateCompatibleDC(0);
  struct Row {
    int16_t w, h;
    bool made;
  } rows[] = {
      {210, 56, true}, {0, 0, true}, {0, 7, true}, {-1, 5, false}, {5, -1, false}, {16385, 1, false}, {16384, 16384, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.w << " x " << r.h);
    HBITMAP b = CreateCompatibleBitmap(dc, r.w, r.h);
    EXPECT_EQ(b != 0, r.made);
    if (!b) continue;
    BITMAP bm{};
    bm.bmBits = &bm;
    EXPECT_EQ(GetObject(b, sizeof bm, &bm), static_cast<int16_t>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, r.w);
    EXPECT_EQ(bm.bmHeight, r.h);
    EXPECT_EQ(bm.bmPlanes, 1);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bm.bmWidthBytes, r.w * 4);
    EXPECT_EQ(bm.bmBits, nullptr);
    // An empty bitmap can be selected and copied from; nothing is drawn.
    HBITMAP old = SelectObject(dc, b);
    EXPECT_NE(old, 0);
    EXPECT_TRUE(BitBlt(dc, 0, 0, 5, 5, dc, 0, 0, SRCCOPY));
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(b));
  }
  DeleteDC(dc);
}

TEST_F(PlatformTest, FillRectSetPixelAndColourOrder) {
  HWND wnd = Top(0, 0, 4, 3);
  HDC dc = GetDC(wnd);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{1, 1, 10, 10};  // runs past the right and bottom edges
  EXPECT_EQ(FillRect(dc, &r, red), 1);
  EXPECT_EQ(SetPixel(dc, 0, 0, RGB(0, 0, 255)), RGB(0, 0, 255));
  EXPECT_EQ(SetPixel(dc, 4, 0, RGB(0, 0, 255)), CLR_INVALID);  // outside
  EXPECT_EQ(GetPixel(dc, 3, 2), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 255, 255));  // the class background
  EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);
  Image img = CaptureWindow(wnd);
  EXPECT_EQ(img.At(0, 0), 0x0000FFu);  // blue, as 0xRRGGBB
  EXPECT_EQ(img.At(1, 1), 0xFF0000u);  // red
  EXPECT_TRUE(DeleteObject(red));
  ReleaseDC(wnd, dc);
}

TEST_F(PlatformTest, FillRectOfAnInsideOutRectangleFillsNothing) {
  HWND wnd = Top(0, 0, 4, 3);
  HDC dc = GetDC(wnd);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT insideOut[] = {{3, 0, 1, 3}, {0, 2, 4, 1}, {100, 0, -100, 3}};
  for (const RECT& r : insideOut) EXPECT_EQ(FillRect(dc, &r, red), 1);
  const Image img = CaptureWindow(wnd);
  for (uint32_t p : img.pixels) EXPECT_EQ(p, 0xFFFFFFu);
  EXPECT_TRUE(DeleteObject(red));
  ReleaseDC(wnd, dc);
}

// A bitmap made right after one of its size was deleted may get that one's
// memory, which still holds the old pixels: whatever is drawn into it, in
// whatever order, every pixel not drawn must read black. The drawing orders
// include the one a sign's frame is painted in (columns from the left, each
// from the top), pieces of it, and what breaks it; each from a larger
// source and from a source of the piece's size (copied whole, as a sign's
// LED pictures are, which BitBlt expects one after another), into the
// bitmap as it is made and once it has been read (so that it owes nothing).
TEST_F(BitBltTest, ABitmapInTheMemoryOfADeletedOneStartsBlack) {
  constexpr int kW = 11, kH = 6;  // not a multiple of the 3 x 2 pieces, so the last column is cut
  struct Draw {
    char kind;  // 'b' BitBlt of the source's top-left 3 x 2, 'c' the same from the larger source always,
                // 'f' FillRect in red, 'r' read it as a source, 's' read its 3 x 2 at x, y as a source
    int x, y;
  };
  struct Case {
    const char* what;
    std::vector<Draw> draws;
  };
  std::vector<Draw> columns;  // the sign's order, over the right edge
  for (int x = 0; x < kW + 3; x += 3)
    for (int y = 0; y < kH; y += 2) columns.push_back({'b', x, y});
  const std::vector<Draw> firstTwoColumns(columns.begin(), columns.begin() + 6);
  const Case cases[] = {
      {"nothing drawn", {}},
      {"every column from the top", columns},
      {"half a column", {columns.begin(), columns.begin() + 2}},
      {"two columns, then read, then the rest", [&] {
         std::vector<Draw> d = firstTwoColumns;
         d.push_back({'r', 0, 0});
         d.insert(d.end(), columns.begin() + 6, columns.end());
         return d;
       }()},
      {"two columns and the top of the next, then read, then the rest", [&] {
         std::vector<Draw> d = firstTwoColumns;
         d.insert(d.end(), {columns[6], {'r', 0, 0}});
         d.insert(d.end(), columns.begin() + 7, columns.end());
         return d;
       }()},
      {"a column skipped", {{'b', 0, 0}, {'b', 0, 2}, {'b', 0, 4}, {'b', 6, 0}, {'b', 6, 2}}},
      {"a column from its middle", {{'b', 0, 2}, {'b', 0, 4}}},
      {"a column bottom-up", {{'b', 0, 4}, {'b', 0, 2}, {'b', 0, 0}}},
      {"a narrower piece below a wider one", {{'b', 0, 0}, {'b', -1, 2}}},
      {"over what is drawn, then on", {{'b', 0, 0}, {'b', 0, 2}, {'b', 0, 0}, {'b', 0, 4}, {'b', 3, 0}}},
      {"a fill between the pieces", {{'b', 0, 0}, {'f', 5, 3}, {'b', 0, 2}}},
      {"off the top and the left", {{'b', -2, -1}, {'b', 1, 1}}},
      {"from the right edge leftwards", {{'b', 9, 0}, {'b', 6, 0}, {'b', 3, 0}}},
      {"a column's last piece from another source, then on",
       {{'b', 0, 0}, {'b', 0, 2}, {'c', 0, 4}, {'b', 3, 0}, {'b', 3, 2}, {'b', 3, 4}, {'b', 6, 0}}},
      // Small reads of a bitmap still owing: inside the columns drawn in
      // every row, across their edge, in the strip below its last piece.
      {"pieces read while it is drawn", [&] {
         std::vector<Draw> d = firstTwoColumns;
         d.insert(d.end(), {{'s', 0, 0}, {'s', 3, 4}, {'s', 5, 1}, {'b', 6, 0}, {'s', 6, 0}, {'s', 6, 1}});
         d.insert(d.end(), columns.begin() + 7, columns.end());
         return d;
       }()},
  };
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HDC reader = CreateCompatibleDC(0);
  HBITMAP readBmp = CreateCompatibleBitmap(reader, kW, kH);
  HBITMAP readOld = SelectObject(reader, readBmp);
  HDC piece = CreateCompatibleDC(0);
  HBITMAP pieceBmp = CreateCompatibleBitmap(piece, 3, 2);
  HBITMAP pieceOld = SelectObject(piece, pieceBmp);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) SetPixel(piece, x, y, SourceColour(x, y));
  for (int variant = 0; variant < 4; ++variant) {
    const bool whole = variant & 1, settled = variant & 2;
    for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (whole ? ", copied whole" : "") + (settled ? ", read first" : ""));
    // The old pixels: white everywhere.
    HBITMAP old = CreateCompatibleBitmap(dst, kW, kH);
    HBITMAP previous = SelectObject(dst, old);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) SetPixel(dst, x, y, RGB(255, 255, 255));
    SelectObject(dst, previous);
    ASSERT_TRUE(DeleteObject(old));

    HBITMAP fresh = CreateCompatibleBitmap(dst, kW, kH);
    ASSERT_NE(fresh, 0);
    EXPECT_EQ(GetObject(old, 0, nullptr), 0);  // the old handle stays dead
    SelectObject(dst, fresh);
    std::vector<COLORREF> expected(kW * kH, RGB(0, 0, 0));
    if (settled) {
      EXPECT_EQ(GetPixel(dst, 0, 0), RGB(0, 0, 0));
    }
    for (const Draw& d : c.draws) {
      if (d.kind == 'r') {
        EXPECT_TRUE(BitBlt(reader, 0, 0, kW, kH, dst, 0, 0, SRCCOPY));
        EXPECT_EQ(Read(reader, kW, kH), expected);
        continue;
      }
      if (d.kind == 's') {
        EXPECT_TRUE(BitBlt(reader, 0, 0, 3, 2, dst, static_cast<int16_t>(d.x), static_cast<int16_t>(d.y), SRCCOPY));
        const std::vector<COLORREF> got = Read(reader, kW, kH);
        for (int y = 0; y < 2; ++y)
          for (int x = 0; x < 3; ++x)
            EXPECT_EQ(got[y * kW + x], expected[(d.y + y) * kW + d.x + x]) << "at " << d.x + x << ", " << d.y + y;
        continue;
      }
      const RECT r{static_cast<int16_t>(d.x), static_cast<int16_t>(d.y), static_cast<int16_t>(d.x + 3),
                   static_cast<int16_t>(d.y + 2)};
      if (d.kind == 'f')
        EXPECT_EQ(FillRect(dst, &r, red), 1);
      else
        EXPECT_TRUE(
            BitBlt(dst, static_cast<int16_t>(d.x), static_cast<int16_t>(d.y), 3, 2, whole && d.kind == 'b' ? piece : src, 0,
                   0, SRCCOPY));
      for (int y = std::max(0, d.y); y < std::min(kH, d.y + 2); ++y)
        for (int x = std::max(0, d.x); x < std::min(kW, d.x + 3); ++x)
          expected[y * kW + x] = d.kind == 'f' ? RGB(255, 0, 0) : SourceColour(x - d.x, y - d.y);
    }
    // Read once as a copy's source and once pixel by pixel.
    EXPECT_TRUE(BitBlt(reader, 0, 0, kW, kH, dst, 0, 0, SRCCOPY));
    EXPECT_EQ(Read(reader, kW, kH), expected);
    EXPECT_EQ(Read(dst, kW, kH), expected);
    SelectObject(dst, dstBmp);
    EXPECT_TRUE(DeleteObject(fresh));
    }
  }
  SelectObject(reader, readOld);
  DeleteObject(readBmp);
  DeleteDC(reader);
  SelectObject(piece, pieceOld);
  DeleteObject(pieceBmp);
  DeleteDC(piece);
  DeleteObject(red);
}

// A DC made after others were freed starts as a new one: default colours
// and mode, the stock 1 x 1 bitmap, the white brush, of its own kind.
TEST_F(PlatformTest, AContextAfterFreedOnesStartsAfresh) {
  HWND wnd = Top(0, 0, 4, 3);
  HBITMAP bmp = CreateCompatibleBitmap(0, 5, 5);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    HDC mem = CreateCompatibleDC(0);
    HDC win = GetDC(wnd);
    for (HDC dc : {mem, win}) {
      EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
      EXPECT_EQ(SetBkColor(dc, RGB(4, 5, 6)), RGB(255, 255, 255));
      EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
      EXPECT_EQ(SelectObject(dc, red), GetStockObject(WHITE_BRUSH));
    }
    HBITMAP first = SelectObject(mem, bmp);
    BITMAP bm{};
    ASSERT_EQ(GetObject(first, sizeof bm, &bm), static_cast<int16_t>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(SelectObject(win, bmp), 0);     // a window's DC takes no bitmap
    EXPECT_EQ(ReleaseDC(wnd, mem), 0);       // each freed by its own call only
    EXPECT_FALSE(DeleteDC(win));
    EXPECT_TRUE(DeleteDC(mem));
    EXPECT_EQ(ReleaseDC(wnd, win), 1);
  }
  // Nothing holds the bitmap or the brush any more.
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_EQ(Live().dcs, 0);
}

}  // namespace
}  // namespace vk::platform::testing
