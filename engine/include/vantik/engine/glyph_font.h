// The sign's fixed font: four dot columns by five dot rows for the ten digits
// and the 26 capital letters; every other character is a blank block of the
// same size, so it still takes its place in the message.
//
// Errors: none. Every byte value has a defined glyph.
#pragma once

#include <cstdint>

// The glyph of one character. Despite its name it holds five rows (a at the
// top to e at the bottom) of four cells; index 0 is the leftmost dot column.
// A cell is 1 for a lit dot and 0 for a dark one. A plain value: returned and
// copied whole.
struct GRID_3x3 {
    int16_t a[4];
    int16_t b[4];
    int16_t c[4];
    int16_t d[4];
    int16_t e[4];
};

// Returns, by value, the glyph of Char: its pattern for '0'..'9' and 'A'..'Z',
// the blank glyph (all 20 cells 0) for every other byte value, including the
// codes from 0x80 up whether char is signed or not. No state, no side effects.
GRID_3x3 Create_Char(char Char);
