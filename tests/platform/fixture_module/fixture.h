// fixture.h: what the FIXTURE test module records, as the tests read it
// through its FIXTURESTATE export.
//
// FIXTURE.DLL is built like a control module (vantik_add_module, from
// fixture.def and fixture.rc). Its exports, listed out of ordinal order in
// its definition on purpose:
//   FIXTURESTATE   @4  FixtureState* (void): the record below
//   FIXTURESUB     @1  int16_t (int16_t a, int16_t b): a - b
//   FIXTURETIMER   @2  a timer procedure: records each tick
//   FIXTUREDLGPROC @3  a dialog procedure: records each message; ends the
//                      dialog with the command's id for commands 1, 2, 6, 7
// Resources: bitmap 100 (the 7 x 8 lit silver LED picture), bitmap "LEDS"
// (the 4 x 5 one), icon "ABOUT", and the dialog "CHOICE" (see fixture.rc).
// Its automatic data segment is FixtureState::data, whose first four bytes
// the loader fills with the far address of export 2.
#pragma once

#include <cstdint>

#include "vantik/win16.h"

struct FixtureTick {
  HWND hwnd;
  UINT msg;
  UINT id;
  DWORD time;
};

struct FixtureDialogMessage {
  HWND hDlg;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

struct FixtureState {
  // LibMain's arguments, and how often it ran.
  int libMainCalls;
  HINSTANCE hModule;
  WORD wDataSeg;
  WORD cbHeapSize;
  char cmdLine[16];
  // Timer ticks, in the order they came (the first 64).
  int tickCount;
  FixtureTick ticks[64];
  // Dialog messages other than paint and focus traffic (the first 64).
  int dialogMessageCount;
  FixtureDialogMessage dialogMessages[64];
  // The automatic data segment.
  BYTE data[32];
};

typedef FixtureState* (*FIXTURESTATE_FN)(void);
typedef int16_t (*FIXTURESUB_FN)(int16_t a, int16_t b);
