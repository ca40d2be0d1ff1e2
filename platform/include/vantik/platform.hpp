// platform.hpp: the C++ side of the windowing platform, for the programs and
// the host that drive it (the C calls a module makes are in win16.h).
//
// One thread, one message loop. The loop reads the clock it is given: the
// real clock for a person watching, or a virtual clock that tests and
// recordings step exactly (every due tick delivered in time order; ticks due
// at the same instant in the order of the SetTimer calls that last started
// them). Program events (script actions, captures) are scheduled on the same
// clock and run from whichever loop is running, a modal dialog's nested loop
// included.
//
// Errors: a programmer's mistake asserts with a message; a run-time failure
// is a result to look at ([[nodiscard]]).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vantik/module_abi.h"
#include "vantik/win16.h"

namespace vk::platform {

class SafeFileSeries;  // safe_file.h
class SafeFile;

// A picture in memory: 0x00RRGGBB per pixel, rows top-down.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  [[nodiscard]] uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  friend bool operator==(const Image&, const Image&) = default;
};

// A COLORREF (0x00BBGGRR) as a pixel of an Image (0x00RRGGBB), and back.
[[nodiscard]] inline uint32_t PixelFromColor(COLORREF c) {
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
[[nodiscard]] inline COLORREF ColorFromPixel(uint32_t p) {
  return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}

// ---- Time -----------------------------------------------------------------

enum class ClockKind { Real, Virtual };

// Chooses the clock of the loop. The virtual clock starts at `start` ms.
void UseClock(ClockKind kind, uint32_t start = 0);
[[nodiscard]] ClockKind CurrentClock();
// How many of the loop's milliseconds pass in one real millisecond while the
// real clock runs (1 until set; 2 runs every timer, tick and event twice as
// fast, 0.5 half as fast). The virtual clock is stepped by its callers and
// does not look at it. A rate of 0 or below is a programmer's mistake; the
// loop goes on from the time it reads now.
void SetClockRate(double rate);
[[nodiscard]] double ClockRate();
// Milliseconds on the loop's clock (what GetTickCount answers).
[[nodiscard]] uint32_t Now();

enum class RunResult { ReachedTime, Idle, Quit };

// Runs the outermost loop until the clock reaches t (virtual: every tick and
// event due at or before t delivered, then the clock stands at t; real: waits
// in real time). Returns Quit if WM_QUIT ended the loop first. If a modal
// loop is still open when t is reached, WM_QUIT is posted so that it unwinds
// (its dialog ends with -1) and Quit is returned.
RunResult RunUntil(uint32_t t);
// Delivers everything already queued or due now without advancing the clock.
// Like RunUntil(Now()), a modal loop opened meanwhile is unwound (Quit).
RunResult RunPending();
// Runs until WM_QUIT (real clock: a person's session).
int RunForever();

// The one call another thread may make: queues fn to run on the loop's
// thread, between messages, from whichever loop is running (one queued
// function a turn, so a function that opens a modal dialog does not hold up
// the ones behind it), and wakes a loop that waits (through the display
// driver's Wake, or the loop's own wait when there is no driver). Functions
// still queued at Reset() are dropped without running.
void RunOnLoop(std::function<void()> fn);

using EventId = uint32_t;
// Runs fn at time t on the loop's clock, from whichever loop is running.
// Events scheduled in time order (a script's) cost O(1) each to schedule
// and take however many wait; one due before some already waiting costs
// O(log n) in those.
EventId ScheduleAt(uint32_t t, std::function<void()> fn);
void CancelEvent(EventId id);
// Asks the running loop to end: before its next message or event it acts
// as if PostQuitMessage(0) had been called (so an open modal loop unwinds
// too). Safe to call from a signal handler; a request made while no loop
// runs ends the next one at once.
void RequestStop();

// ---- Input ------------------------------------------------------------------

enum Modifier : uint8_t { kShift = 1, kCtrl = 2, kAlt = 4 };

// Queues a key press (down and up, with the character it types, if any) for
// the focused window; Alt makes it a system key. `ch` is 0 for keys that type
// nothing.
void InjectKey(uint16_t virtualKey, uint8_t modifiers = 0, char ch = 0);
// The same key queued past the key filter: for keys that come from anywhere
// but the person at the keyboard (a script, a remote client), which reach
// the focused window and its dialogs only, never the program's own keys.
void InjectFormKey(uint16_t virtualKey, uint8_t modifiers = 0, char ch = 0);
// The left button going down or up, or the mouse moving, at screen pixel
// (x, y), queued like keys. When it is taken from the queue it goes to the
// window holding the mouse capture (SetCapture), else to the visible,
// enabled window under the point, with the point in that window's client
// coordinates; over the desktop or a disabled window it does nothing. A
// press brings its top-level window to the top at once.
enum class MouseAction : uint8_t { Down, Up, Move };
void InjectMouse(int x, int y, MouseAction action);
// A click: a press and a release at (x, y); nothing when the point is over
// the desktop or a disabled window now.
void InjectClick(int x, int y);
// Sees every key before it is queued; returning true swallows it. The program
// uses this for its own keys while no modal dialog is open.
using KeyFilter = std::function<bool(uint16_t virtualKey, uint8_t modifiers, char ch)>;
void SetKeyFilter(KeyFilter filter);
// Nesting depth of modal loops (0: none open).
[[nodiscard]] int ModalDepth();

// ---- Screen -----------------------------------------------------------------

void SetScreenSize(int width, int height);
// The whole screen: desktop, top-level windows bottom to top with the frame
// and caption bar their style asks for, children inside them.
[[nodiscard]] Image CaptureScreen();
// One window: its client area, or with its frame.
[[nodiscard]] Image CaptureWindow(HWND hwnd, bool withFrame = false);
// The width and height of what CaptureWindow(hwnd, withFrame) gives now,
// without drawing it; 0 x 0 for no live window.
[[nodiscard]] std::pair<int, int> CaptureWindowSize(HWND hwnd, bool withFrame = false);

// A window as a display that lays things out itself (the terminal) sees it.
struct WindowView {
  HWND hwnd = 0;
  std::string className;
  std::string text;
  DWORD style = 0;
  RECT screenRect{};   // frame rectangle on the screen, pixels
  RECT clientRect{};   // client area on the screen, pixels
  RECT dialogUnits{};  // for a dialog or a dialog item: its template rectangle
  int16_t id = 0;
  bool focused = false;
  bool isDialog = false;
  std::vector<WindowView> children;
};
// Top-level windows, bottom to top.
[[nodiscard]] std::vector<WindowView> DescribeScreen();
// Subclasses a window: `proc` gets its messages from now on and passes on
// what it does not handle with CallWindowProc to the procedure returned (the
// one the window had). nullptr, and nothing changed, for no live window or a
// null proc.
WNDPROC SubclassWindow(HWND hwnd, WNDPROC proc);
// A transparent window shows what lies beneath it where its own pixels are
// style::kTransparentPixel (a label with no background, a line, a shape).
// False for no live window.
bool SetWindowTransparent(HWND hwnd, bool transparent);

// A display driver presents the screen and feeds input back (InjectKey,
// InjectClick). Present is called by the loop when the screen changed, at
// most once per loop turn; Poll waits up to timeoutMs for input (real clock).
// Wake may be called from any thread (RunOnLoop): it makes a Poll that is
// waiting, or the next one, return soon; a driver that cannot be woken leaves
// the work to its next poll.
class DisplayDriver {
 public:
  virtual ~DisplayDriver() = default;
  virtual void Present() = 0;
  virtual void Poll(int timeoutMs) = 0;
  virtual void Wake() {}
};
// The driver in use (none by default); the platform does not own it.
void SetDisplayDriver(DisplayDriver* driver);
// Inside Present: whether what is presented was drawn by a timer's message
// (a sign's tick) rather than only by input or a repaint, so a driver that
// measures the rate of ticks counts these presents alone. False outside.
[[nodiscard]] bool PresentShowsTimerDrawing();
// Inside Present: the windows whose timers drew what is presented (each
// once, in the order they first drew), so a driver measures each sign's rate
// of its own. Empty outside.
[[nodiscard]] const std::vector<HWND>& WindowsDrawnByTimers();

// Image writers. Return false (and leave no partial file) on failure; `error`
// then names the file and what went wrong. With a series the file is held
// in it until the series is committed (safe_file.h).
// A PNG of at most 256 colours is written with palette indices of the
// fewest bits that hold them (1, 2, 4 or 8), of more as 8-bit RGB, and
// compressed for the smallest file. With a scale (1 to 16) each pixel is
// written as a scale x scale square, without a scaled copy of the image.
[[nodiscard]] bool WritePng(const Image& image, const std::string& path, std::string* error = nullptr, int scale = 1,
                            SafeFileSeries* series = nullptr);
[[nodiscard]] bool WriteBmp(const Image& image, const std::string& path, std::string* error = nullptr,
                            SafeFileSeries* series = nullptr);
// WritePng into `file`, opened on `path`, whose flush to the disk is then
// begun (SafeFile::StartFlush): the caller puts it in place with
// file->Commit once its other work is done, the disk's wait and that work
// overlapping. False as WritePng, with `file` abandoned.
[[nodiscard]] bool StartWritePng(const Image& image, const std::string& path, SafeFile* file,
                                 std::string* error = nullptr, int scale = 1);
[[nodiscard]] bool ReadPng(const std::string& path, Image* image, std::string* error = nullptr);
// The bytes of a PNG file of `image` (the caller's), or empty for an image
// without pixels, compressed for the least time (a live stream's frames).
// Touches no state of the platform.
[[nodiscard]] std::string EncodePng(const Image& image);
// The bytes WritePng writes for `image` at `scale` (compressed for the
// smallest file), or empty for an invalid image or scale.
[[nodiscard]] std::string EncodePngFile(const Image& image, int scale = 1);
// The pixels of bitmap resource `id` of the module (the caller's), as
// LoadBitmap gives it; an empty image when the module has no such bitmap.
[[nodiscard]] Image ResourceBitmap(HINSTANCE module, int id);

// ---- Modules ----------------------------------------------------------------

// Folders searched, in order, for <NAME>.DLL. Until it is called, only the
// running executable's own folder is searched (never the current folder).
void SetModulePath(std::vector<std::string> folders);
// Native entry behind a far procedure address, or nullptr. Exports are
// MAKELONG(ordinal, hModule); instances and native procedures carry a tag
// below 32 in their high word (module handles are 32 and up).
[[nodiscard]] void* ResolveProc(FARPROC proc);
// A far procedure address for a function of the program itself (a test's
// timer or dialog procedure, the host's own callbacks), valid until
// UnregisterNativeProc or Reset(). The same function gets the same address.
[[nodiscard]] FARPROC RegisterNativeProc(void* fn);
void UnregisterNativeProc(FARPROC proc);
// The automatic data segment of a loaded module (empty if none). The bytes
// belong to the module and stay valid only while it stays loaded.
[[nodiscard]] std::span<const BYTE> ModuleDataSegment(HINSTANCE module);
// The definition of a loaded module, or nullptr; the module's own, valid
// only while it stays loaded (FreeLibrary, Reset()).
[[nodiscard]] const VKMODULEDEF* ModuleDefinition(HINSTANCE module);
// The compiled resources of a loaded module, in the order of its block
// (every length was checked when it was loaded): the type (RT_BITMAP, ...),
// the number (0 for a named one), the name (upper case; empty for a
// numbered one) and the data, which belongs to the module and stays valid
// only while it stays loaded. Empty for a module without resources or no
// module.
struct ModuleResource {
  WORD type = 0;
  WORD id = 0;
  std::string name;
  std::span<const BYTE> data;
};
[[nodiscard]] std::vector<ModuleResource> ModuleResources(HINSTANCE module);
// Why the last LoadLibrary failed, in words that name the module and file.
[[nodiscard]] std::string LastLoadError();

// ---- Each control its own data -------------------------------------------------
//
// A module keeps its state in its own variables. PerControl (the default):
// every window of a class a module registered gets its own copy of the
// module's writable data (its variables and matrices, its automatic data
// segment with the local heap), starting from the data as it stood when the
// first such window was made. Every call of the window's procedure and every
// timer callback of the window runs with that copy in place, and so do the
// windows made during such a call (a dialog the control opens, and its
// items); calls that nest switch and switch back in stack order. Shared: one
// copy for all windows, as the original platform had it, so a second control
// shares and overwrites the state of the first.
//
// The copy is of the module's writable segments as the loader mapped them,
// less what the loader alone writes (the relocated read-only-after-start
// part and the lazy-binding GOT).
enum class ModuleState { PerControl, Shared };
// Changes how windows made from now on keep their module's data; false, and
// nothing changed, while a window with a copy of its own exists (choose
// before the first control is made). Reset() puts back PerControl.
[[nodiscard]] bool SetModuleState(ModuleState state);
[[nodiscard]] ModuleState CurrentModuleState();
// The bytes one copy of the module's data holds (0 for a module the platform
// found no writable data of), and how many copies exist now.
[[nodiscard]] size_t ModuleInstanceSize(HINSTANCE module);
[[nodiscard]] int ModuleInstances(HINSTANCE module);

// ---- Message boxes ----------------------------------------------------------

// With no display, a message box cannot be answered by a person: the answer
// function (if set) gets the text and caption and returns the button id.
using MessageBoxAnswer = std::function<int16_t(const std::string& text, const std::string& caption, UINT style)>;
void SetMessageBoxAnswer(MessageBoxAnswer answer);

// ---- Bookkeeping ------------------------------------------------------------

// Objects alive now; stock objects are not counted.
struct LiveCounts {
  int windows = 0;
  int dcs = 0;
  int bitmaps = 0;
  int brushes = 0;
  int icons = 0;
  int timers = 0;
  int procInstances = 0;
  int modules = 0;
  friend bool operator==(const LiveCounts&, const LiveCounts&) = default;
};
[[nodiscard]] LiveCounts Live();

// Destroys every window, timer and object and unloads every module: a fresh
// platform, for tests. The virtual clock stands at 0 again, and the key
// filter, display driver, module path and screen size are back to none or
// their defaults; the system window classes are registered anew.
void Reset();

}  // namespace vk::platform
