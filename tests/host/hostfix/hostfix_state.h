// hostfix_state.h: what the HOSTFIX test module shows its tests. The module
// logs every message its control procedure receives; a test reaches the log
// through the module's HOSTFIXSTATE export.
//
// Class Fixo, a 9-byte data area with values at even and odd offsets:
//   index 0 Name, 1 hWnd, 2 Caption, 3 Count (16-bit integer at 0, default
//   7, saved), 4 Lit (Boolean at 2, saved), 5 Shade (enumerated at 4, 0..2,
//   default 1, saved), 6 Quiet (16-bit integer at 5, no message, not saved),
//   7 Info (enumerated at 7, 0..0, not saved: the pop-up property),
//   8 Enabled, 9 Visible, 10 Left, 11 Top, 12 Width, 13 Height, 14 Index.
#pragma once

#include "vantik/vbcdk.h"

struct HostfixMessage {
  HCTL hctl;
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  // Count as VBGETCONTROLPROPERTY read it when VBM_PROPCHANGED arrived.
  int16_t countSeen;
};

struct HostfixState {
  int count;  // entries used; a test may set it to 0
  HostfixMessage log[512];
  // What the control does on WM_CREATE: store this in Count (as Lumaro stores
  // its Length) unless it is -32768.
  int16_t storeOnCreate;
  // FIXDLGPROC: the owner of the last dialog, and the result it ends with.
  HWND dialogOwner;
  int16_t dialogResult;
  // The fRuntime VBINITCC was last called with.
  BOOL initRuntime;
};

enum HostfixIndex {
  kFixName = 0,
  kFixHwnd = 1,
  kFixCaption = 2,
  kFixCount = 3,
  kFixLit = 4,
  kFixShade = 5,
  kFixQuiet = 6,
  kFixInfo = 7,
  kFixEnabled = 8,
  kFixVisible = 9,
  kFixLeft = 10,
  kFixTop = 11,
  kFixWidth = 12,
  kFixHeight = 13,
  kFixIndex = 14,
};

typedef HostfixState* (*HOSTFIXSTATE_NATIVE)(void);
