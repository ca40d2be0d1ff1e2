// Lays a text into the message matrix: per character its four glyph columns
// and a dark separator, then a dark tail of 1025 - n columns. The tail makes
// every build rewrite columns 0..1024, more than the scroll step ever reads,
// so no column of an earlier, longer message can show through.
#include "vantik/engine/message_matrix.h"

#include "vantik/engine/display_state.h"
#include "vantik/engine/glyph_font.h"

namespace {

// Writes one message column (cells 0..4) unless it lies past the last column.
// A text of 244 characters or more would run its tail past column 1999, and
// one of 401 or more its own glyphs: those columns are dropped rather than
// written beyond the matrix.
void Put_Column(int16_t x, int16_t top, int16_t b, int16_t c, int16_t d, int16_t bottom)
{
    if (x < 0 || x > 1999)
        return;
    int16_t* const column = iMatrix[x];
    column[0] = top;
    column[1] = b;
    column[2] = c;
    column[3] = d;
    column[4] = bottom;
}

} // namespace

void vfnCreate_Matrix(const char* caText)
{
    int16_t x = 0;
    for (int16_t iCount = 0; iCount <= 1024; ++iCount) {
        if (caText[iCount] == '\0') {
            for (int16_t tail = iCount; tail <= 1024; ++tail) {
                Put_Column(x, 0, 0, 0, 0, 0);
                ++x;
            }
            return;
        }
        const GRID_3x3 grid = Create_Char(caText[iCount]);
        for (int16_t iCount2 = 0; iCount2 < 4; ++iCount2) {
            Put_Column(x, grid.a[iCount2], grid.b[iCount2], grid.c[iCount2], grid.d[iCount2],
                       grid.e[iCount2]);
            ++x;
        }
        Put_Column(x, 0, 0, 0, 0, 0);
        ++x;
    }
}
