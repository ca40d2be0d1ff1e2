// The main module of the VANTIK library: its start-up entry LibMain, the
// registration entry VBINITCC that the host calls after loading the library,
// and the run-time support stub of the module definition.
#include "control.h"
#include "vantik/engine/display_state.h"

extern "C" int16_t LibMain(HINSTANCE hModule, WORD /*wDataSeg*/, WORD /*cbHeapSize*/, LPSTR /*lpszCmdLine*/)
{
    hmodDLL = hModule;
    return 1;
}

VK_EXPORT BOOL VBINITCC(WORD /*usVersion*/, BOOL /*fRuntime*/)
{
    // Without a module handle the model cannot be registered: the bitmaps,
    // the dialog and the far addresses all belong to the module.
    if (hmodDLL == 0) {
        MessageBox(0, "Cannot have more than one Lumaro", "Warning", 0x30);
        return 0;
    }
    return VBREGISTERMODEL(hmodDLL, &modellumaro);
}

// Ordinal 3 of the module definition, part of the run-time support; nothing
// calls it.
VK_EXPORT int16_t ___EXPORTEDSTUB(void)
{
    return 0;
}
