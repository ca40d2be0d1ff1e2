// fixture.cpp: the FIXTURE test module: a LibMain that records its
// arguments, a few exports, a timer procedure and a dialog procedure that
// record how they were called (see fixture.h).
#include "fixture.h"

#include <cstring>

#include "vantik/modrt.h"

namespace {

FixtureState state;
const VKFIXUP fixups[] = {{0, 2}};

}  // namespace

VK_EXPORT VKAUTODATA VkAutomaticData;
VKAUTODATA VkAutomaticData = {state.data, sizeof state.data, fixups, 1};

extern "C" int16_t LibMain(HINSTANCE hModule, WORD wDataSeg, WORD cbHeapSize, LPSTR lpszCmdLine) {
  ++state.libMainCalls;
  state.hModule = hModule;
  state.wDataSeg = wDataSeg;
  state.cbHeapSize = cbHeapSize;
  if (lpszCmdLine) std::strncpy(state.cmdLine, lpszCmdLine, sizeof state.cmdLine - 1);
  return 1;
}

VK_EXPORT FixtureState* FIXTURESTATE(void) { return &state; }

VK_EXPORT int16_t FIXTURESUB(int16_t a, int16_t b) { return static_cast<int16_t>(a - b); }

VK_EXPORT void FIXTURETIMER(HWND hwnd, UINT msg, UINT idTimer, DWORD dwTime) {
  if (state.tickCount < 64) state.ticks[state.tickCount] = {hwnd, msg, idTimer, dwTime};
  ++state.tickCount;
}

VK_EXPORT BOOL FIXTUREDLGPROC(HWND hDlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT || msg == WM_ERASEBKGND || msg == WM_SETFOCUS || msg == WM_KILLFOCUS) return FALSE;
  if (state.dialogMessageCount < 64) state.dialogMessages[state.dialogMessageCount] = {hDlg, msg, wp, lp};
  ++state.dialogMessageCount;
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND) {
    if (wp == 1 || wp == 2 || wp == 6 || wp == 7) EndDialog(hDlg, static_cast<int16_t>(wp));
    return TRUE;
  }
  return FALSE;
}
