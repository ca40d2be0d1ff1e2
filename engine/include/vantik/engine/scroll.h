// One step of the scrolling sign: the display matrix moves one column to the
// left and the next message column is fed into the hidden staging column just
// right of the visible ones. The step also owns the read position and its
// three restart rules: a new message, the end of a pass and the cap at 1024.
//
// Errors: none are reported. A display length outside 0..1999 would reach
// past the display matrix, so such a step does nothing at all.
#pragma once

#include <cstdint>

// One scroll step for a sign of iDisplay_Length visible columns (the caller
// passes Leds_Accross). Writes display columns 0..iDisplay_Length, cells 0..6,
// reads cells 0..4 of one column of iMatrix (never beyond column 1022) and
// advances iCurrent_Position. Does nothing when iDisplay_Length is negative
// or above 1999.
void vfnScroll_Matrix(int16_t iDisplay_Length);
