// Internal declarations of the VANTIK control module, grouped by the file
// that defines them. The module meets the platform and the host only through
// their C calls (win16.h, vbcdk.h) and keeps its state in the LED engine's
// display state, which exists once for the loaded library. The platform
// keeps a copy of the module's data for each control window and puts the
// window's copy in place before every call it makes into the module for that
// window, so each sign runs with its own state, unknown to this code; where
// it keeps the one shared state instead, a second sign shares and
// overwrites the first one's.
//
// Each entry the host or the platform calls exists twice: under its system
// name (LumaroCtlProc, TimerProc, AboutDlgProc), which the module's own code
// uses, and as the export of the module definition (LUMAROCTLPROC, TIMERPROC,
// ABOUTDLGPROC), a C symbol with default visibility that the loader finds by
// name (VK_EXPORT). Everything else in the module is hidden.
//
// Errors: the module reports none to its callers but VBINITCC's 0. A platform
// or host call that fails (a picture that does not load, a property that
// cannot be read) leaves the display state as the comment at that call says,
// and no tick or property change then reads or writes outside it.
#pragma once

#include "vantik/modrt.h"
#include "vantik/vbcdk.h"
#include "vantik/win16.h"

// ---- vantik.cpp: the library's entries ------------------------------------

// LibMain (declared by the module runtime) is called once by the module's
// start-up after the local heap is ready: it keeps the module handle in
// hmodDLL and returns 1. It is not exported.
VK_EXPORT BOOL VBINITCC(WORD usVersion, BOOL fRuntime);
VK_EXPORT int16_t ___EXPORTEDSTUB(void);

// ---- lumaro.cpp: the control procedure -----------------------------------

LONG LumaroCtlProc(HCTL hctl, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
VK_EXPORT LONG LUMAROCTLPROC(HCTL hctl, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// ---- timer.cpp: the frame timer and the painting -------------------------

void TimerProc(HWND hwndMainWindow, UINT msg, UINT uTimerID, DWORD dwSystem_Time);
VK_EXPORT void TIMERPROC(HWND hwndMainWindow, UINT msg, UINT uTimerID, DWORD dwSystem_Time);

// ---- about.cpp: the About box --------------------------------------------

BOOL AboutDlgProc(HWND hDlg, UINT msg, WPARAM wp, LPARAM lp);
VK_EXPORT BOOL ABOUTDLGPROC(HWND hDlg, UINT msg, WPARAM wp, LPARAM lp);

// ---- model.cpp: the constant records in the automatic data segment -------

// The control model handed to the host at registration. It lives in the
// automatic data segment; its control procedure address is written by the
// loader (a fixup) before the start-up runs.
extern const MODEL& modellumaro;
