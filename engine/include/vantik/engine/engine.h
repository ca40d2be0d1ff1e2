// The whole LED engine in one include: the display state, the glyph font, the
// message matrix, the scroll step and the sign's rules. Plain data and procedures; no platform
// calls, so it builds and runs on its own.
#pragma once

#include "vantik/engine/display_state.h"
#include "vantik/engine/glyph_font.h"
#include "vantik/engine/message_matrix.h"
#include "vantik/engine/scroll.h"
#include "vantik/engine/sign_rules.h"
