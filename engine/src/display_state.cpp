// The one copy of the display state for the loaded library. Each matrix is an
// object of its own, apart from the small scalars, and is zero at load like
// every other variable here except the read position.
#include "vantik/engine/display_state.h"

#include <cstring>

#include "vantik/engine/sign_rules.h"

// Static storage starts zero-filled, which is the load value of everything
// but the read position.
int16_t iMatrix[2000][10];
int16_t iDisplay_Matrix[2000][10];

int16_t Text_Length;
int16_t Leds_Accross;
int16_t Leds_Down;
int16_t iBitmap;
int16_t bInverse;
int16_t bFlashing;
int16_t bReset_Content;
uint16_t hbmpOn;
uint16_t hbmpOff;
int16_t iBitmap_Width;
int16_t iBitmap_Height;
uint32_t lpfnTimerProc;
uint16_t hmodDLL;
char caText[255];
static_assert(sizeof caText == vk::engine::kCaptionCap + 1);
static_assert(sizeof iDisplay_Matrix / sizeof iDisplay_Matrix[0] == vk::engine::kMaxLength + 1);
int16_t bEnabled;
int16_t iControls;
int16_t bEnabled_Unread;
uint16_t hwndAbout;
int16_t iAbout_Timer1;
int16_t iAbout_Timer2;
int16_t iCurrent_Position = 1;

void vfnReset_Display_State()
{
    std::memset(iMatrix, 0, sizeof iMatrix);
    std::memset(iDisplay_Matrix, 0, sizeof iDisplay_Matrix);
    std::memset(caText, 0, sizeof caText);
    Text_Length = Leds_Accross = Leds_Down = iBitmap = 0;
    bInverse = bFlashing = bReset_Content = bEnabled = 0;
    iBitmap_Width = iBitmap_Height = 0;
    hbmpOn = hbmpOff = hmodDLL = 0;
    lpfnTimerProc = 0;
    iControls = bEnabled_Unread = iAbout_Timer1 = iAbout_Timer2 = 0;
    hwndAbout = 0;
    iCurrent_Position = 1;
}
