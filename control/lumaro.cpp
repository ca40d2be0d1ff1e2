// LumaroCtlProc, the control's message handler. It turns the window's
// creation and destruction, every property change the host reports and the
// About property's pop-up request into work on the display state: it builds
// the message from the caption, records the sign's width, selects the LED
// pictures and starts and stops the two timers that drive TimerProc.
//
// Both timers belong to the control window and call back lpfnTimerProc:
// timer 1 (200 ms) scrolls and repaints, timer 2 (1000 ms) flips the flash
// phase while bFlashing is 1. Starting a running timer replaces it, stopping
// one that does not run does nothing, so neither result is looked at.
//
// Where the platform keeps one display state for every Lumaro window (its
// shared module state), the windows share it, so each window's ticks step
// the one message; the LED pictures and the timer procedure instance they
// all paint and tick with are made by the first window and freed with the
// last. With a copy for each window, each one is the first and the last of
// its own copy.
#include <algorithm>
#include <cstring>

#include "control.h"
#include "vantik/engine/display_state.h"
#include "vantik/engine/message_matrix.h"
#include "vantik/engine/sign_rules.h"

namespace {

// While the window's About box is shown its timers must stay stopped, or
// the sign would move behind the box: a start or stop is then only recorded,
// and the closing of the box carries out the last one recorded.
void Record_About_Timer(UINT id, int16_t iWhat)
{
    (id == 1 ? iAbout_Timer1 : iAbout_Timer2) = iWhat;
}

void Start_Timer(HWND hwnd, UINT id)
{
    if (hwndAbout != 0 && hwnd == hwndAbout)
        Record_About_Timer(id, 1);
    else
        SetTimer(hwnd, id, id == 1 ? vk::engine::kScrollStepMs : vk::engine::kFlashStepMs, lpfnTimerProc);
}

void Stop_Timer(HWND hwnd, UINT id)
{
    if (hwndAbout != 0 && hwnd == hwndAbout)
        Record_About_Timer(id, -1);
    else
        KillTimer(hwnd, id);
}

// Loads the LED picture pair and sets the pitch of LED type iType; every
// value other than 0, 1 and 2 gives the red 7 x 8 look.
void vfnLoad_Led_Pictures(int16_t iType)
{
    const vk::engine::LedLook look = vk::engine::LedLookOf(iType);
    const WORD idOff = look.darkPicture, idOn = look.litPicture;
    const int16_t iWidth = look.width, iHeight = look.height;
    // A picture that cannot be loaded leaves a null handle; the scroll tick
    // then paints nothing until a later load succeeds.
    hbmpOff = LoadBitmap(hmodDLL, MAKEINTRESOURCE(idOff));
    hbmpOn = LoadBitmap(hmodDLL, MAKEINTRESOURCE(idOn));
    iBitmap_Width = iWidth;
    iBitmap_Height = iHeight;
}

void vfnCreate(HCTL hctl, HWND hwnd)
{
    // A second sign shares the first one's instance and pictures: making
    // them again would lose the first pair to a leak.
    const bool bFirst = iControls <= 0;
    iControls = static_cast<int16_t>(bFirst ? 1 : iControls + 1);
    if (bFirst)
        lpfnTimerProc = MakeProcInstance(GetProcAddress(hmodDLL, "TIMERPROC"), hmodDLL);
    bInverse = 0;
    bFlashing = 0;
    bReset_Content = 0;
    Start_Timer(hwnd, 1);
    // The demonstration text is upper case already and keeps its own length,
    // without the + 1 a caption gets.
    vfnCreate_Matrix(vk::engine::kDemonstrationText);
    Text_Length = vk::engine::kDemonstrationTextLength;
    Leds_Accross = 30;
    Leds_Down = 6;
    VBSETCONTROLPROPERTY(hctl, 11, 30);
    // The look of LED type 1, the LedType default; LedType itself is not
    // read here and iBitmap keeps its value.
    if (bFirst)
        vfnLoad_Led_Pictures(1);
    // The timer runs as for an enabled sign until the first property change
    // reads Enabled; a sign made disabled must then stop, whatever bEnabled
    // an earlier control left.
    bEnabled_Unread = 1;
}

void vfnDestroy(HWND hwnd)
{
    // The other signs go on ticking with the instance and painting with the
    // pictures; only the last one frees them.
    if (iControls > 0)
        --iControls;
    const bool bLast = iControls == 0;
    if (bLast)
        FreeProcInstance(lpfnTimerProc);
    KillTimer(hwnd, 1);
    if (bFlashing == 1)
        KillTimer(hwnd, 2);
    if (bLast) {
        DeleteObject(hbmpOn);
        DeleteObject(hbmpOff);
    }
    // A window destroyed while its About box is shown gets no timers back
    // when the box closes.
    if (hwndAbout != 0 && hwnd == hwndAbout)
        iAbout_Timer1 = iAbout_Timer2 = -1;
    // Nothing is cleared: the state stays for the next control.
}

// The caption into caText, at most 254 characters, upper-cased. A caption
// that cannot be had (a failed read, a null handle, a lock without text)
// counts as empty. The string handle is ours and is released here.
void vfnRead_Caption(HCTL hctl)
{
    HSZ hszCaption = 0;
    VBGETCONTROLPROPERTY(hctl, 12, &hszCaption);
    caText[0] = 0;
    if (hszCaption != 0) {
        const char* lpszCaption = VBLOCKHSZ(hszCaption);
        if (lpszCaption != nullptr) {
            std::strncpy(caText, lpszCaption, vk::engine::kCaptionCap);
            caText[vk::engine::kCaptionCap] = 0;
        }
        VBUNLOCKHSZ(hszCaption);
        VBDESTROYHSZ(hszCaption);
    }
    // Only a to z change; codes from 0x80 up stay as they are.
    for (int16_t iCount = 0; caText[iCount] != 0; ++iCount) {
        if (caText[iCount] >= 'a' && caText[iCount] <= 'z')
            caText[iCount] = static_cast<char>(caText[iCount] - 32);
    }
}

// Re-reads Enabled, Caption, Length, Flash and LedType, in that order, and
// applies each.
void vfnProperty_Changed(HCTL hctl, HWND hwnd)
{
    int16_t bResult = 0;

    // Enabled acts on exactly 1 and exactly 0; a failed read changes nothing.
    // The first read after creation disables as a change from enabled does,
    // since creation left the scroll timer running.
    if (VBGETCONTROLPROPERTY(hctl, 4, &bResult) == VB_OK) {
        if ((bEnabled == 1 || bEnabled_Unread == 1) && bResult == 0) {
            bEnabled = 0;
            Stop_Timer(hwnd, 1);
            if (bFlashing == 1)
                Stop_Timer(hwnd, 2);
        } else if (bEnabled == 0 && bResult == 1) {
            bEnabled = 1;
            Start_Timer(hwnd, 1);
            if (bFlashing == 1)
                Start_Timer(hwnd, 2);
        }
        bEnabled_Unread = 0;
    }

    // The message is rebuilt on every change while the caption is not
    // empty, whatever bEnabled holds: a change that disables the control
    // thus leaves timer 1 running.
    vfnRead_Caption(hctl);
    if (caText[0] != 0) {
        Stop_Timer(hwnd, 1);
        bReset_Content = 1;
        vfnCreate_Matrix(caText);
        Text_Length = static_cast<int16_t>(std::strlen(caText) + 1);
        Start_Timer(hwnd, 1);
    }

    // Length: every scroll step writes the staging column Leds_Accross, so
    // only 0..1999 fit the display matrix; other values are limited here and
    // the property keeps the host's value. A failed read keeps the width.
    int16_t iLength = Leds_Accross;
    VBGETCONTROLPROPERTY(hctl, 11, &iLength);
    Leds_Accross = static_cast<int16_t>(std::clamp<int>(iLength, 0, vk::engine::kMaxLength));

    // Flash counts as on at exactly -1. A failed read changes nothing.
    if (VBGETCONTROLPROPERTY(hctl, 10, &bResult) == VB_OK) {
        if (bResult == -1) {
            // Already flashing: the LED type step does not run, so a
            // LedType change waits for a change that turns Flash off.
            if (bFlashing == 1)
                return;
            bFlashing = 1;
            Start_Timer(hwnd, 2);
        } else if (bFlashing == 1) {
            Stop_Timer(hwnd, 2);
            bFlashing = 0;
            bInverse = 0;
        }
    }

    // LedType: the pictures are reloaded on every change that gets here.
    VBGETCONTROLPROPERTY(hctl, 13, &iBitmap);
    DeleteObject(hbmpOn);
    DeleteObject(hbmpOff);
    vfnLoad_Led_Pictures(iBitmap);
}

// The About box runs modally with both timers stopped, so no tick comes
// while it is open; both restart afterwards, timer 1 whatever bEnabled holds,
// unless a property change meanwhile stopped one (Stop_Timer). One box at a
// time: a second request while it is shown would open a box inside the box,
// whose closing would restart the timers behind the first.
void vfnShow_About(HWND hwnd)
{
    if (hwndAbout != 0)
        return;
    KillTimer(hwnd, 1);
    if (bFlashing == 1)
        KillTimer(hwnd, 2);
    hwndAbout = hwnd;
    iAbout_Timer1 = iAbout_Timer2 = 0;
    VBDIALOGBOXPARAM(hmodDLL, "ABOUT", GetProcAddress(hmodDLL, "ABOUTDLGPROC"), 0);
    hwndAbout = 0;
    if (iAbout_Timer1 != -1)
        Start_Timer(hwnd, 1);
    if (iAbout_Timer2 != -1 && bFlashing == 1)
        Start_Timer(hwnd, 2);
}

}  // namespace

LONG LumaroCtlProc(HCTL hctl, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case 0x0001:  // the window is being created
        vfnCreate(hctl, hwnd);
        break;
    case 0x0002:  // the window is being destroyed
        vfnDestroy(hwnd);
        return 0;
    case 0x04C8:  // the show-About message posted by the pop-up request
        vfnShow_About(hwnd);
        return 0;
    case 0x1005:  // a property value has been stored
        vfnProperty_Changed(hctl, hwnd);
        break;
    case 0x1009:  // a property's pop-up: only About has one
        if (wp != 3)
            break;
        // The box opens only once the host has this answer and the posted
        // message comes back through the loop; while it is shown, a request
        // asks for nothing.
        if (hwndAbout == 0)
            PostMessage(hwnd, 0x04C8, 0, 0);
        return lp == -1 ? 0 : 1;
    case 0x1023:
        return 0x00210051;
    default:
        break;
    }
    return VBDEFCONTROLPROC(hctl, hwnd, msg, wp, lp);
}

VK_EXPORT LONG LUMAROCTLPROC(HCTL hctl, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return LumaroCtlProc(hctl, hwnd, msg, wp, lp);
}
