// text.cpp: fonts through fontconfig and FreeType, TextOut and
// GetTextExtent, and the text of caption bars.
//
// Glyphs are rendered once per font and byte value, one bit per pixel, and
// kept; bytes are read as Windows-1252, the character set of the platform's
// texts. Every pixel written is checked against the clip rectangle, which is
// itself inside the target surface.
#include "text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace vk::platform::internal {

struct Glyph {
  int left = 0;     // from the pen to the bitmap's left edge
  int top = 0;      // from the baseline up to the bitmap's top edge
  int width = 0;
  int rows = 0;
  int advance = 0;
  std::vector<uint8_t> bits;  // width x rows, 1 = ink
};

struct Font {
  FT_Face face = nullptr;  // null: the stand-in that draws nothing
  int pixelSize = 0;
  FontMetrics metrics;
  std::array<std::optional<Glyph>, 256> glyphs;
};

namespace {

// Windows-1252 code points of the bytes 0x80..0x9F (0 where undefined).
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

uint32_t CodePoint(unsigned char c) { return (c >= 0x80 && c < 0xA0) ? kCp1252High[c - 0x80] : c; }

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return library;
}

FT_Face OpenFile(const char* file, int index, int pixelSize) {
  FT_Library lib = Library();
  FT_Face face = nullptr;
  if (!lib || !file || FT_New_Face(lib, file, index, &face) != 0) return nullptr;
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  return face;
}

// The installed font that stands in for `family`: fontconfig's best match,
// as its file and face index (an empty file if there is none).
std::pair<std::string, int> MatchFile(const std::string& family, bool bold, bool italic) {
  // fontconfig's configuration lives until FcFini; hand it back at exit so
  // that leak checkers see only our own allocations.
  static const bool finiAtExit = [] { return std::atexit([] { FcFini(); }) == 0; }();
  (void)finiAtExit;
  std::pair<std::string, int> found{"", 0};
  if (FcPattern* pattern = FcPatternCreate()) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    if (italic) FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ITALIC);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        found.first = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &found.second);
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  return found;
}

// The matched font file, or if FreeType cannot open it, any font fontconfig
// lists that it can.
FT_Face OpenSubstitute(const std::string& file, int index, int pixelSize) {
  FT_Face face = file.empty() ? nullptr : OpenFile(file.c_str(), index, pixelSize);
  if (face) return face;
  FcPattern* all = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  if (all && objects) {
    if (FcFontSet* set = FcFontList(nullptr, all, objects)) {
      for (int i = 0; i < set->nfont && !face; ++i) {
        FcChar8* listed = nullptr;
        int listedIndex = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &listed) != FcResultMatch) continue;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &listedIndex);
        face = OpenFile(reinterpret_cast<const char*>(listed), listedIndex, pixelSize);
      }
      FcFontSetDestroy(set);
    }
  }
  if (objects) FcObjectSetDestroy(objects);
  if (all) FcPatternDestroy(all);
  return face;
}

const Glyph& GlyphOf(Font& font, unsigned char c) {
  std::optional<Glyph>& slot = font.glyphs[c];
  if (slot) return *slot;
  Glyph g;
  g.advance = font.metrics.averageWidth;
  uint32_t cp = CodePoint(c);
  if (font.face && cp != 0 &&
      FT_Load_Char(font.face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0) {
    FT_GlyphSlot s = font.face->glyph;
    g.advance = static_cast<int>((s->advance.x + 32) >> 6);
    g.left = s->bitmap_left;
    g.top = s->bitmap_top;
    const FT_Bitmap& b = s->bitmap;
    if (b.pixel_mode == FT_PIXEL_MODE_MONO && b.buffer) {
      g.width = static_cast<int>(b.width);
      g.rows = static_cast<int>(b.rows);
      g.bits.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.rows), 0);
      for (int y = 0; y < g.rows; ++y) {
        const unsigned char* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
        for (int x = 0; x < g.width; ++x)
          g.bits[static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(x)] =
              (row[x >> 3] >> (7 - (x & 7))) & 1;
      }
    }
  }
  slot = std::move(g);
  return *slot;
}

std::unique_ptr<Font> MakeFont(const std::string& file, int index, int points) {
  auto font = std::make_unique<Font>();
  font->pixelSize = static_cast<int>(std::lround(points * 96.0 / 72.0));
  font->face = OpenSubstitute(file, index, font->pixelSize);
  if (font->face) {
    const FT_Size_Metrics& m = font->face->size->metrics;
    font->metrics.ascent = static_cast<int>((m.ascender + 63) >> 6);
    font->metrics.height = font->metrics.ascent + static_cast<int>((-m.descender + 63) >> 6);
  } else {
    font->metrics.ascent = (font->pixelSize * 4 + 2) / 5;
    font->metrics.height = (font->pixelSize * 6 + 2) / 5;
  }
  // The average letter width that dialog units are based on: the mean width
  // of the 52 letters, rounded to the nearest pixel, as (sum / 26 + 1) / 2.
  font->metrics.averageWidth = std::max(1, (font->pixelSize + 1) / 2);
  if (font->face) {
    int sum = 0;
    for (char c = 'A'; c <= 'Z'; ++c) sum += GlyphOf(*font, static_cast<unsigned char>(c)).advance;
    for (char c = 'a'; c <= 'z'; ++c) sum += GlyphOf(*font, static_cast<unsigned char>(c)).advance;
    font->metrics.averageWidth = std::max(1, (sum / 26 + 1) / 2);
  }
  return font;
}

// Fonts are kept by the file and size they are made from, so that however
// many face names and point sizes dialog templates ask for (they come from
// modules), no more fonts are opened than there are installed files times
// sizes. The names seen are remembered too, up to a bound, to spare
// fontconfig the same question.
const Font* CachedFont(const std::string& family, bool bold, int points, bool italic = false) {
  points = std::clamp(points, 1, 144);
  static std::map<std::tuple<std::string, int, int>, std::unique_ptr<Font>> byFile;
  static std::map<std::tuple<std::string, bool, bool, int>, const Font*> byName;
  auto name = std::make_tuple(family, bold, italic, points);
  if (auto it = byName.find(name); it != byName.end()) return it->second;
  const auto [file, index] = MatchFile(family, bold, italic);
  auto key = std::make_tuple(file, index, points);
  auto it = byFile.find(key);
  if (it == byFile.end()) it = byFile.emplace(key, MakeFont(file, index, points)).first;
  if (byName.size() < 1024) byName.emplace(name, it->second.get());
  return it->second.get();
}

void Plot(const PixelTarget& t, const RECT& clip, int x, int y, uint32_t rgb) {
  if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
  t.pixels[static_cast<size_t>(y) * static_cast<size_t>(t.width) + static_cast<size_t>(x)] = rgb;
}

// Draws `text` as it stands, underlining the character at `underlineIndex`
// (-1 for none).
void DrawRun(const PixelTarget& target, const RECT& clipIn, const Font* constFont, int x, int y, std::string_view text,
             uint32_t rgb, int underlineIndex) {
  if (!target.pixels || !constFont) return;
  RECT clip = Intersect(clipIn, target.clip);
  if (clip.left >= clip.right || clip.top >= clip.bottom) return;
  Font& font = const_cast<Font&>(*constFont);  // the glyph cache fills lazily
  int baseline = y + font.metrics.ascent;
  int pen = x;
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph& g = GlyphOf(font, static_cast<unsigned char>(text[i]));
    if (pen > clip.right + 64) break;  // everything further is clipped
    for (int gy = 0; gy < g.rows; ++gy)
      for (int gx = 0; gx < g.width; ++gx)
        if (g.bits[static_cast<size_t>(gy) * static_cast<size_t>(g.width) + static_cast<size_t>(gx)])
          Plot(target, clip, pen + g.left + gx, baseline - g.top + gy, rgb);
    if (static_cast<int>(i) == underlineIndex && font.face)
      for (int ux = 0; ux < std::max(1, g.advance - 1); ++ux) Plot(target, clip, pen + ux, baseline + 1, rgb);
    pen += g.advance;
  }
}

}  // namespace

const Font* GetFont(const std::string& face, int points) { return CachedFont(face, false, points); }
const Font* GetStyledFont(const std::string& face, int points, bool bold, bool italic) {
  return CachedFont(face, bold, points, italic);
}
const Font* SystemFont() { return CachedFont("System", true, 9); }
const Font* DialogFont() { return GetFont("MS Sans Serif", 8); }

FontMetrics MetricsOf(const Font* font) { return font ? font->metrics : FontMetrics{}; }
bool IsRealFont(const Font* font) { return font && font->face; }

int TextWidth(const Font* constFont, std::string_view text) {
  if (!constFont) return 0;
  Font& font = const_cast<Font&>(*constFont);
  int64_t width = 0;
  for (char c : text) width += GlyphOf(font, static_cast<unsigned char>(c)).advance;
  return static_cast<int>(std::min<int64_t>(width, 32767));
}

void DrawTextLine(const PixelTarget& target, const RECT& clip, const Font* font, int x, int y, std::string_view text,
                  uint32_t rgb) {
  DrawRun(target, clip, font, x, y, text, rgb, -1);
}

std::string StripMnemonic(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    else if (text[i] == '&') continue;
    out += text[i];
  }
  return out;
}

namespace {
// Index in the stripped text of the mnemonic letter, or -1.
int MnemonicIndex(std::string_view text) {
  int shown = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      if (text[i + 1] != '&') return shown;
      ++i;
    }
    ++shown;
  }
  return -1;
}
}  // namespace

char MnemonicOf(std::string_view text) {
  int index = MnemonicIndex(text);
  if (index < 0) return 0;
  std::string shown = StripMnemonic(text);
  return static_cast<char>(std::toupper(static_cast<unsigned char>(shown[static_cast<size_t>(index)])));
}

void DrawMnemonicText(const PixelTarget& target, const RECT& clip, const Font* font, int x, int y, std::string_view text,
                      uint32_t rgb) {
  DrawRun(target, clip, font, x, y, StripMnemonic(text), rgb, MnemonicIndex(text));
}

void DrawSystemText(const PixelTarget& target, const RECT& box, std::string_view text, uint32_t rgb, TextAlign align) {
  const Font* font = SystemFont();
  int width = TextWidth(font, text);
  int x = box.left;
  if (align == TextAlign::Center) x = box.left + (box.right - box.left - width) / 2;
  if (align == TextAlign::Right) x = box.right - width;
  int y = box.top + (box.bottom - box.top - font->metrics.height) / 2;
  DrawTextLine(target, box, font, x, y, text, rgb);
}

}  // namespace vk::platform::internal

using namespace vk::platform::internal;

namespace {
const Font* FontOfDc(const DcState& state) {
  return state.font ? reinterpret_cast<const Font*>(state.font) : SystemFont();
}
}  // namespace

extern "C" {

BOOL TextOut(HDC hdc, int16_t nXStart, int16_t nYStart, LPCSTR lpszString, int16_t cbString) {
  PixelTarget target;
  DcState state;
  if (cbString < 0 || (cbString > 0 && !lpszString) || !GetDcTarget(hdc, &target, &state)) return FALSE;
  std::string_view text(lpszString ? lpszString : "", static_cast<size_t>(cbString));
  const Font* font = FontOfDc(state);
  if (state.bkOpaque && target.pixels) {
    int64_t x1 = std::min<int64_t>(static_cast<int64_t>(nXStart) + TextWidth(font, text), target.clip.right);
    int64_t y1 = std::min<int64_t>(static_cast<int64_t>(nYStart) + font->metrics.height, target.clip.bottom);
    uint32_t bk = PixelFromColor(state.bkColor);
    for (int64_t y = std::max<int64_t>(nYStart, target.clip.top); y < y1; ++y)
      for (int64_t x = std::max<int64_t>(nXStart, target.clip.left); x < x1; ++x)
        target.pixels[static_cast<size_t>(y) * static_cast<size_t>(target.width) + static_cast<size_t>(x)] = bk;
  }
  DrawTextLine(target, target.clip, font, nXStart, nYStart, text, PixelFromColor(state.textColor));
  return TRUE;
}

DWORD GetTextExtent(HDC hdc, LPCSTR lpszString, int16_t cbString) {
  DcState state;
  if (cbString < 0 || (cbString > 0 && !lpszString) || !GetDcTarget(hdc, nullptr, &state)) return 0;
  const Font* font = FontOfDc(state);
  std::string_view text(lpszString ? lpszString : "", static_cast<size_t>(cbString));
  return static_cast<DWORD>(MAKELONG(TextWidth(font, text), font->metrics.height));
}

}  // extern "C"
