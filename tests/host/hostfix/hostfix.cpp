// hostfix.cpp: HOSTFIX, a small control module for the host's tests (and,
// built with HOSTFIX_BROKEN, HOSTBAD, whose model names a control procedure
// that does not resolve). Its data segment is laid out like a real module's:
// one packed object whose near addresses are offsetof() its parts, with the
// control procedure's far address written by the loader.
#include <cstddef>

#include "hostfix_state.h"
#include "vantik/modrt.h"
#include "vantik/vbcdk.h"

namespace {

// initRuntime starts at -1, neither TRUE nor FALSE, so a reader can tell that VBINITCC has not run
// yet.
HostfixState state = {0, {}, -32768, 0, 42, -1};
HINSTANCE hmodFix = 0;

// Quiet's record spells out its own flags instead, because it must lack PF_fSetMsg.
constexpr DWORD kFlags = PF_fSetData | PF_fSetMsg | PF_fGetData;

#pragma pack(push, 1)
// Packing keeps padding out, and each text array is sized from its literal, so offsetof() gives
// the exact near address of every part.
struct DataSegment {
  BYTE reserved[16];
  char szClass[sizeof "Fixo"];
  char szCount[sizeof "Count"];
  char szLit[sizeof "Lit"];
  char szShade[sizeof "Shade"];
  // The written \0 at the end plus the literal's own terminator make an empty string, which closes
  // the list of value texts.
  char szShadeValues[sizeof " 0 - Pale\0 1 - Mid\0 2 - Deep\0"];
  char szQuiet[sizeof "Quiet"];
  char szInfo[sizeof "Info"];
  char szInfoValues[sizeof "(press for a box)\0"];
  PROPINFO Count;
  PROPINFO Lit;
  PROPINFO Shade;
  PROPINFO Quiet;
  PROPINFO Info;
  // Fifteen entries and a closing 0. Their order must match HostfixIndex, since a property's index
  // is its place here.
  WORD properties[16];
  WORD events[1];
  MODEL model;
};
#pragma pack(pop)

constexpr WORD Near(std::size_t offset) { return static_cast<WORD>(offset); }

// The third number of each property record is its place in the control's data: Count takes bytes 0
// and 1, Shade byte 4, Quiet bytes 5 and 6, Info byte 7, all within the model's 9.
DataSegment segment = {
    {},
    "Fixo",
    "Count",
    "Lit",
    "Shade",
    " 0 - Pale\0 1 - Mid\0 2 - Deep\0",
    "Quiet",
    "Info",
    "(press for a box)\0",
    {Near(offsetof(DataSegment, szCount)), kFlags | DT_SHORT | PF_fSaveData, 0, 0, 7, 0, 0},
    {Near(offsetof(DataSegment, szLit)), kFlags | DT_BOOL | PF_fSaveData, 2, 0, 0, 0, 0},
    {Near(offsetof(DataSegment, szShade)), kFlags | DT_ENUM | PF_fSaveData, 4, 0, 1,
     Near(offsetof(DataSegment, szShadeValues)), 2},
    {Near(offsetof(DataSegment, szQuiet)), PF_fSetData | PF_fGetData | DT_SHORT, 5, 0, -3, 0, 0},
    {Near(offsetof(DataSegment, szInfo)), kFlags | DT_ENUM, 7, 0, 0, Near(offsetof(DataSegment, szInfoValues)), 0},
    {
        VB_STDPROP(VBSP_NAME),
        VB_STDPROP(VBSP_HWND),
        VB_STDPROP(VBSP_CAPTION),
        Near(offsetof(DataSegment, Count)),
        Near(offsetof(DataSegment, Lit)),
        Near(offsetof(DataSegment, Shade)),
        Near(offsetof(DataSegment, Quiet)),
        Near(offsetof(DataSegment, Info)),
        VB_STDPROP(VBSP_ENABLED),
        VB_STDPROP(VBSP_VISIBLE),
        VB_STDPROP(VBSP_LEFT),
        VB_STDPROP(VBSP_TOP),
        VB_STDPROP(VBSP_WIDTH),
        VB_STDPROP(VBSP_HEIGHT),
        VB_STDPROP(VBSP_INDEX),
        0,
    },
    {0},
    {
        VB_VERSION,
#ifdef HOSTFIX_BROKEN
        0, 0xDEAD0001,  // a far address no loader made
#else
        0, 0,  // written by the loader: FIXOCTLPROC
#endif
        CS_HREDRAW | CS_VREDRAW,
        WS_CHILD,
        9,
        0,
        Near(offsetof(DataSegment, szClass)),
        Near(offsetof(DataSegment, szClass)),
        0,
        Near(offsetof(DataSegment, properties)),
        Near(offsetof(DataSegment, events)),
        0, 0, 0, 0,
    },
};

#ifdef HOSTFIX_BROKEN
// An array cannot have zero elements, so one dummy entry stands here and the count of 0 keeps it
// from being applied.
const VKFIXUP fixups[1] = {{0, 0}};
constexpr WORD kFixupCount = 0;
#else
// The place to patch is counted from the start of the segment: the model's offset plus that of
// pctlproc within it.
const VKFIXUP fixups[] = {{static_cast<WORD>(offsetof(DataSegment, model) + offsetof(MODEL, pctlproc)), 1}};
constexpr WORD kFixupCount = 1;
#endif

}  // namespace

VK_EXPORT VKAUTODATA VkAutomaticData;
// This describes segment itself, not a copy, so the model VBINITCC registers lies inside the
// module's data segment, as registration requires.
VKAUTODATA VkAutomaticData = {reinterpret_cast<BYTE*>(&segment), static_cast<WORD>(sizeof(DataSegment)), fixups,
                              kFixupCount};

// Must run before VBINITCC and the pop-up, which both use the handle kept here.
extern "C" int16_t LibMain(HINSTANCE hModule, WORD, WORD, LPSTR) {
  hmodFix = hModule;
  return 1;
}

VK_EXPORT BOOL VBINITCC(WORD, BOOL fRuntime) {
  state.initRuntime = fRuntime;
  return VBREGISTERMODEL(hmodFix, &segment.model);
}

VK_EXPORT HostfixState* HOSTFIXSTATE(void) { return &state; }

VK_EXPORT BOOL FIXDLGPROC(HWND hDlg, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) {
    state.dialogOwner = GetParent(hDlg);
    EndDialog(hDlg, state.dialogResult);
    return TRUE;
  }
  return FALSE;
}

VK_EXPORT LONG FIXOCTLPROC(HCTL hctl, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Once the log is full, further messages go unlogged but are still handled below.
  if (state.count < static_cast<int>(sizeof state.log / sizeof state.log[0])) {
    // The entry is claimed before the property call below, so a message arriving during that call
    // would take the next one.
    HostfixMessage& m = state.log[state.count++];
    m = HostfixMessage{hctl, hwnd, msg, wp, lp, 0};
    if (msg == VBM_PROPCHANGED) VBGETCONTROLPROPERTY(hctl, kFixCount, &m.countSeen);
  }
  // The store bypasses VBM_PROPCHANGED: with storeOnCreate at 30, Count is already 30 when the
  // creation notice arrives.
  if (msg == WM_CREATE && state.storeOnCreate != -32768) VBSETCONTROLPROPERTY(hctl, kFixCount, state.storeOnCreate);
  if (msg == VBM_PROPPOPUP && wp == kFixInfo) {
    VBDIALOGBOXPARAM(hmodFix, "FIXDLG", GetProcAddress(hmodFix, "FIXDLGPROC"), 0);
    return 1;
  }
  return VBDEFCONTROLPROC(hctl, hwnd, msg, wp, lp);
}
