// The display state of the sign: every variable the LED engine and the control
// module keep between two messages or two timer ticks. It exists once for the
// loaded library (there is no per-control storage here): by itself one
// control at a time owns the sign and a second one shares and overwrites it,
// only the LED pictures and the timer procedure instance being made once for
// all controls. The platform that loads the module may keep a copy of all of
// it for each control and put the right one in place for every call, which
// this code does not see. All access happens on the one thread of the host's
// message loop; nothing here is locked.
//
// Errors: nothing here can fail. The variables are plain data; their writers
// keep the invariants noted beside them.
#pragma once

#include <cstdint>

// The message matrix: one dot column of the whole message per column, left to
// right from column 0. Cells 0..4 are the five font rows, top to bottom; cells
// 5..9 are never written. Indexed iMatrix[column][cell]. Written by
// vfnCreate_Matrix, read one column per step by vfnScroll_Matrix.
extern int16_t iMatrix[2000][10];

// The display matrix: one LED column of the sign per column, left to right.
// Cells 0..6 are the LED rows; rows 0 and 6 are always dark; cells 7..9 are
// never written. Column Leds_Accross is the hidden staging column that holds
// the next message column. Written by vfnScroll_Matrix, read by the painter.
extern int16_t iDisplay_Matrix[2000][10];

// Message length in characters: the message occupies Text_Length * 5 columns
// of iMatrix when the scroll step decides where a pass ends.
extern int16_t Text_Length;
// Number of visible LED columns; also the index of the staging column.
extern int16_t Leds_Accross;
// Index of the last LED row (6 once a control exists: the sign is 7 rows high).
extern int16_t Leds_Down;
// LED type, the LedType property (0..3).
extern int16_t iBitmap;
// Flash phase: 1 while the sign is drawn inverted.
extern int16_t bInverse;
// 1 while flashing is switched on, else 0.
extern int16_t bFlashing;
// Non-zero after a new message was built: the next scroll step restarts
// reading at the first message column and clears it.
extern int16_t bReset_Content;
// Pictures of one lit and one dark LED of the current type (16-bit bitmap
// handles of the platform; the engine only stores them).
extern uint16_t hbmpOn;
extern uint16_t hbmpOff;
// Horizontal and vertical LED pitch in pixels; iBitmap_Height is always
// iBitmap_Width + 1 after an LED-type change.
extern int16_t iBitmap_Width;
extern int16_t iBitmap_Height;
// The callable instance of the timer procedure (a 32-bit far procedure value
// that the platform resolves).
extern uint32_t lpfnTimerProc;
// Handle of the loaded library module (16-bit), 0 until the module starts.
extern uint16_t hmodDLL;
// The caption last received, upper-cased, zero-terminated (at most 254
// characters). Owned by the control procedure.
extern char caText[255];
// The Enabled state last acted on by the control procedure (1 or 0).
extern int16_t bEnabled;
// Lumaro windows alive now: the first one makes the LED pictures and the
// timer procedure instance, the last one to go frees them.
extern int16_t iControls;
// 1 from a control's creation until a property change has read its Enabled
// value: creation starts the scroll timer, so until then the sign runs as if
// enabled, whatever bEnabled holds.
extern int16_t bEnabled_Unread;
// The window whose About box is shown, 0 while none is. While it is shown
// its timers stay stopped, and the property-change steps only record in
// iAbout_Timer1 and iAbout_Timer2 what they would do to its timers (0
// nothing, 1 start, -1 stop; the last one counts), which the closing of the
// box then carries out.
extern uint16_t hwndAbout;
extern int16_t iAbout_Timer1;
extern int16_t iAbout_Timer2;
// 1-based read position of the scroll step: the next step feeds iMatrix
// column iCurrent_Position - 1. Stays within 1..1024. Owned by the scroll step.
extern int16_t iCurrent_Position;

// For tests and tools only: puts every variable and both matrices back to
// their values at load (all zero, iCurrent_Position 1), so each test starts
// from a freshly loaded library. The control itself never calls this: its
// state survives from one control to the next.
void vfnReset_Display_State();
