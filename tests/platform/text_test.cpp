// text_test.cpp: text through the substitute fonts: sizes that make a
// dialog come out right, TextOut drawing only inside its box and its
// surface, the colours of the DC, and mnemonic texts.
#include <gtest/gtest.h>

#include <string>

#include "platform_test_util.h"
#include "text.h"

namespace vk::platform::testing {
namespace {

class TextTest : public PlatformTest {
 protected:
  // A memory DC with a white 60 x 20 bitmap selected.
  void SetUp() override {
    PlatformTest::SetUp();
    screen_ = GetDC(0);
    dc_ = CreateCompatibleDC(screen_);
    bitmap_ = CreateCompatibleBitmap(screen_, 60, 20);
    old_ = SelectObject(dc_, bitmap_);
    RECT all{0, 0, 60, 20};
    FillRect(dc_, &all, GetStockObject(WHITE_BRUSH));
  }
  void TearDown() override {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    ReleaseDC(0, screen_);
    PlatformTest::TearDown();
  }
  // Pixels of the bitmap that are not white.
  int Inked(RECT* bounds = nullptr) {
    int n = 0;
    RECT b{60, 20, -1, -1};
    for (int16_t y = 0; y < 20; ++y)
      for (int16_t x = 0; x < 60; ++x)
        if (GetPixel(dc_, x, y) != 0xFFFFFF) {
          ++n;
          b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
        }
    if (bounds) *bounds = b;
    return n;
  }

  HDC screen_ = 0, dc_ = 0;
  HBITMAP bitmap_ = 0;
  HGDIOBJ old_ = 0;
};

TEST_F(TextTest, TheDialogFontHasSaneMetrics) {
  const internal::Font* font = internal::DialogFont();
  const internal::FontMetrics m = internal::MetricsOf(font);
  // 8 points at 96 dpi: a line of 11 to 16 pixels, letters 4 to 8 wide.
  EXPECT_GE(m.height, 11);
  EXPECT_LE(m.height, 16);
  EXPECT_GE(m.averageWidth, 4);
  EXPECT_LE(m.averageWidth, 8);
  EXPECT_GT(m.ascent, m.height / 2);
  EXPECT_LT(m.ascent, m.height);
  EXPECT_GT(internal::TextWidth(font, "MMMM"), internal::TextWidth(font, "iiii"));
  EXPECT_EQ(internal::TextWidth(font, ""), 0);
}

TEST_F(TextTest, ExtentGrowsWithTheTextAndBadCallsFail) {
  DWORD one = GetTextExtent(dc_, "A", 1), four = GetTextExtent(dc_, "AAAA", 4);
  EXPECT_GT(LOWORD(one), 0);
  EXPECT_EQ(LOWORD(four), 4 * LOWORD(one));
  EXPECT_EQ(HIWORD(four), HIWORD(one));
  EXPECT_EQ(GetTextExtent(dc_, "AAAA", 2), GetTextExtent(dc_, "AA", 2)) << "only cbString characters count";
  EXPECT_EQ(GetTextExtent(0, "A", 1), 0u);
  EXPECT_EQ(GetTextExtent(dc_, "A", -1), 0u);
  EXPECT_FALSE(TextOut(0, 0, 0, "A", 1));
  EXPECT_FALSE(TextOut(dc_, 0, 0, nullptr, 3));
  EXPECT_FALSE(TextOut(dc_, 0, 0, "A", -1));
  EXPECT_TRUE(TextOut(dc_, 0, 0, nullptr, 0));
}

TEST_F(TextTest, TransparentTextInksOnlyInsideItsExtentInTheTextColour) {
  if (!internal::IsRealFont(internal::SystemFont())) GTEST_SKIP() << "no font is installed";
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, RGB(255, 0, 0));
  ASSERT_TRUE(TextOut(dc_, 5, 2, "Hi", 2));
  RECT b;
  ASSERT_GT(Inked(&b), 0);
  DWORD extent = GetTextExtent(dc_, "Hi", 2);
  EXPECT_GE(b.left, 5);
  EXPECT_GE(b.top, 2);
  EXPECT_LT(b.right, 5 + LOWORD(extent));
  EXPECT_LT(b.bottom, 2 + HIWORD(extent));
  for (int16_t y = 0; y < 20; ++y)
    for (int16_t x = 0; x < 60; ++x) {
      COLORREF c = GetPixel(dc_, x, y);
      EXPECT_TRUE(c == 0xFFFFFF || c == RGB(255, 0, 0)) << x << "," << y << " is " << std::hex << c;
    }
}

TEST_F(TextTest, OpaqueTextFillsItsBoxWithTheBackgroundColour) {
  SetBkColor(dc_, RGB(0, 0, 255));
  ASSERT_TRUE(TextOut(dc_, 10, 3, "x", 1));
  DWORD extent = GetTextExtent(dc_, "x", 1);
  EXPECT_EQ(GetPixel(dc_, 10, 3), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc_, 9, 3), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(dc_, 10 + LOWORD(extent), 3), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(dc_, 10, 3 + HIWORD(extent)), 0xFFFFFFu);
}

TEST_F(TextTest, TextAtAndPastEveryEdgeIsClipped) {
  const POINT at[] = {{-20, 5}, {50, 5}, {10, -10}, {10, 15}, {-32768, -32768}, {32767, 32767}, {59, 19}};
  for (POINT p : at) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_TRUE(TextOut(dc_, p.x, p.y, "WWWWWWWW", 8));
  }
  RECT r{0, 0, 60, 20};
  FillRect(dc_, &r, GetStockObject(WHITE_BRUSH));
  SetBkMode(dc_, TRANSPARENT);
  EXPECT_TRUE(TextOut(dc_, 100, 100, "W", 1));
  EXPECT_EQ(Inked(), 0);
}

TEST(MnemonicText, StripAndLetter) {
  struct Row {
    const char* text;
    const char* shown;
    char letter;
  };
  const Row rows[] = {
      {"&OK", "OK", 'O'},             // the usual
      {"E&xit", "Exit", 'X'},         // in the middle, upper-cased
      {"Fish && Chips", "Fish & Chips", 0},  // a doubled & is a plain &
      {"&&&Save", "&Save", 'S'},      // a plain & then the mnemonic
      {"Trailing&", "Trailing", 0},   // a lone & at the end shows nothing
      {"", "", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(internal::StripMnemonic(r.text), r.shown);
    EXPECT_EQ(internal::MnemonicOf(r.text), r.letter);
  }
}

// Dialog templates come from modules and may name any face and size: fonts
// are shared by the file and size they come from, so that asking for ever
// new names or sizes opens no new fonts (the dialog fuzzer grew by a font a
// template before).
TEST(FontCache, NamesAndSizesShareTheFontTheyComeTo) {
  EXPECT_EQ(internal::GetFont("No Such Face One", 8), internal::GetFont("No Such Face Two", 8));
  EXPECT_EQ(internal::GetFont("MS Sans Serif", 144), internal::GetFont("MS Sans Serif", 30000));
  EXPECT_EQ(internal::GetFont("MS Sans Serif", 1), internal::GetFont("MS Sans Serif", -5));
  EXPECT_NE(internal::GetFont("MS Sans Serif", 8), internal::GetFont("MS Sans Serif", 9));
}

}  // namespace
}  // namespace vk::platform::testing
