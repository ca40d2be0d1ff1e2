// fallbacks.cpp: weak stand-ins for what the dialog manager, the message
// box and the text module define, so the library links and runs before
// those parts are built into it. Each strong definition in those files
// replaces its stand-in here; none of these draws or asks anything.
#include "internal.h"

#define VK_WEAK __attribute__((weak))

extern "C" {

VK_WEAK int16_t DialogBoxParam(HINSTANCE, LPCSTR, HWND, FARPROC, LPARAM) { return -1; }
VK_WEAK void EndDialog(HWND, int16_t) {}
VK_WEAK int16_t MessageBox(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }
VK_WEAK BOOL TextOut(HDC, int16_t, int16_t, LPCSTR, int16_t) { return FALSE; }
VK_WEAK DWORD GetTextExtent(HDC, LPCSTR, int16_t) { return 0; }

}  // extern "C"

namespace vk::platform {
VK_WEAK void SetMessageBoxAnswer(MessageBoxAnswer) {}
}  // namespace vk::platform

namespace vk::platform::internal {
VK_WEAK void DrawSystemText(const PixelTarget&, const RECT&, std::string_view, uint32_t, TextAlign) {}
}  // namespace vk::platform::internal
