// Builds the message matrix iMatrix from a text: the glyph of each character
// in four columns followed by one dark separator column, then a blank tail
// that always reaches at least column 1024, so the scroll step only ever sees
// the latest message.
//
// Errors: none are reported. A text too long for the 2000 columns is cut at
// column 1999: nothing is ever written past it.
#pragma once

// Lays out caText (NUL-terminated, only read) into iMatrix. For a text of n
// characters column 5i..5i+3 holds the glyph of character i, column 5i+4 is
// dark, and columns 5n..4n+1024 are the dark tail, as far as column 1999.
// Columns above the tail keep what they held. Cells 5..9 are never written.
void vfnCreate_Matrix(const char* caText);
