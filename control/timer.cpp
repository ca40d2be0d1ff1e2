// TimerProc, the one callback of both timers of the control window, and the
// painting of the sign. A scroll tick (timer 1) moves the sign one column and
// repaints every LED, from the LED pictures, into an off-screen image that
// reaches the window in a single copy, so the window never shows a half-drawn
// frame. A flash tick (timer 2) only flips bInverse; the next scroll tick
// paints the other phase. Everything a tick creates is released within it.
#include "control.h"
#include "vantik/engine/display_state.h"
#include "vantik/engine/scroll.h"

namespace {

// The picture for one LED: in the inverted phase the text is dark and
// everything else lit; a cell value other than 0 and 1 is dark either way.
// `litValue` is the cell value that is lit in the phase (1, or 0 when
// inverted), so the choice is one comparison, with no branch on the cell.
HBITMAP Led_Picture(int16_t v, int16_t litValue, HBITMAP lit, HBITMAP dark)
{
    return v == litValue ? lit : dark;
}

void vfnPaint_Sign(HWND hwndMainWindow)
{
    // The LEDs visited are columns 0..Leds_Accross (the last one is the
    // staging column, drawn beyond the image's right edge and clipped) and
    // rows 0..Leds_Down. Outside these bounds the display matrix would be
    // read out of range, so such a state paints nothing.
    if (Leds_Accross < 0 || Leds_Accross > 1999 || Leds_Down < 0 || Leds_Down > 9)
        return;

    HDC hdc = GetDC(hwndMainWindow);
    HDC hdcMemory = CreateCompatibleDC(hdc);
    HDC hdcMemory2 = CreateCompatibleDC(hdc);

    // The frame's size comes from the lit picture: one pitch per LED, with a
    // fixed row count of 7.
    BITMAP bm{};
    GetObject(hbmpOn, sizeof bm, &bm);
    const int16_t iFrame_Width = static_cast<int16_t>(bm.bmWidth * Leds_Accross);
    const int16_t iFrame_Height = static_cast<int16_t>(bm.bmHeight * 7);
    HBITMAP hbmpScroll_Region = CreateCompatibleBitmap(hdc, iFrame_Width, iFrame_Height);
    HBITMAP hbmpOld2 = SelectObject(hdcMemory2, hbmpScroll_Region);

    // The painting reads the display state once: the platform's calls it
    // makes do not come back into the module, so nothing changes it
    // meanwhile.
    const int16_t iLast_Column = Leds_Accross, iLast_Row = Leds_Down;
    const int16_t iPitch_X = iBitmap_Width, iPitch_Y = iBitmap_Height;
    const int16_t iLit_Value = bInverse == 1 ? 0 : 1;
    const HBITMAP hbmpLit = hbmpOn, hbmpDark = hbmpOff;

    // One LED: its picture selected into hdcMemory and copied into the
    // frame at (x, y), in the size the picture gives; what the selection
    // gave back.
    const auto paint = [&](int16_t v, int16_t x, int16_t y) {
        HBITMAP hbmpLed = Led_Picture(v, iLit_Value, hbmpLit, hbmpDark);
        GetObject(hbmpLed, sizeof bm, &bm);
        HBITMAP hbmpPrevious = SelectObject(hdcMemory, hbmpLed);
        BitBlt(hdcMemory2, x, y, bm.bmWidth, bm.bmHeight, hdcMemory, 0, 0, SRCCOPY);
        return hbmpPrevious;
    };

    // Column by column from the left, row by row from the top. Only the
    // first selection gives back the bitmap the context was created with
    // (later ones give back the previous LED picture), so the first LED is
    // painted on its own and the rest of its column starts a row down.
    HBITMAP hbmpOld = paint(iDisplay_Matrix[0][0], 0, 0);
    int16_t x = 0;
    int iFirst_Row = 1;
    for (int Width = 0; Width <= iLast_Column; ++Width) {
        // A column's cells from the first row to paint to the last (at most
        // the one past its end).
        const int16_t* cell = &iDisplay_Matrix[Width][iFirst_Row];
        const int16_t* const end = &iDisplay_Matrix[Width][iLast_Row + 1];
        int16_t y = static_cast<int16_t>(iFirst_Row * iPitch_Y);
        for (; cell != end; ++cell) {
            (void)paint(*cell, x, y);
            y = static_cast<int16_t>(y + iPitch_Y);
        }
        iFirst_Row = 0;
        x = static_cast<int16_t>(x + iPitch_X);
    }

    SelectObject(hdcMemory, hbmpOld);
    DeleteDC(hdcMemory);
    BitBlt(hdc, 0, 0, iFrame_Width, iFrame_Height, hdcMemory2, 0, 0, SRCCOPY);
    SelectObject(hdcMemory2, hbmpOld2);
    DeleteDC(hdcMemory2);
    DeleteObject(hbmpScroll_Region);
    ReleaseDC(hwndMainWindow, hdc);
}

}  // namespace

void TimerProc(HWND hwndMainWindow, UINT /*msg*/, UINT uTimerID, DWORD /*dwSystem_Time*/)
{
    switch (uTimerID) {
    case 1:
        vfnScroll_Matrix(Leds_Accross);
        // A missing LED picture (a failed load) would leave the frame's
        // size or some of its LEDs undefined: the sign then scrolls on but
        // is not painted until both pictures are there again.
        if (hbmpOn == 0 || hbmpOff == 0)
            return;
        vfnPaint_Sign(hwndMainWindow);
        break;
    case 2:
        bInverse = bInverse == 1 ? 0 : 1;
        break;
    default:
        break;
    }
}

VK_EXPORT void TIMERPROC(HWND hwndMainWindow, UINT msg, UINT uTimerID, DWORD dwSystem_Time)
{
    TimerProc(hwndMainWindow, msg, uTimerID, dwSystem_Time);
}
