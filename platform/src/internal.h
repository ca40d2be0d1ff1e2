// internal.h: what the parts of the platform library share with one another
// and do not show to modules or programs.
//
// The core (handles, windows, the message loop, device contexts, bitmaps,
// modules) defines everything here except the items marked "defined by the
// text module" (text.cpp).
//
// Pixels everywhere are 0x00RRGGBB (the layout of vk::platform::Image);
// COLORREF values (0x00BBGGRR) are turned into pixels with PixelFromColor.
// None of these calls keeps a pointer it is given; a PixelTarget is valid
// only until the next platform call that may resize or free its surface
// (MoveWindow, DestroyWindow, DeleteObject, ...), so fetch it anew each time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantik/platform.hpp"
#include "vantik/win16.h"

namespace vk::platform::internal {

// ---- Pixels -------------------------------------------------------------

// In platform.hpp, for the programs that read pixels back with GetPixel.
using platform::ColorFromPixel;
using platform::PixelFromColor;

// The overlap of two rectangles; empty (right == left or bottom == top)
// where they do not meet, never inside out.
inline RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// A drawing surface: `width` x `height` pixels, rows top-down, no padding.
// Drawing must stay inside `clip` (already limited to the surface bounds;
// right and bottom are exclusive). `pixels` is null for a surface of no size.
struct PixelTarget {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  RECT clip{};
};

// Fills [x0, x1) x [y0, y1) of a surface with pixel `rgb`, clipped to
// target.clip. A box that is empty or inside out (a window or control
// narrower than its frame asks for such bands) fills nothing.
void FillClipped(const PixelTarget& target, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t rgb);

// The drawing state of a device context that text drawing needs.
struct DcState {
  COLORREF textColor = 0x000000;  // SetTextColor, black by default
  COLORREF bkColor = 0xFFFFFF;    // SetBkColor, white by default
  bool bkOpaque = true;           // SetBkMode: OPAQUE fills the text box with bkColor
  uintptr_t font = 0;             // free for the text module (SetDcFont), 0 = system font
};

// The surface a DC draws into (a window's client area or the selected
// bitmap) and its state. False for a null, stale or non-DC handle. A DC of
// a window marks the screen as changed, since the caller is about to draw.
[[nodiscard]] bool GetDcTarget(HDC hdc, PixelTarget* target, DcState* state);
// Sets the font slot of a DC's state (see DcState::font). False on a bad DC.
bool SetDcFont(HDC hdc, uintptr_t font);
// Marks the screen as changed, so the loop presents it after this turn.
void MarkScreenDirty();

// ---- Windows ------------------------------------------------------------

struct WindowInfo {
  HWND hwnd = 0;
  HWND parent = 0;       // the parent of a child, the owner of a pop-up, else 0
  HINSTANCE instance = 0;
  std::string className; // as registered
  DWORD style = 0;
  int16_t id = 0;        // the hMenu value a child was created with
  RECT rect{};           // frame rectangle, in the parent's client coordinates (screen for top-level)
  RECT client{};         // client area, same coordinates
  bool visible = false;  // its own WS_VISIBLE state
  bool enabled = true;
  bool isDialog = false;
  RECT dialogUnits{};
};
// False for a null or stale handle.
[[nodiscard]] bool GetWindowInfo(HWND hwnd, WindowInfo* info);
// The first of `hwnd` and its parents that is no child: its top-level
// window. 0 for a bad handle.
[[nodiscard]] HWND TopLevelOf(HWND hwnd);
// True if `hwnd` is `root` or lies inside it (a child of it, or of one of
// its children).
[[nodiscard]] bool IsInSubtree(HWND hwnd, HWND root);
// The children of a window in creation order (which is also the tab order
// and the bottom-to-top order). Empty for a bad handle.
[[nodiscard]] std::vector<HWND> GetChildWindows(HWND hwnd);
// Top-level windows bottom to top, the invisible ones included.
[[nodiscard]] std::vector<HWND> GetTopLevelWindows();
// Marks a window as a dialog (a dialog frame for DS_MODALFRAME, isDialog in
// DescribeScreen) or a dialog item, and records its template rectangle in
// dialog units for DescribeScreen. False for a bad handle.
bool SetWindowDialogInfo(HWND hwnd, bool isDialog, const RECT& dialogUnits);
// The lpParam given to CreateWindow (WM_CREATE itself carries lParam 0).
[[nodiscard]] void* GetCreationParam(HWND hwnd);

// Built-in window classes ("BUTTON", "STATIC", the dialog class) register
// through one of these at namespace scope in their file: the function runs
// when the platform first starts and again after every Reset(). Classes that
// it registers with hInstance 0 are system classes.
struct SystemClassRegistrar {
  explicit SystemClassRegistrar(void (*registerClasses)());
};
// Something to forget on Reset() (dialog stacks, font caches, answers):
// register at namespace scope; runs after windows are destroyed.
struct ResetHook {
  explicit ResetHook(void (*onReset)());
};

// ---- The loop -----------------------------------------------------------

// Runs a nested (modal) message loop until `done` becomes true; it is
// checked before each message. While it runs ModalDepth() is one more.
// `filter`, if set, sees every message before it is dispatched and returns
// true to consume it (the dialog manager's keyboard interface: Enter, Esc,
// mnemonics). Returns true when `done` ended it; false when WM_QUIT ended
// it (WM_QUIT is posted again so the enclosing loop sees it too), which also
// happens when the clock reaches the end of the running RunUntil, or when
// on the virtual clock nothing is queued or scheduled that could ever set
// `done`.
bool RunModalLoop(const bool& done, const std::function<bool(MSG& msg)>& filter = {});

// ---- Modules and resources ----------------------------------------------

// The data of a resource of a loaded module: `type` is a resource type
// number (2 bitmap, 3 icon, 5 dialog, 14 icon group), `name` a name
// (compared without regard to case, "#123" meaning number 123) or
// MAKEINTRESOURCE(n). Empty when the module, the type or the name is
// unknown. The bytes stay valid while the module stays loaded; their extent
// has been checked against the module's resource block.
[[nodiscard]] std::span<const BYTE> FindResourceData(HINSTANCE module, WORD type, LPCSTR name);

// For tests: registers a module that has no library, only a compiled
// resource block (the layout of resource_format.h), under `name`. The block
// is checked as a loaded module's would be; on failure 0 is returned and
// `error` says what is wrong. Freed by FreeLibrary or Reset().
[[nodiscard]] HINSTANCE RegisterResourceModule(const std::string& name, std::vector<BYTE> block,
                                               std::string* error = nullptr);

// ---- Defined by the text module (text.cpp) -------------------------------

enum class TextAlign { Left, Center, Right };
// Draws one line of `text` in the system font (as in caption bars) in
// colour `rgb` (a pixel value), aligned horizontally in `box` and centred
// vertically in it, clipped to `box` and to target.clip. No background.
void DrawSystemText(const PixelTarget& target, const RECT& box, std::string_view text, uint32_t rgb,
                    TextAlign align);

// ---- Image files (image_io.cpp) -----------------------------------------

// How hard the PNG writer works: for the smallest file (a snapshot, a
// series), or for the least time (the live stream, a picture a tick).
enum class PngEffort { Small, Fast };
// Writes `image` as a PNG into f (at most 256 colours as palette indices of
// the fewest bits that hold them, 1, 2, 4 or 8, else RGB), each pixel as a
// scale x scale square. False if the image is invalid or compression
// failed; f is left open, and what was written to it is then incomplete.
[[nodiscard]] bool EncodePng(const Image& image, int scale, FILE* f, PngEffort effort);

}  // namespace vk::platform::internal
