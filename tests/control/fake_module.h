// A mini loader for the control module, for the tests against the fakes: it
// dlopen()s VANTIK.DLL with every symbol bound at once (so a module import
// the fakes do not define fails the load, naming the symbol), writes the
// far-address fixups of its automatic data segment, and runs its start-up
// VkLibEntry, the way the platform's loader does. It then reaches the
// module's exports and, for inspection, the display state the module keeps
// (the LED engine's variables linked into it).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fake_system.h"
#include "vantik/module_abi.h"
#include "vantik/vbcdk.h"

namespace fake {

// The module's display state, as references into the loaded module.
struct DisplayState {
    int16_t& Text_Length;
    int16_t& Leds_Accross;
    int16_t& Leds_Down;
    int16_t& iBitmap;
    int16_t& bInverse;
    int16_t& bFlashing;
    int16_t& bReset_Content;
    uint16_t& hbmpOn;
    uint16_t& hbmpOff;
    int16_t& iBitmap_Width;
    int16_t& iBitmap_Height;
    uint32_t& lpfnTimerProc;
    uint16_t& hmodDLL;
    char (&caText)[255];
    int16_t& bEnabled;
    int16_t& iCurrent_Position;
    int16_t (&iMatrix)[2000][10];
    int16_t (&iDisplay_Matrix)[2000][10];
};

struct Module {
    void* handle = nullptr;
    VKAUTODATA* data = nullptr;
    // What the start-up did when the module was loaded.
    int16_t libEntryResult = 0;
    uint16_t hmodDLLAfterLoad = 0;
    std::vector<std::string> loadLog;

    LONG (*LumaroCtlProc)(HCTL, HWND, UINT, WPARAM, LPARAM) = nullptr;
    BOOL (*VbInitCC)(WORD, BOOL) = nullptr;
    int16_t (*ExportedStub)() = nullptr;
    BOOL (*AboutDlgProc)(HWND, UINT, WPARAM, LPARAM) = nullptr;
    void (*TimerProc)(HWND, UINT, UINT, DWORD) = nullptr;
    void (*ResetDisplayState)() = nullptr;
    void (*CreateMatrix)(const char*) = nullptr;

    // A symbol of the module, or nullptr.
    [[nodiscard]] void* Symbol(const char* name) const;
    [[nodiscard]] DisplayState State() const;
};

// The module, loaded on first use and kept for the whole test program (the
// state survives between tests, as it does between controls).
Module& Vantik();

// Every test starts from a freshly loaded library: the display state back to
// its load values with the module handle recorded, and the fakes reset.
class ControlTest : public ::testing::Test {
 protected:
    void SetUp() override;
    Module& module = Vantik();
    DisplayState state = module.State();

    LONG Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return module.LumaroCtlProc(kHctl, kHwnd, msg, wp, lp); }
    void Tick(UINT id) { module.TimerProc(kHwnd, kTimerMessage, id, 12345); }
    // Creation, with the log cleared afterwards.
    void Create();
};

}  // namespace fake
