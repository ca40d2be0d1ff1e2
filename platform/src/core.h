// core.h: the objects behind the platform's handles and the one state of the
// platform, shared by the core's files (handles, windows, loop, gdi,
// modules, screen). The other parts of the library use internal.h only.
//
// Everything runs on one thread. Objects live in one table indexed by the
// 16-bit handle value, each slot tagged with its kind, so a handle of the
// wrong kind finds nothing. A pointer to an object must not be held across a
// call into a window procedure, a callback or a module: the callee may
// destroy the object; look it up again by its handle afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <unordered_map>
#include <vector>

#include "event_store.h"
#include "instance_data.h"
#include "internal.h"
#include "vantik/module_abi.h"
#include "vantik/platform.hpp"
#include "vantik/win16.h"

namespace vk::platform::internal {

enum class Kind : uint8_t { Window, Dc, Bitmap, Brush, Icon, Module, Resource, Global };  // kKinds of them

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  HANDLE handle = 0;
  bool stock = false;  // stock objects refuse deletion
};

// Largest bitmap or surface side, and largest pixel count, we agree to make.
constexpr int kMaxSide = 16384;
constexpr int64_t kMaxPixels = 64LL * 1024 * 1024;

// The largest side of a picture that BitBlt copies with a copy of fixed
// size (an LED's is 7 x 8 or 4 x 5).
constexpr int kSmallSide = 8;
// Bitmap::nextWidth when no copy is expected: the width of no picture
// that can be copied whole (Bitmap::wholeWidth).
constexpr int16_t kNoCopy = -1;

struct Bitmap final : Object {
  static constexpr Kind kKind = Kind::Bitmap;
  // `pixels` holds width x height pixels, rows top-down.
  Bitmap(int w, int h, std::vector<uint32_t> p)
      : Object(kKind),
        width(w),
        height(h),
        rowBytes(static_cast<size_t>(w) * sizeof(uint32_t)),
        pixels(std::move(p)),
        first(pixels.data()),
        record{static_cast<uint64_t>(static_cast<uint16_t>(w)) << 16 |
                   static_cast<uint64_t>(static_cast<uint16_t>(h)) << 32 |
                   static_cast<uint64_t>(static_cast<uint16_t>(std::min(w * 4, 32767))) << 48,
               kRecordSecond},
        wholeWidth(static_cast<int16_t>(Small(w, h) ? w : 0)),
        wholeHeight(static_cast<int16_t>(Small(w, h) ? h : 0)),
        heldAll(w) {}
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  static constexpr bool Small(int w, int h) { return w >= 1 && h >= 1 && w <= kSmallSide && h <= kSmallSide; }
  const int width;
  const int height;
  const size_t rowBytes;  // from a pixel to the one below it
  std::vector<uint32_t> pixels;
  // pixels.data(), for the copies that take it often (the pixels are made
  // with the bitmap and never move).
  uint32_t* const first;
  // The first sixteen bytes of the BITMAP record that GetObject gives
  // (bmType 0, bmWidth, bmHeight, bmWidthBytes; bmPlanes 1, bmBitsPixel
  // 32 and padding), made once, for GetObject to store in one move.
  static constexpr uint64_t kRecordSecond = uint64_t{1} | uint64_t{32} << 8;
  alignas(16) const uint64_t record[2];
  // BitBlt's shortcut for a sign's paint (gdi.cpp), which copies one small
  // picture after another, whole, into a frame, each below the last or at
  // the top of the next column. wholeWidth, wholeHeight: the size when the
  // bitmap is small enough for a copy of fixed size, else 0. nextX, nextY,
  // nextWidth, nextHeight: the copy into this bitmap expected next, inside
  // it (or in the column just past its right edge) and, while it owes
  // black, extending its strip (nextWidth kNoCopy when none is);
  // nextLastAbove the lowest nextY with room for another
  // copy of that height below it (height - 2 * nextHeight, negative when
  // there is none); nextTo its first pixel, nextStep the pixels from there
  // to the copy below it, and nextCopy the fixed-size copy of a whole
  // bitmap of its size (gdi.cpp's WholeCopy); in the column just past the
  // right edge, nextTo the first pixel, nextStep 0, and a copy that draws
  // nothing.
  const int16_t wholeWidth;
  const int16_t wholeHeight;
  int16_t nextX = 0;
  int16_t nextY = 0;
  int16_t nextWidth = kNoCopy;
  int16_t nextHeight = 0;
  int16_t nextLastAbove = 0;
  uint32_t* nextTo = nullptr;
  size_t nextStep = 0;
  BOOL (*nextCopy)(uint32_t* to, size_t toRowBytes, const uint32_t* from) = nullptr;
  HDC selectedInto = 0;  // the memory DC holding it (the stock default bitmap: unused)
  // A bitmap made in the memory of one just deleted (CreateCompatibleBitmap)
  // is black at first without that memory being cleared beforehand. While
  // `owesBlack`, the pixels hold what was drawn only in columns [0, heldAll)
  // of every row and [0, stripTo) of rows [0, stripRows); everything else
  // reads as black and still holds whatever the memory held. Drawing that
  // extends this shape (a picture painted in columns from the left, each
  // column from the top, as a sign's frame is) clears nothing; anything
  // else, and every read, first clears what is owed (gdi.cpp: Settle). Only
  // gdi.cpp touches `pixels`. When nothing is owed, heldAll is the width,
  // so that one comparison with it tells a copy that it is inside the
  // bitmap and over pixels that hold what they show, and stripRows and
  // stripTo mean nothing (nor does stripTo while stripRows is 0). While a
  // copy is expected (nextWidth), stripRows is nextY, which the expected
  // copy moves alone (gdi.cpp: SyncStrip).
  bool owesBlack = false;
  int heldAll = 0;
  int stripRows = 0;
  int stripTo = 0;
};

struct Brush : Object {
  static constexpr Kind kKind = Kind::Brush;
  Brush() : Object(kKind) {}
  uint32_t rgb = 0;
  bool hollow = false;  // NULL_BRUSH paints nothing
  int selected = 0;     // DCs that have it selected
};

struct Icon : Object {
  static constexpr Kind kKind = Kind::Icon;
  Icon() : Object(kKind) {}
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> transparent;  // 1 where the AND mask lets the background show
};

// A bitmap of no size, which no copy fits and nothing draws into: the
// copy surface (Dc::copySurface) of a DC with none.
inline Bitmap* NoSurface() {
  static Bitmap none(0, 0, {});
  return &none;
}

struct Dc final : Object {
  static constexpr Kind kKind = Kind::Dc;
  Dc() : Object(kKind) {}
  bool memory = false;  // CreateCompatibleDC; else GetDC of `hwnd` (0: the screen)
  HWND hwnd = 0;
  HBITMAP bitmap = 0;   // memory DC: the selected bitmap
  // The object behind `bitmap`, so drawing finds its surface without a
  // second lookup. It cannot go stale: DeleteObject refuses a bitmap that
  // is selected, and the stock bitmap is never freed.
  Bitmap* surface = nullptr;
  // surface, or NoSurface() for a DC with none, so that BitBlt's expected
  // copy (gdi.cpp) tests what the two bitmaps hold without a test for none.
  Bitmap* copySurface = NoSurface();
  HBRUSH brush = 0;
  DcState state;
};

struct WindowClass {
  ATOM atom = 0;
  std::string name;  // as registered; looked up without regard to case
  UINT style = 0;
  WNDPROC proc = nullptr;
  int16_t clsExtra = 0;
  int16_t wndExtra = 0;
  HINSTANCE instance = 0;  // 0: a system class
  HBRUSH background = 0;
  int windows = 0;         // windows of the class alive
};

struct Window : Object {
  static constexpr Kind kKind = Kind::Window;
  Window() : Object(kKind) {}
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  HWND parent = 0;  // WS_CHILD: the parent
  HWND owner = 0;   // a top-level window's owner
  std::vector<HWND> children;  // bottom to top (creation order)
  RECT rect{};      // frame, in parent client (or screen) coordinates
  std::string text;
  int16_t id = 0;
  HINSTANCE instance = 0;
  std::vector<BYTE> extra;
  bool destroying = false;
  bool needsPaint = false;
  bool needsErase = false;
  bool isDialog = false;
  // SetWindowTransparent: pixels of kTransparentPixel in its surface show
  // what lies beneath it (its parent, earlier siblings).
  bool transparent = false;
  // SetMenu: a menu bar in the frame below the caption (menu.cpp).
  bool hasMenu = false;
  // WS_MINIMIZE: its place in the row of minimized windows at the bottom
  // of the screen, and the window inside it that had the focus (or was
  // given it meanwhile), which gets it back when it is restored.
  int iconSlot = 0;
  HWND iconFocus = 0;
  RECT dialogUnits{};
  void* createParam = nullptr;
  // The copy of a module's data its procedure and timers run with: its own
  // for a window of a module's class, else that of the call that made it.
  std::shared_ptr<ModuleInstance> moduleInstance;
  int openDcs = 0;  // GetDC contexts of this window not yet released
  // The client area's pixels. Only ResizeSurface changes their size, so
  // that the running total of every window's pixels stays true. Until the
  // window is first drawn into, every pixel is its background: the pixels
  // are not made (surfaceUnmade, surface empty) and surfaceFill is each
  // one's value, so a window sized and resized before anything is drawn
  // (a form as its properties are set) costs no memory for it.
  // SurfacePixels makes them.
  int surfaceWidth = 0;
  int surfaceHeight = 0;
  bool surfaceUnmade = false;
  uint32_t surfaceFill = 0;
  std::vector<uint32_t> surface;
  ~Window() override { allSurfacePixels -= static_cast<int64_t>(surfaceWidth) * surfaceHeight; }

  // The client pixels of all live windows together, kept by ResizeSurface
  // and the destructor, so that a new size is checked without a walk over
  // every window. A plain integer: it is still valid while the handle table
  // frees its windows at exit.
  static inline int64_t allSurfacePixels = 0;
};

struct ResourceEntry {
  WORD type = 0;
  WORD id = 0;
  std::string name;  // upper case; empty if numbered
  size_t offset = 0; // of the data in the block
  size_t size = 0;
  HRSRC hrsrc = 0;   // made on the first FindResource
};

struct Module : Object {
  static constexpr Kind kKind = Kind::Module;
  Module() : Object(kKind) {}
  std::string name;  // upper case
  std::string path;
  void* library = nullptr;  // dlopen handle; null for a resource-only module
  const VKMODULEDEF* def = nullptr;
  VKAUTODATA* autodata = nullptr;
  std::map<WORD, void*> exports;  // ordinal -> native entry
  std::vector<BYTE> ownBlock;     // a resource-only module's block
  const BYTE* block = nullptr;
  size_t blockSize = 0;
  std::vector<ResourceEntry> resources;
  // Type, number (0 for a named one) and name -> index in `resources`, so a
  // lookup does not scan a block that may hold 65535 entries.
  std::map<std::tuple<WORD, WORD, std::string>, size_t> resourceIndex;
  HGLOBAL dataSegment = 0;
  int references = 1;
  // Its writable data, which each control of its classes has a copy of.
  std::shared_ptr<ModuleData> instanceData;
};

struct ResourceInfo : Object {
  static constexpr Kind kKind = Kind::Resource;
  ResourceInfo() : Object(kKind) {}
  HINSTANCE module = 0;
  size_t index = 0;
};

struct GlobalMem : Object {
  static constexpr Kind kKind = Kind::Global;
  GlobalMem() : Object(kKind) {}
  HINSTANCE module = 0;
  bool dataSegment = false;  // a module's automatic data segment (not freed by FreeResource)
  const BYTE* data = nullptr;
  size_t size = 0;
  UINT heapStart = 0;
  UINT heapEnd = 0;
};

// The owners of the objects, one slot for every handle value. In the
// library's zero-filled data: the system hands it out a page at a time as it
// is first touched, so a program start pays for none of the 512 KB and a run
// only for the pages of the values it gives out; as it never grows, giving
// out a handle never goes to the heap (all-zero bytes are the null pointer
// on every platform this is built for); and a lookup reaches it without
// asking for the state first. Slots 0 to 31 stay null, so looking up handle
// 0 finds nothing without a test of its own. Only HandleTable writes it.
__attribute__((visibility("hidden"))) inline Object* gHandleSlots[65536];
// The same objects again, one table for each kind, so that the lookup of a
// handle of a known kind is a single load with nothing to compare: a slot
// of a kind's table is null unless the handle is a live object of that kind
// (a DC, a bitmap: a sign's paint looks up four handles for every LED, five
// where its picture changes). The pages of a kind's table are touched only
// for the values given to that kind. Kept with gHandleSlots by HandleTable
// alone.
constexpr size_t kKinds = 8;
__attribute__((visibility("hidden"))) inline Object* gKindSlots[kKinds][65536];

// The object of a handle, of any kind; null for a free or reserved value.
inline Object* HandleObject(HANDLE h) { return gHandleSlots[h]; }
// The object of a handle if it is of kind T, else null.
template <class T>
T* HandleOf(HANDLE h) {
  static_assert(static_cast<size_t>(T::kKind) < kKinds);
  return static_cast<T*>(gKindSlots[static_cast<size_t>(T::kKind)][h]);
}

// The 16-bit handle space. Values 1..31 are never given out (a module handle
// must be 32 or more, as LoadLibrary's errors are below 32), and values are
// handed out cyclically so a freed value comes back only after the whole
// space has gone round. The table keeps a bitmap of the values in use, and a
// summary bitmap of its non-empty words, so a walk over the live objects
// (a count, a search, Reset, the exit) visits those and about 20 words, not
// every slot. There is one table, the state's.
class HandleTable {
 public:
  HandleTable() = default;
  ~HandleTable();
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;
  // 0 if the table is full (the object is then freed). Takes ownership;
  // by reference, so that no moved-from pointer is left to destroy.
  template <class T>
  HANDLE Add(std::unique_ptr<T>&& object) {
    const HANDLE h = Place(object.get());
    if (h)
      (void)object.release();
    else
      object.reset();
    return h;
  }
  void Remove(HANDLE h) { Take(h).reset(); }
  // Takes the object out of the table and gives it to the caller (null for
  // a free slot); the handle is free from then on.
  std::unique_ptr<Object> Take(HANDLE h) {
    Object* o = std::exchange(gHandleSlots[h], nullptr);
    if (o) {
      gKindSlots[static_cast<size_t>(o->kind)][h] = nullptr;
      MarkFree(h);
    }
    return std::unique_ptr<Object>(o);
  }
  Object* Any(HANDLE h) const { return HandleObject(h); }
  template <class T>
  T* Get(HANDLE h) const {
    return HandleOf<T>(h);
  }
  // Calls f with every live object in order of handle value. f must not add
  // or remove handles (collect them and act afterwards).
  template <class F>
  void ForEach(F&& f) const {
    for (uint32_t s = 0; s < kSummaryWords; ++s)
      for (uint64_t words = summary_[s]; words; words &= words - 1) {
        const uint32_t w = s * 64 + static_cast<uint32_t>(__builtin_ctzll(words));
        for (uint64_t bits = used_[w]; bits; bits &= bits - 1)
          if (Object* o = gHandleSlots[w * 64 + static_cast<uint32_t>(__builtin_ctzll(bits))]) f(*o);
      }
  }
  int Count(Kind kind, bool withStock = false) const;
  // Frees every object but the stock ones; the cycle goes on where it was.
  void ClearNonStock();

 private:
  // Gives the object a handle and the table's slots; 0 if it is full.
  HANDLE Place(Object* object);
  static constexpr uint32_t kWords = 65536 / 64;
  static constexpr uint32_t kSummaryWords = kWords / 64;
  void MarkUsed(uint32_t h) {
    used_[h / 64] |= uint64_t{1} << (h % 64);
    summary_[h / 4096] |= uint64_t{1} << (h / 64 % 64);
  }
  void MarkFree(uint32_t h) {
    if ((used_[h / 64] &= ~(uint64_t{1} << (h % 64))) == 0) summary_[h / 4096] &= ~(uint64_t{1} << (h / 64 % 64));
  }
  std::array<uint64_t, kWords> used_{};
  std::array<uint64_t, kSummaryWords> summary_{};
  uint32_t next_ = 32;
};

struct Timer {
  HWND hwnd = 0;
  UINT id = 0;
  uint32_t period = 0;
  FARPROC proc = 0;
  uint64_t due = 0;
  uint64_t seq = 0;   // order of the SetTimer call that last started it
  bool killed = false;
};

struct ProcEntry {
  enum class Type { Instance, Native } type = Type::Native;
  FARPROC target = 0;  // an instance: the procedure it calls
  HINSTANCE module = 0;
  void* native = nullptr;
};

struct State {
  // Out of line, so that S() stays small enough to be inlined everywhere.
  State();
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  HandleTable handles;
  bool started = false;

  // Stock objects.
  std::array<HBRUSH, 6> stockBrushes{};
  HBITMAP defaultBitmap = 0;

  // Freed objects kept for the next of their kind, so that a paint that
  // makes and frees its contexts and an off-screen bitmap every time (a
  // sign's tick) does not go to the heap for them (gdi.cpp: NewDc,
  // CreateCompatibleBitmap, FreeDc, DeleteObject). Bounded; Reset() empties
  // them.
  std::vector<std::unique_ptr<Dc>> spareDcs;
  std::vector<std::unique_ptr<Bitmap>> spareBitmaps;  // oldest first

  // USER.
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM nextAtom = 0xC000;
  std::vector<HWND> topLevels;  // bottom to top
  HWND focus = 0;
  HWND capture = 0;  // SetCapture
  // The last press on a minimized window's bar, for a double click.
  HWND iconPressed = 0;
  uint64_t iconPressedAt = 0;
  // Some window may need painting: set whenever one is marked, cleared when
  // a look over every window finds none, so that a loop turn of a form of
  // many controls does not walk them all when nothing is marked (a sign's
  // tick draws without being marked).
  bool paintMaybePending = false;
  LPARAM keyLParam = 0;  // of the key message being dispatched (GetKeyState)
  std::deque<MSG> queue;
  bool quitPosted = false;
  int16_t quitCode = 0;
  KeyFilter keyFilter;
  int modalDepth = 0;

  // Time.
  ClockKind clock = ClockKind::Virtual;
  uint64_t virtualNow = 0;
  int64_t realOriginMs = 0;  // steady clock ms at which the real clock read `realBase`
  uint64_t realBase = 0;
  double clockRate = 1.0;  // real clock: loop ms per steady ms since realOriginMs
  std::optional<uint64_t> runLimit;  // the target of the running RunUntil
  std::vector<Timer> timers;
  int timerDispatchDepth = 0;
  // Some timer is marked killed and not yet erased (loop.cpp: SweepTimers).
  bool timersKilled = false;
  uint64_t nextSeq = 1;
  UINT nextAnonymousTimer = 0x7F00;
  // Program events in the order they run, by due time and then by the order
  // of the ScheduleAt calls (event_store.h).
  EventStore events;
  uint64_t nextEventOrdinal = 1;

  // Modules and procedures.
  std::vector<std::string> modulePath;
  bool modulePathSet = false;
  std::string lastLoadError;
  std::map<uint16_t, ProcEntry> procs;  // low word of a tagged far address
  uint16_t nextProc = 1;
  HINSTANCE loadingModule = 0;

  // Screen.
  int screenWidth = 640;
  int screenHeight = 480;
  bool dirty = false;
  // The screen changed while a timer's message ran, since the last present;
  // and whether the present now being made shows such a change.
  bool dirtyInTimer = false;
  bool presentingTimer = false;
  // The windows whose timers drew since the last present, and those the
  // present being made shows.
  std::vector<HWND> timerDrawn;
  std::vector<HWND> presentingTimerDrawn;
  DisplayDriver* driver = nullptr;
};

// The one state, made on first use (static objects of other files register
// with it while the library starts). Inline and hidden from other libraries:
// every call of the drawing path reaches it, and so without a call or an
// indirection. Only the library's own files may call it.
__attribute__((visibility("hidden"))) inline State& S() {
  static State state;
  return state;
}
// Sets up the stock objects and system classes on first use: a test of a
// flag once started, as every call that makes an object (a sign's tick
// makes four) and every loop asks.
void StartPlatform();
inline void EnsureStarted() {
  if (!S().started) [[unlikely]]
    StartPlatform();
}

// Far-address tags in the high word (module handles are 32 and up).
constexpr WORD kProcTagInstance = 1;
constexpr WORD kProcTagNative = 2;

// A mouse event from a display (InjectMouse), queued with no window: the
// window it goes to (the capture, else the one under the point) is found
// when it is taken from the queue, so that a press's capture is in place
// for the release behind it. wParam: the MouseAction; lParam: the screen
// point.
constexpr UINT kRawMouseMessage = 0x03F0;
// The bits of a queued key's lParam that say Shift and Ctrl were down.
constexpr LPARAM kShiftBit = 1 << 25;
constexpr LPARAM kCtrlBit = 1 << 26;
// GetKeyState's answer for a key message's lParam.
[[nodiscard]] int16_t KeyStateOf(LPARAM lp, int16_t virtualKey);
// Sends a raw mouse event to its window (DispatchMessage).
void DeliverRawMouse(const MSG& m);

// ---- Shared helpers of the core ---------------------------------------------

// Little-endian reads; the caller has checked that the bytes are there.
inline uint16_t Rd16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Rd32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The loop's clock in ms. The virtual clock's time is read where it is
// kept, with no call: a loop turn asks for it several times.
uint64_t RealNow64();
inline uint64_t Now64(const State& s) { return s.clock == ClockKind::Virtual ? s.virtualNow : RealNow64(); }
inline uint64_t Now64() { return Now64(S()); }
// The time the next tick of a timer is due after one due at `due`: on the
// virtual clock the very next period (every tick is delivered); on the real
// clock the next period on the same grid, skipping periods already wholly
// past so a stall does not make a burst, never drifting.
uint64_t NextTimerDue(uint64_t due, uint32_t period, uint64_t now, ClockKind clock);

// The window of a handle, or null: one load, as for every kind.
inline Window* FindWindow(HWND hwnd) { return HandleOf<Window>(hwnd); }
// Frame insets of a window style: left/top/right/bottom from the frame
// rectangle to the client area.
RECT FrameInsets(DWORD style, bool isDialog);
// The same for the window, its menu bar included.
RECT FrameInsets(const Window& w);
constexpr int kCaptionHeight = 18;
constexpr int kMenuBarHeight = 19;  // with its dark line at the bottom
// A minimized window's bar: a dark line around a caption bar of the
// caption's height less its line.
constexpr int kIconWidth = 160;
constexpr int kIconHeight = kCaptionHeight + 1;
constexpr uint32_t kDoubleClickMs = 500;
// Whether the window is a minimized top-level window, and where its bar
// lies on the screen.
[[nodiscard]] bool IsIconicWindow(const Window& w);
[[nodiscard]] RECT IconRect(const Window& w);
// The box at the right end of a minimized window's bar that restores it
// (screen pixels).
[[nodiscard]] RECT IconRestoreBox(const Window& w);
// The minimize box in the caption bar of a top-level window that has one
// (screen pixels; empty for none): left of the maximize box, if any.
[[nodiscard]] RECT MinimizeBox(const Window& w);

// Menus (menu.cpp): whether the window is an open pop-up menu; the bar of
// a window with a menu drawn into `bar` (screen pixels); a press of the
// mouse at screen point (x, y) on a window's menu bar, and a key pressed
// with Alt (or F10) in a window whose top-level window has a menu bar:
// true when the menu took it.
[[nodiscard]] bool IsMenuWindow(const Window& w);
void PaintMenuBar(const PixelTarget& t, const RECT& bar, HWND hwnd);
bool MenuBarPress(HWND hwnd, int x, int y);
bool MenuBarKey(HWND hwnd, WPARAM key);
// A window being destroyed takes its menu bar and its menus with it.
void ForgetMenuOf(HWND hwnd);
// Client rectangle in the same coordinates as w.rect.
RECT ClientRectOf(const Window& w);
// Resizes a window's surface to its client size, keeping what overlaps and
// filling the rest with its class background.
void ResizeSurface(Window& w);
// The client area's pixels, made now if they were not (nullptr for a
// surface with none).
uint32_t* SurfacePixels(Window& w);
// Screen position of a window's client origin.
POINT ClientOriginOnScreen(HWND hwnd);
// True if the window and all its ancestors are visible.
bool IsShown(HWND hwnd);
// Removes the window's timers (marking them if a dispatch is running).
void RemoveTimersOf(HWND hwnd);
// Frees the DCs that GetDC gave out for the window.
void ReleaseDcsOf(HWND hwnd);
// Destroys every window and forgets every class (Reset).
void DestroyAllWindows();
void ResetLoop();
void UnloadAllModules();
uint32_t BrushPixel(HBRUSH hbr, bool* hollow);
// Gives a decoded bitmap its handle (0 if the table is full, the bitmap then
// freed); the table owns it from here (LoadBitmap, CreateCompatibleBitmap).
HBITMAP AddBitmap(std::unique_ptr<Bitmap> bitmap);
// Forgets the spare objects kept for reuse (Reset).
void ForgetSpareObjects();
// Unregisters the classes a module registered and destroys their windows.
void ForgetModuleClasses(HINSTANCE module);
// Frees the proc instances made for a module.
void ForgetModuleProcs(HINSTANCE module);
// A procedure instance, a native procedure or a module came or went: what
// ResolveProc found before is looked up again (module.cpp).
void ProcsChanged();
// Parses a compiled resource block into entries; false with `error` set if
// any length or count is inconsistent with the block.
bool ParseResourceBlock(const BYTE* block, size_t size, std::vector<ResourceEntry>* entries,
                        std::string* error);
// Presents the screen if something changed since the last presentation:
// a test in place, as a loop turn asks several times.
void PresentNow();
inline void PresentIfDirty() {
  if (S().dirty) PresentNow();
}

}  // namespace vk::platform::internal
