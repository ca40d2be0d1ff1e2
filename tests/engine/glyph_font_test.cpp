// The font: which codes have a pattern, the patterns themselves (spelled here
// row by row, top to bottom, so a row/column mix-up in the table shows), and
// that every other byte value is blank.
#include "engine_fixture.h"

#include <cstring>

namespace {

GRID_3x3 From_Art(const char* a, const char* b, const char* c, const char* d, const char* e)
{
    GRID_3x3 g{};
    const char* rows[5] = {a, b, c, d, e};
    int16_t* cells[5] = {g.a, g.b, g.c, g.d, g.e};
    for (int r = 0; r < 5; ++r)
        for (int k = 0; k < 4; ++k)
            cells[r][k] = rows[r][k] == '#' ? 1 : 0;
    return g;
}

bool Same(const GRID_3x3& x, const GRID_3x3& y)
{
    return std::memcmp(&x, &y, sizeof x) == 0;
}

bool Is_Blank(const GRID_3x3& g)
{
    return Same(g, GRID_3x3{});
}

bool Has_Pattern(int code)
{
    return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z');
}

struct Glyph_Case {
    int code;
    GRID_3x3 glyph;
};

// The ends of both ranges, and glyphs without symmetry that show a flipped
// row or column (Q, 7, 3, N, K, J, G).
const Glyph_Case GLYPHS[] = {
    {0x30, From_Art(".##.", "#..#", "#..#", "#..#", ".##.")}, // 0: first digit
    {0x39, From_Art(".##.", "#..#", ".##.", "...#", "...#")}, // 9: last digit
    {0x41, From_Art(".##.", "#..#", "####", "#..#", "#..#")}, // A: first capital
    {0x5A, From_Art("####", "...#", ".#..", "#...", "####")}, // Z: last capital
    {'Q', From_Art(".##.", "#..#", "#..#", "#.#.", ".#.#")},
    {'7', From_Art("####", "...#", "..##", "...#", "...#")},
    {'3', From_Art(".##.", "...#", ".##.", "...#", ".##.")},
    {'N', From_Art("#..#", "##.#", "#.##", "#..#", "#..#")},
    {'K', From_Art("#..#", "#.#.", "##..", "#.#.", "#..#")},
    {'J', From_Art("...#", "...#", "...#", "#..#", ".##.")},
    {'G', From_Art(".##.", "#...", "#.##", "#..#", ".##.")},
    {'M', From_Art("#..#", "####", "#..#", "#..#", "#..#")}, // full bar, no diagonal
    {'W', From_Art("#..#", "#..#", "#..#", "####", ".##.")},
};

TEST(Glyph_Font, PatternsAsDrawn)
{
    for (const Glyph_Case& c : GLYPHS)
        EXPECT_TRUE(Same(Create_Char(static_cast<char>(c.code)), c.glyph))
            << "glyph of code 0x" << std::hex << c.code;
}

TEST(Glyph_Font, ExactlyDigitsAndCapitalsHaveAPattern)
{
    // Covers 0x2F, 0x3A..0x40 and 0x5B beside the ranges, NUL, space, the
    // lower-case letters and 0x80..0xFF, which as a signed char are negative.
    for (int code = 0; code < 256; ++code) {
        const GRID_3x3 g = Create_Char(static_cast<char>(code));
        if (!Has_Pattern(code)) {
            EXPECT_TRUE(Is_Blank(g)) << "code 0x" << std::hex << code;
            continue;
        }
        EXPECT_FALSE(Is_Blank(g)) << "code 0x" << std::hex << code;
        for (const int16_t* row : {g.a, g.b, g.c, g.d, g.e})
            for (int k = 0; k < 4; ++k)
                EXPECT_TRUE(row[k] == 0 || row[k] == 1) << "code 0x" << std::hex << code;
    }
}

TEST(Glyph_Font, ZeroAndOAreTheSame)
{
    EXPECT_TRUE(Same(Create_Char('0'), Create_Char('O')));
}

TEST(Glyph_Font, NarrowGlyphsKeepTheirDarkColumn)
{
    // These stand with wider spacing: the font does not close the gap.
    for (char ch : {'1', 'I', 'T', 'V', 'X', 'Y'})
        EXPECT_EQ(Glyph_Column(Create_Char(ch), 3), DARK) << ch;
    EXPECT_EQ(Glyph_Column(Create_Char('3'), 0), DARK);
}

TEST(Glyph_Font, BlankRightAfterABusyGlyph)
{
    GRID_3x3 g = Create_Char('B');
    ASSERT_FALSE(Is_Blank(g));
    g = Create_Char('!');
    EXPECT_TRUE(Is_Blank(g));
}

} // namespace
