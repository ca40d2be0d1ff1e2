// The state as loading leaves it. This executable runs nothing else before
// these tests, so what they see is the load state, not a reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "vantik/engine/display_state.h"

namespace {

bool All_Zero(const int16_t (&matrix)[2000][10])
{
    for (const auto& column : matrix)
        for (int16_t cell : column)
            if (cell != 0)
                return false;
    return true;
}

bool Load_Values_Hold()
{
    return All_Zero(iMatrix) && All_Zero(iDisplay_Matrix) && iCurrent_Position == 1 &&
           Text_Length == 0 && Leds_Accross == 0 && Leds_Down == 0 && iBitmap == 0 &&
           bInverse == 0 && bFlashing == 0 && bReset_Content == 0 && hbmpOn == 0 &&
           hbmpOff == 0 && iBitmap_Width == 0 && iBitmap_Height == 0 && lpfnTimerProc == 0 &&
           hmodDLL == 0 && bEnabled == 0 &&
           std::all_of(std::begin(caText), std::end(caText), [](char c) { return c == '\0'; });
}

TEST(Display_State, LoadValuesAndResetBringsThemBack)
{
    // Two separate blocks of 2000 columns of ten 16-bit cells.
    static_assert(sizeof iMatrix == 40000 && sizeof iDisplay_Matrix == 40000);
    static_assert(sizeof caText == 255);
    EXPECT_NE(static_cast<const void*>(iMatrix), static_cast<const void*>(iDisplay_Matrix));
    ASSERT_TRUE(Load_Values_Hold());

    iMatrix[1999][9] = 1;
    iDisplay_Matrix[0][0] = 1;
    iCurrent_Position = 700;
    Text_Length = 36;
    Leds_Accross = 30;
    Leds_Down = 6;
    iBitmap = 3;
    bInverse = bFlashing = bReset_Content = bEnabled = 1;
    hbmpOn = hbmpOff = hmodDLL = 0x1234;
    iBitmap_Width = 7;
    iBitmap_Height = 8;
    lpfnTimerProc = 0xDEADBEEF;
    caText[254] = 'Z';
    vfnReset_Display_State();
    EXPECT_TRUE(Load_Values_Hold());
}

} // namespace
