// placeholder.h: the box that stands in for a control of a class neither
// the host nor a loaded module has: a plain frame at its place and size,
// labelled with its class and name in small text, so the layout of a form
// stays readable. It is a window of the platform, not a control: its block
// stays data, and the controls inside it are drawn above it at their places.
#pragma once

#include <string>

#include "vantik/win16.h"

namespace vk::host::controls {

// The platform's window class of placeholders; registered once a platform.
void EnsurePlaceholderClass();
// A placeholder labelled `label` ("ClassName name") at `place` in
// `parent`'s client area; 0 if the window cannot be made.
HWND CreatePlaceholder(HWND parent, const RECT& place, const std::string& label);

}  // namespace vk::host::controls
