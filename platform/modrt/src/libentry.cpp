// libentry.cpp: the start-up of every module. The loader calls VkLibEntry
// once after it has mapped the module and written its fixups; it prepares the
// local heap in the automatic data segment and hands over to LibMain.
#include "vantik/modrt.h"

// Weak, so that a module without initialisation of its own still links and
// loads (binding to an absent LibMain would fail the whole load instead).
extern "C" __attribute__((weak)) int16_t LibMain(HINSTANCE hModule, WORD wDataSeg, WORD cbHeapSize, LPSTR lpszCmdLine);

int16_t VkLibEntry(HINSTANCE hModule, WORD wDataSeg, WORD cbHeapSize, LPSTR lpszCmdLine) {
  if (cbHeapSize != 0 && !LocalInit(wDataSeg, 0, cbHeapSize)) return 0;
  if (LibMain == nullptr) return 1;
  return LibMain(hModule, wDataSeg, cbHeapSize, lpszCmdLine);
}
