// One step of the scrolling sign. The order of the rules matters and is kept
// exactly: restart after a new message, wrap at the end of a pass, cap at
// 1024, shift, feed, advance. A pass therefore feeds one column fewer than the
// larger of the sign width and the message width, and never reads past
// message column 1022.
#include "vantik/engine/scroll.h"

#include "vantik/engine/display_state.h"
#include "vantik/engine/sign_rules.h"

void vfnScroll_Matrix(int16_t iDisplay_Length)
{
    // The staging column is column n, so n must leave it inside the 2000
    // columns. The control keeps Length in range itself; this is the engine's
    // own guard, and such a step neither writes nor advances.
    if (iDisplay_Length < 0 || iDisplay_Length > 1999)
        return;

    if (bReset_Content != 0) {
        iCurrent_Position = 1;
        bReset_Content = 0;
    }

    // A 16-bit product, as the message length is counted in 16 bits.
    const auto iLength = static_cast<int16_t>(Text_Length * 5);

    if (iCurrent_Position >= iDisplay_Length && iCurrent_Position >= iLength)
        iCurrent_Position = 1;
    // Below 1 cannot happen through the step itself; a position written from
    // outside must not make the feed read before column 0.
    if (iCurrent_Position >= vk::engine::kPositionCap || iCurrent_Position < 1)
        iCurrent_Position = 1;

    // Ascending order reads each right neighbour before it is rewritten, so
    // the move needs no second buffer; the last column takes the staging one.
    for (int16_t iCount = 0; iCount < iDisplay_Length; ++iCount) {
        int16_t* const column = iDisplay_Matrix[iCount];
        const int16_t* const right = iDisplay_Matrix[iCount + 1];
        column[0] = 0;
        for (int cell = 1; cell <= 5; ++cell)
            column[cell] = right[cell];
        column[6] = 0;
    }

    int16_t* const staging = iDisplay_Matrix[iDisplay_Length];
    const int16_t* const fed = iMatrix[iCurrent_Position - 1];
    staging[0] = 0;
    for (int cell = 1; cell <= 5; ++cell)
        staging[cell] = fed[cell - 1];
    staging[6] = 0;

    ++iCurrent_Position;
}
