// The displays in one include: the terminal display, the window display
// (loaded from its own module), the null display, and the rate meter they
// measure the sign with.
#pragma once

#include "vantik/display/displays.h"
#include "vantik/display/rate_meter.h"
#include "vantik/display/window_module.h"
