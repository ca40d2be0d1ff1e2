// The font of the sign, written as it looks: each block below is one line of
// six glyphs, a row of characters over their five dot rows, '#' lit and '.'
// dark. The blocks are turned into a 256-entry table at compile time, so a
// lookup is one index by byte value, and a malformed row (wrong width, a
// stray character, a glyph given twice) stops the build instead of showing
// a wrong dot on the sign.
#include "vantik/engine/glyph_font.h"

#include <array>
#include <cstddef>

namespace {

struct Font_Block {
    const char* chars;   // the six characters, one every five columns
    const char* rows[5]; // dot rows a (top) to e (bottom), glyphs five columns apart
};

// Some glyphs look alike on purpose: 0 and O are the same pattern, M and W
// use full bars instead of diagonals, and 1, I, T, V, X, Y leave their right
// column dark (3 its left one). Every glyph keeps its four columns.
constexpr Font_Block FONT_ART[] = {
    {"0    1    2    3    4    5   ",
     {".##. ##.. .##. .##. #..# ####",
      "#..# .#.. #..# ...# #..# #...",
      "#..# .#.. ..#. .##. #### ###.",
      "#..# .#.. .#.. ...# ...# ...#",
      ".##. ###. #### .##. ...# ###."}},
    {"6    7    8    9    A    B   ",
     {".##. #### .##. .##. .##. ###.",
      "#... ...# #..# #..# #..# #..#",
      "###. ..## .##. .##. #### ###.",
      "#..# ...# #..# ...# #..# #..#",
      ".##. ...# .##. ...# #..# ###."}},
    {"C    D    E    F    G    H   ",
     {".##. ###. #### #### .##. #..#",
      "#..# #..# #... #... #... #..#",
      "#... #..# ###. ###. #.## ####",
      "#..# #..# #... #... #..# #..#",
      ".##. ###. #### #... .##. #..#"}},
    {"I    J    K    L    M    N   ",
     {"###. ...# #..# #... #..# #..#",
      ".#.. ...# #.#. #... #### ##.#",
      ".#.. ...# ##.. #... #..# #.##",
      ".#.. #..# #.#. #... #..# #..#",
      "###. .##. #..# #### #..# #..#"}},
    {"O    P    Q    R    S    T   ",
     {".##. ###. .##. ###. .### ###.",
      "#..# #..# #..# #..# #... .#..",
      "#..# ###. #..# ###. .##. .#..",
      "#..# #... #.#. #..# ...# .#..",
      ".##. #... .#.# #..# ###. .#.."}},
    {"U    V    W    X    Y    Z   ",
     {"#..# #.#. #..# #.#. #.#. ####",
      "#..# #.#. #..# #.#. #.#. ...#",
      "#..# #.#. #..# .#.. .#.. .#..",
      "#..# #.#. #### #.#. .#.. #...",
      ".##. .#.. .##. #.#. .#.. ####"}},
};

constexpr std::size_t GLYPHS_PER_BLOCK = 6;
constexpr std::size_t GLYPH_PITCH = 5; // four dot columns and a space in the art

using Font_Table = std::array<GRID_3x3, 256>;

constexpr bool Glyph_Has_Pattern(unsigned char code)
{
    return (code >= 0x30 && code <= 0x39) || (code >= 0x41 && code <= 0x5A);
}

constexpr int16_t Dot(char art)
{
    // Throwing while building a constant table makes the build fail here.
    if (art == '#')
        return 1;
    if (art == '.')
        return 0;
    throw "font rows hold only '#' and '.'";
}

constexpr std::size_t Length(const char* text)
{
    std::size_t n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}

constexpr Font_Table Build_Font_Table()
{
    Font_Table table{}; // every code starts as the blank glyph
    std::array<bool, 256> seen{};
    constexpr std::size_t width = GLYPHS_PER_BLOCK * GLYPH_PITCH - 1;
    for (const Font_Block& block : FONT_ART) {
        if (Length(block.chars) != width)
            throw "a block's character row is 29 columns wide";
        for (const char* row : block.rows)
            if (Length(row) != width)
                throw "a block's dot rows are 29 columns wide";
        for (std::size_t g = 0; g < GLYPHS_PER_BLOCK; ++g) {
            const std::size_t at = g * GLYPH_PITCH;
            const auto code = static_cast<unsigned char>(block.chars[at]);
            if (!Glyph_Has_Pattern(code) || seen[code])
                throw "each digit and capital letter is drawn exactly once";
            seen[code] = true;
            GRID_3x3& glyph = table[code];
            int16_t* const rows[5] = {glyph.a, glyph.b, glyph.c, glyph.d, glyph.e};
            for (std::size_t r = 0; r < 5; ++r)
                for (std::size_t k = 0; k < 4; ++k)
                    rows[r][k] = Dot(block.rows[r][at + k]);
        }
    }
    for (std::size_t code = 0; code < 256; ++code)
        if (Glyph_Has_Pattern(static_cast<unsigned char>(code)) && !seen[code])
            throw "every digit and capital letter has a glyph";
    return table;
}

constexpr Font_Table FONT = Build_Font_Table();

} // namespace

GRID_3x3 Create_Char(char Char)
{
    // The byte value decides, so codes from 0x80 up are blank whether char is
    // signed or not.
    return FONT[static_cast<unsigned char>(Char)];
}
