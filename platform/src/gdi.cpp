// gdi.cpp: device contexts, bitmaps, brushes and the drawing calls.
//
// A DC draws either into a window's client surface (GetDC) or into the
// bitmap selected into it (a memory DC). Every drawing call clips to the
// target surface, and BitBlt also to its source, so no coordinate a caller
// passes can reach outside a pixel buffer. Widths are widened to 64 bits
// before they are added or multiplied.
//
// A sign repaints by making two memory DCs and a frame-sized bitmap, copying
// every LED picture into the frame one BitBlt at a time, and freeing it all,
// several times a second and thousands of copies a frame. So the drawing
// path keeps to this: a context reaches its surface without a second
// lookup, BitBlt clips once and copies small pictures with copies of a
// fixed size, and freed contexts and bitmaps are kept for the next ones
// (a reused bitmap is black at first without being cleared; see
// Bitmap::owesBlack), so a steady paint does not go to the heap.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "core.h"

namespace vk::platform::internal {

namespace {

// Spare objects kept at most: enough for a few signs painting in turn, with
// a bound on the memory that freed bitmaps may hold.
constexpr size_t kMaxSpareDcs = 8;
constexpr size_t kMaxSpareBitmaps = 4;
constexpr int64_t kMaxSparePixels = 8LL * 1024 * 1024;

// Copies of small pictures (up to 8 x 8 pixels, an LED's size) are made by
// one of these, whose width and height the compiler knows: every row is a
// move or two of fixed size, with no loop and no call.
// Each returns TRUE, so that BitBlt ends in a jump to it. The strides are
// in bytes (Bitmap::rowBytes), so that a row is reached with one addition.
using BlockCopy = BOOL (*)(uint32_t* to, size_t toRowBytes, const uint32_t* from, size_t fromRowBytes);
constexpr int kMaxBlockSide = kSmallSide;

template <int W, int H>
BOOL CopyBlock(uint32_t* to, size_t toRowBytes, const uint32_t* from, size_t fromRowBytes) {
  auto* t = reinterpret_cast<BYTE*>(to);
  const auto* f = reinterpret_cast<const BYTE*>(from);
#pragma GCC unroll 8
  for (int y = 0; y < H; ++y) std::memcpy(t + y * toRowBytes, f + y * fromRowBytes, W * sizeof(uint32_t));
  return TRUE;
}
// The same for the copy of a whole bitmap, whose rows follow one another:
// each is read at a fixed offset from the first, with nothing to add.
using WholeCopy = BOOL (*)(uint32_t* to, size_t toRowBytes, const uint32_t* from);
template <int W, int H>
BOOL CopyWhole(uint32_t* to, size_t toRowBytes, const uint32_t* from) {
  auto* t = reinterpret_cast<BYTE*>(to);
#pragma GCC unroll 8
  for (int y = 0; y < H; ++y) std::memcpy(t + y * toRowBytes, from + y * W, W * sizeof(uint32_t));
  return TRUE;
}

// The copy of a whole bitmap wholly past the right edge of the one it is
// copied into: nothing to draw.
BOOL CopyNothing(uint32_t*, size_t, const uint32_t*) { return TRUE; }

template <bool Whole, int W, int H>
constexpr auto CopyOfSize() {
  if constexpr (Whole)
    return &CopyWhole<W, H>;
  else
    return &CopyBlock<W, H>;
}
template <bool Whole, int W, int... H>
constexpr auto CopiesOfWidth(std::integer_sequence<int, H...>) {
  return std::array{CopyOfSize<Whole, W, H + 1>()...};
}
template <bool Whole, int... W>
constexpr auto CopiesOfSizes(std::integer_sequence<int, W...>) {
  return std::array{CopiesOfWidth<Whole, W + 1>(std::make_integer_sequence<int, kMaxBlockSide>{})...};
}
// kBlockCopies[w - 1][h - 1] copies w x h pixels, kWholeCopies[w - 1][h - 1]
// a whole bitmap of that size.
constexpr auto kBlockCopies = CopiesOfSizes<false>(std::make_integer_sequence<int, kMaxBlockSide>{});
constexpr auto kWholeCopies = CopiesOfSizes<true>(std::make_integer_sequence<int, kMaxBlockSide>{});
static_assert(std::is_same_v<decltype(kBlockCopies[0][0]), const BlockCopy&> &&
              std::is_same_v<decltype(kWholeCopies[0][0]), const WholeCopy&>);

// While a bitmap expects a copy, the strip of what it holds reaches down
// to that copy (nextY) if it owes black: BitBlt's expected copy moves the
// expected place on and leaves stripRows as it was, a store less for every
// LED of a sign. What reads the strip, or stops expecting, brings
// stripRows up to date first.
inline void SyncStrip(Bitmap& b) {
  if (b.nextWidth != kNoCopy) b.stripRows = b.nextY;
}
inline void ForgetExpected(Bitmap& b) {
  SyncStrip(b);
  b.nextWidth = kNoCopy;
}

// Clears what a reused bitmap still owes of its black start.
[[gnu::noinline]] void SettleOwed(Bitmap& b) {
  SyncStrip(b);
  for (int y = 0; y < b.height; ++y) {
    uint32_t* row = b.pixels.data() + static_cast<size_t>(y) * b.width;
    std::fill(row + (y < b.stripRows ? b.stripTo : b.heldAll), row + b.width, 0u);
  }
  b.owesBlack = false;
  b.heldAll = b.width;
  b.stripRows = 0;
}
inline void Settle(Bitmap& b) {
  if (b.owesBlack) SettleOwed(b);
}

// A reused bitmap's strip reaches column x1 in rows [0, y1) now; down to
// its bottom, it is what every row holds, and nothing is owed once that is
// the width.
inline void GrowStrip(Bitmap& b, int x1, int y1) {
  b.stripTo = x1;
  b.stripRows = y1;
  if (y1 == b.height) {
    b.heldAll = x1;
    b.stripRows = 0;
    b.owesBlack = x1 < b.width;
  }
}

// A copy into columns [x0, x1) of rows [y0, y1) (y1 within the bitmap, x1
// past heldAll) that extends the strip of a reused bitmap: the next piece
// of it from the top, or just below it and as wide, starting in the
// columns every row holds, as every copy of a sign's paint does. False for
// anything else, the copies outside the bitmap included (with nothing
// owed, heldAll is the width).
inline bool ExtendsStrip(Bitmap& b, unsigned x0, unsigned x1, unsigned y0, unsigned y1) {
  SyncStrip(b);
  if (x1 > static_cast<unsigned>(b.width) || x0 > static_cast<unsigned>(b.heldAll) ||
      y0 != static_cast<unsigned>(b.stripRows) || (y0 != 0 && x1 != static_cast<unsigned>(b.stripTo)))
    return false;
  GrowStrip(b, static_cast<int>(x1), static_cast<int>(y1));
  return true;
}

// Columns [x0, x1) of rows [y0, y1) of a bitmap (inside it, not empty) are
// about to be drawn: a reused bitmap records what it now holds if the
// shape allows, else it clears what it owes first.
inline void BeforeDrawing(Bitmap& b, int x0, int x1, int y0, int y1) {
  if (!b.owesBlack) return;
  SyncStrip(b);
  if (x1 <= b.heldAll || (y1 <= b.stripRows && x1 <= b.stripTo)) return;  // over pixels it holds
  if (!ExtendsStrip(b, static_cast<unsigned>(x0), static_cast<unsigned>(x1), static_cast<unsigned>(y0),
                    static_cast<unsigned>(y1)))
    SettleOwed(b);
}

// After a copy w wide to `to`, at row y of a bitmap, that ended its
// column left of `right`: expects the next one at the top of the column
// from there, which starts a strip of its width.
inline void ExpectNextColumn(Bitmap& b, uint32_t* to, int right, int y, int w) {
  b.nextX = static_cast<int16_t>(right);
  b.nextY = 0;
  b.nextTo = to - static_cast<size_t>(y) * static_cast<size_t>(b.width) + w;
  b.stripTo = right + w;
}

// After a copy of w x h pixels to (x, y) of a bitmap, at `to`, that was
// inside it and, if it owes black, extended its strip: expects the next
// one below it, or at the top of the next column when it ended one, if
// that lies inside the bitmap too (and then extends the strip in turn).
inline void ExpectNext(Bitmap& b, uint32_t* to, unsigned x, unsigned y, unsigned w, unsigned h) {
  const size_t stride = static_cast<size_t>(b.width);
  if (y + 2 * h <= static_cast<unsigned>(b.height)) {
    b.nextX = static_cast<int16_t>(x);
    b.nextY = static_cast<int16_t>(y + h);
    b.nextTo = to + h * stride;
  } else if (y + h == static_cast<unsigned>(b.height) && x + 2 * w <= static_cast<unsigned>(b.width)) {
    ExpectNextColumn(b, to, static_cast<int>(x + w), static_cast<int>(y), static_cast<int>(w));
  } else {
    b.nextWidth = kNoCopy;
    return;
  }
  b.nextWidth = static_cast<int16_t>(w);
  b.nextHeight = static_cast<int16_t>(h);
  b.nextLastAbove = static_cast<int16_t>(b.height - 2 * static_cast<int>(h));
  b.nextStep = h * stride;
  b.nextCopy = kWholeCopies[w - 1][h - 1];
}

// The surface a DC draws into, clipped to its bounds; a reused bitmap has
// paid what it owed.
bool TargetOf(const Dc& dc, PixelTarget* t) {
  *t = {};
  if (dc.memory) {
    Bitmap* b = dc.surface;
    if (!b) return false;
    Settle(*b);
    t->pixels = b->pixels.empty() ? nullptr : b->pixels.data();
    t->width = b->width;
    t->height = b->height;
  } else if (dc.hwnd) {
    Window* w = FindWindow(dc.hwnd);
    if (!w) return false;
    t->pixels = SurfacePixels(*w);
    t->width = w->surfaceWidth;
    t->height = w->surfaceHeight;
  }
  t->clip = {0, 0, static_cast<int16_t>(t->width), static_cast<int16_t>(t->height)};
  return true;
}

// Where a DC draws, for BitBlt: a memory DC's bitmap is at hand (and
// named, as it may owe black), a window's client area is looked up.
struct Surface {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  Bitmap* bitmap = nullptr;
};
inline bool SurfaceOf(const Dc& dc, Surface* out) {
  if (Bitmap* b = dc.surface) {
    *out = {b->pixels.data(), b->width, b->height, b};
    return true;
  }
  PixelTarget t;
  if (!TargetOf(dc, &t)) return false;
  *out = {t.pixels, t.width, t.height, nullptr};
  return true;
}

void Touch(const Dc& dc) {
  if (!dc.memory && dc.hwnd) MarkScreenDirty();
}

// The pixel (x, y) of a DC's surface, or null outside it; `drawing` marks a
// window's screen as changed.
uint32_t* PixelAt(HDC hdc, int16_t x, int16_t y, bool drawing) {
  Dc* dc = HandleOf<Dc>(hdc);
  PixelTarget t;
  if (!dc || !TargetOf(*dc, &t)) return nullptr;
  if (x < t.clip.left || x >= t.clip.right || y < t.clip.top || y >= t.clip.bottom) return nullptr;
  if (drawing) Touch(*dc);
  return t.pixels + static_cast<size_t>(y) * t.width + x;
}

// Intersects [x0, x1) x [y0, y1) with the clip rectangle.
struct Box {
  int64_t x0, y0, x1, y1;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};
Box Clip(Box b, const RECT& c) {
  b.x0 = std::max<int64_t>(b.x0, c.left);
  b.y0 = std::max<int64_t>(b.y0, c.top);
  b.x1 = std::min<int64_t>(b.x1, c.right);
  b.y1 = std::min<int64_t>(b.y1, c.bottom);
  return b;
}

// A bitmap of the size black at first: the memory of a spare of the same
// size if there is one, else new.
std::unique_ptr<Bitmap> NewBitmap(int width, int height) {
  auto& spares = S().spareBitmaps;
  for (auto it = spares.rbegin(); it != spares.rend(); ++it)
    if ((*it)->width == width && (*it)->height == height) {
      std::unique_ptr<Bitmap> b = std::move(*it);
      spares.erase(std::next(it).base());
      b->selectedInto = 0;
      b->owesBlack = true;
      b->heldAll = b->stripRows = b->stripTo = 0;
      b->nextWidth = kNoCopy;
      return b;
    }
  return std::make_unique<Bitmap>(width, height,
                                  std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height), 0));
}

// Keeps a deleted bitmap's memory for a new one of its size, dropping the
// oldest spares beyond the bounds.
void KeepSpareBitmap(std::unique_ptr<Bitmap> b) {
  if (b->pixels.empty() || static_cast<int64_t>(b->pixels.size()) > kMaxSparePixels) return;
  auto& spares = S().spareBitmaps;
  int64_t pixels = static_cast<int64_t>(b->pixels.size());
  for (const auto& spare : spares) pixels += static_cast<int64_t>(spare->pixels.size());
  while (!spares.empty() && (spares.size() >= kMaxSpareBitmaps || pixels > kMaxSparePixels)) {
    pixels -= static_cast<int64_t>(spares.front()->pixels.size());
    spares.erase(spares.begin());
  }
  spares.push_back(std::move(b));
}

// A DC in its first state, from the spares if there is one.
std::unique_ptr<Dc> NewDc() {
  auto& spares = S().spareDcs;
  if (spares.empty()) return std::make_unique<Dc>();
  std::unique_ptr<Dc> dc = std::move(spares.back());
  spares.pop_back();
  std::destroy_at(dc.get());
  std::construct_at(dc.get());
  return dc;
}

void CopyRows(uint32_t* to, size_t toStride, const uint32_t* from, size_t fromStride, int width, int rows) {
  if (width <= kMaxBlockSide && rows <= kMaxBlockSide) {
    kBlockCopies[width - 1][rows - 1](to, toStride * sizeof(uint32_t), from, fromStride * sizeof(uint32_t));
    return;
  }
  for (int y = 0; y < rows; ++y, to += toStride, from += fromStride)
    std::memcpy(to, from, static_cast<size_t>(width) * sizeof(uint32_t));
}

}  // namespace

bool GetDcTarget(HDC hdc, PixelTarget* target, DcState* state) {
  Dc* dc = HandleOf<Dc>(hdc);
  if (!dc) return false;
  PixelTarget t;
  if (!TargetOf(*dc, &t)) return false;
  if (target) *target = t;
  if (state) *state = dc->state;
  Touch(*dc);
  return true;
}

bool SetDcFont(HDC hdc, uintptr_t font) {
  Dc* dc = HandleOf<Dc>(hdc);
  if (!dc) return false;
  dc->state.font = font;
  return true;
}

void MarkScreenDirty() {
  State& s = S();
  s.dirty = true;
  if (s.timerDispatchDepth > 0) s.dirtyInTimer = true;
}

void FillClipped(const PixelTarget& t, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t rgb) {
  const Box b = Clip({x0, y0, x1, y1}, t.clip);
  if (b.Empty() || !t.pixels) return;
  for (int64_t y = b.y0; y < b.y1; ++y) std::fill(t.pixels + y * t.width + b.x0, t.pixels + y * t.width + b.x1, rgb);
}

uint32_t BrushPixel(HBRUSH hbr, bool* hollow) {
  Brush* b = HandleOf<Brush>(hbr);
  if (hollow) *hollow = !b || b->hollow;
  return b ? b->rgb : 0xFFFFFF;
}

// Selecting a brush counts it, so DeleteObject can refuse a brush in use.
// A stock brush is never deleted, so it is not counted: a new DC starts
// with the white one without a look at it.
void SetDcBrush(Dc& dc, HBRUSH brush) {
  if (Brush* old = HandleOf<Brush>(dc.brush); old && !old->stock) --old->selected;
  dc.brush = brush;
  if (Brush* now = HandleOf<Brush>(brush); now && !now->stock) ++now->selected;
}

// Frees a DC, letting go of its bitmap and brush.
void FreeDc(HDC hdc) {
  State& s = S();
  Dc* dc = HandleOf<Dc>(hdc);
  if (!dc) return;
  if (Bitmap* b = dc->surface; b && b->selectedInto == hdc) b->selectedInto = 0;
  if (Window* w = dc->memory ? nullptr : FindWindow(dc->hwnd)) --w->openDcs;
  SetDcBrush(*dc, 0);
  std::unique_ptr<Object> freed = s.handles.Take(hdc);
  if (s.spareDcs.size() < kMaxSpareDcs) s.spareDcs.emplace_back(static_cast<Dc*>(freed.release()));
}

void ReleaseDcsOf(HWND hwnd) {
  State& s = S();
  // A window whose contexts were all given back, the usual case, needs no
  // walk over the handle table.
  if (const Window* w = FindWindow(hwnd); w && w->openDcs == 0) return;
  std::vector<HANDLE> doomed;
  s.handles.ForEach([&](const Object& o) {
    if (o.kind == Kind::Dc) {
      const auto& dc = static_cast<const Dc&>(o);
      if (!dc.memory && dc.hwnd == hwnd) doomed.push_back(o.handle);
    }
  });
  for (HANDLE h : doomed) FreeDc(h);
}

HBITMAP AddBitmap(std::unique_ptr<Bitmap> bitmap) { return S().handles.Add(std::move(bitmap)); }

void ForgetSpareObjects() {
  S().spareDcs.clear();
  S().spareBitmaps.clear();
}

}  // namespace vk::platform::internal

using namespace vk::platform::internal;

namespace {

// BitBlt's every other case: window DCs, reused bitmaps that are read
// past what they hold or drawn into other than along their strip, copies
// within one bitmap, pictures larger than 8 x 8 and copies that reach past
// an edge.
BOOL CopyClipped(Dc& dst, int16_t nXDest, int16_t nYDest, int16_t nWidth, int16_t nHeight, Dc& src, int16_t nXSrc,
                 int16_t nYSrc) {
  Surface d, sr;
  if (!SurfaceOf(dst, &d) || !SurfaceOf(src, &sr)) return FALSE;
  if (nWidth <= 0 || nHeight <= 0) return TRUE;
  Touch(dst);
  // One clip for both surfaces: an edge that is off either surface moves
  // the source and the destination together. All in 32 bits, which 16-bit
  // coordinates and sizes cannot overflow.
  int sx = nXSrc, sy = nYSrc, dx = nXDest, dy = nYDest;
  const int left = std::max({0, -sx, -dx}), top = std::max({0, -sy, -dy});
  sx += left, dx += left, sy += top, dy += top;
  const int w = std::min({nWidth - left, sr.width - sx, d.width - dx});
  const int h = std::min({nHeight - top, sr.height - sy, d.height - dy});
  if (w <= 0 || h <= 0) return TRUE;
  // A reused bitmap that is read pays what it still owes of its black
  // start; one that is drawn into, only if the copy does not extend what
  // it holds. (Within one bitmap, the first settles it for the second.)
  if (sr.bitmap) Settle(*sr.bitmap);
  if (d.bitmap) ForgetExpected(*d.bitmap);
  if (d.bitmap && d.bitmap->owesBlack) BeforeDrawing(*d.bitmap, dx, dx + w, dy, dy + h);
  const size_t dStride = static_cast<size_t>(d.width), sStride = static_cast<size_t>(sr.width);
  uint32_t* to = d.pixels + static_cast<size_t>(dy) * dStride + dx;
  const uint32_t* from = sr.pixels + static_cast<size_t>(sy) * sStride + sx;
  if (d.pixels != sr.pixels) {
    CopyRows(to, dStride, from, sStride, w, h);
    return TRUE;
  }
  // Within one surface: each row with memmove, and bottom-up when the copy
  // moves down, so every row is read before it is overwritten.
  const size_t bytes = static_cast<size_t>(w) * sizeof(uint32_t);
  if (dy > sy)
    for (int y = h - 1; y >= 0; --y) std::memmove(to + y * dStride, from + y * sStride, bytes);
  else
    for (int y = 0; y < h; ++y) std::memmove(to + y * dStride, from + y * sStride, bytes);
  return TRUE;
}

// The copy a bitmap expects (Bitmap::nextX...), of the whole of another,
// small bitmap from its corner, when no copy of its size fits below it.
// The next one expected is at the top of the next column if this one ends
// its column and that fits, with the same size, step and copy; in the
// column just past the right edge, with a copy that draws nothing. A copy
// that an owing bitmap expects extends its strip, and may end it.
BOOL CopyExpectedTurning(Bitmap& db, const Bitmap& sb) {
  uint32_t* const to = db.nextTo;
  const int y = db.nextY, w = db.nextWidth, right = db.nextX + w, bottom = y + db.nextHeight;
  if (bottom == db.height) [[likely]] {
    // Every row holds what was drawn left of `right` now.
    if (db.owesBlack) GrowStrip(db, right, bottom);
    if (right + w <= db.width) [[likely]] {
      ExpectNextColumn(db, to, right, y, w);
    } else if (right == db.width) {
      // The column just past the right edge (a sign's staging column),
      // which the copies of the same size draw nothing into. The bitmap
      // holds all it shows now (owesBlack is false), so nothing is owed.
      const WholeCopy copy = db.nextCopy;
      db.nextX = static_cast<int16_t>(right);
      db.nextY = 0;
      db.nextTo = db.first;
      db.nextStep = 0;
      db.nextCopy = &CopyNothing;
      return copy(to, db.rowBytes, sb.first);
    } else {
      db.nextWidth = kNoCopy;
    }
  } else {
    if (db.owesBlack) GrowStrip(db, right, bottom);
    db.nextWidth = kNoCopy;
  }
  return db.nextCopy(to, db.rowBytes, sb.first);
}

// BitBlt but for the expected copy.
BOOL BitBltUsual(HDC hdcDest, int16_t nXDest, int16_t nYDest, int16_t nWidth, int16_t nHeight, HDC hdcSrc,
                 int16_t nXSrc, int16_t nYSrc, DWORD dwRop) {
  // One test at a time: tests joined with || become arithmetic on flags.
  Dc* const dst = HandleOf<Dc>(hdcDest);
  if (!dst) [[unlikely]]
    return FALSE;
  Dc* const src = HandleOf<Dc>(hdcSrc);
  if (!src) [[unlikely]]
    return FALSE;
  if (dwRop != static_cast<DWORD>(SRCCOPY)) [[unlikely]]
    return FALSE;
  const Bitmap* const sb = src->surface;
  Bitmap* const db = dst->surface;
  // The usual copy: a small picture from one memory DC's bitmap into
  // another's, wholly inside both and over pixels that hold what they show
  // (heldAll), so that there is nothing to clip or clear. In unsigned
  // arithmetic a size below 1 is as large as one over 8, and a negative
  // coordinate lies beyond any bitmap. A window's DC has no bitmap.
  const unsigned w = static_cast<unsigned>(nWidth - 1), h = static_cast<unsigned>(nHeight - 1);
  const unsigned dx = static_cast<uint16_t>(nXDest), dy = static_cast<uint16_t>(nYDest);
  const unsigned sx = static_cast<uint16_t>(nXSrc), sy = static_cast<uint16_t>(nYSrc);
  if (sb && db && sb != db && (w | h) < kMaxBlockSide && sx + w < static_cast<unsigned>(sb->heldAll) &&
      sy + h < static_cast<unsigned>(sb->height) && dy + h < static_cast<unsigned>(db->height)) {
    const bool inside = dx + w < static_cast<unsigned>(db->heldAll);
    if (inside || ExtendsStrip(*db, dx, dx + w + 1, dy, dy + h + 1)) {
      const size_t dStride = static_cast<size_t>(db->width), sStride = static_cast<size_t>(sb->width);
      uint32_t* const to = db->pixels.data() + dy * dStride + dx;
      // What comes next is expected unless the copy was over what an
      // owing bitmap holds, which extends nothing.
      if (inside && db->owesBlack)
        ForgetExpected(*db);
      else
        ExpectNext(*db, to, dx, dy, w + 1, h + 1);
      return kBlockCopies[w][h](to, db->rowBytes, sb->pixels.data() + sy * sStride + sx, sb->rowBytes);
    }
  }
  // A copy wholly right of or below a memory DC's bitmap (a sign's staging
  // column) draws nothing, as CopyClipped would find.
  if (sb && db && (nXDest >= db->width || nYDest >= db->height)) return TRUE;
  return CopyClipped(*dst, nXDest, nYDest, nWidth, nHeight, *src, nXSrc, nYSrc);
}

// Makes a bitmap the one a memory DC holds and draws into; the one it held
// before.
inline HBITMAP HoldBitmap(Dc& dc, HBITMAP hbm, Bitmap& b) {
  const HBITMAP previous = dc.bitmap;
  dc.bitmap = hbm;
  dc.surface = &b;
  dc.copySurface = &b;
  return previous;
}

// SelectObject of anything but a bitmap: a brush, or nothing.
[[gnu::noinline]] HGDIOBJ SelectBrush(Dc& dc, HGDIOBJ hgdiobj) {
  if (!HandleOf<Brush>(hgdiobj)) return 0;
  HBRUSH previous = dc.brush;
  SetDcBrush(dc, hgdiobj);
  return previous;
}

// SelectObject of anything but what the DC holds already.
[[gnu::noinline]] HGDIOBJ SelectOther(Dc& dc, HDC hdc, HGDIOBJ hgdiobj) {
  // The most usual: a memory DC's bitmap for one that no DC holds, as a
  // sign's paint turns from its lit picture to its dark one and back. A DC
  // whose bitmap names it as its holder is a memory DC.
  Bitmap* const b = HandleOf<Bitmap>(hgdiobj);
  if (Bitmap* const old = dc.surface;
      b != nullptr && old != nullptr && old->selectedInto == hdc && b->selectedInto == 0 && !b->stock) [[likely]] {
    old->selectedInto = 0;
    b->selectedInto = hdc;
    return HoldBitmap(dc, hgdiobj, *b);
  }
  if (b) {
    if (!dc.memory) return 0;  // only a memory DC draws into a bitmap
    // A bitmap is the surface of one memory DC at a time; a stock one, of
    // any number (and it records none).
    if (b->selectedInto && b->selectedInto != hdc) return 0;
    if (Bitmap* old = dc.surface; old && old->selectedInto == hdc) old->selectedInto = 0;
    b->selectedInto = b->stock ? 0 : hdc;
    return HoldBitmap(dc, hgdiobj, *b);
  }
  return SelectBrush(dc, hgdiobj);
}

}  // namespace

// BitBlt's ways on from its expected copy, with C names that the assembly
// below can jump to; hidden, so that the jump goes there directly.
extern "C" {
[[gnu::visibility("hidden")]] BOOL vk_BitBltUsual(HDC hdcDest, int16_t nXDest, int16_t nYDest, int16_t nWidth,
                                                  int16_t nHeight, HDC hdcSrc, int16_t nXSrc, int16_t nYSrc,
                                                  DWORD dwRop) {
  return BitBltUsual(hdcDest, nXDest, nYDest, nWidth, nHeight, hdcSrc, nXSrc, nYSrc, dwRop);
}
[[gnu::visibility("hidden")]] BOOL vk_CopyExpectedTurning(Bitmap* db, const Bitmap* sb) {
  return CopyExpectedTurning(*db, *sb);
}
}  // extern "C"

// BitBlt's expected copy, a sign's every LED, is the platform's busiest
// path, and a compiler gives the function that tests for it a frame it
// needs only for the other cases: registers saved, and the arguments on
// the stack loaded and widened up front to be passed on. On x86-64 it is
// written out here instead, with the same tests in the same order as the
// C++ below (which every other target builds, and the sanitizer builds, so
// that they check it): each argument compared as it came, every other call
// passed on untouched with a jump, and only rax, r10 and r11 used before
// the copy is certain. The offsets are those of core.h's objects, checked
// here.
//
// The copy: a small bitmap whole, from its corner, into another where the
// copy before it made this one expected, so that nothing is left to clip
// or clear. A window's DC has no bitmap, and a copy surface of no size
// that nothing matches (core.h: NoSurface). The two bitmaps are not one: an
// expected copy lies inside its bitmap (or in the column just past its
// right edge), below another of its size or right of one, so that bitmap
// is at least twice as high or as wide as the copy, where a bitmap copied
// whole is the copy's size.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VK_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VK_SANITIZED_BUILD 1
#endif
#if defined(__x86_64__) && defined(__ELF__) && !defined(VK_SANITIZED_BUILD)
#define VK_BITBLT_IN_ASSEMBLY 1

#define VK_DC_SLOTS 0x80000  // gKindSlots[Kind::Dc]
#define VK_DC_COPY_SURFACE 0x20
#define VK_BM_ROW_BYTES 0x18
#define VK_BM_FIRST 0x38
#define VK_BM_WHOLE_WIDTH 0x50
#define VK_BM_WHOLE_HEIGHT 0x52
#define VK_BM_NEXT_X 0x54
#define VK_BM_NEXT_Y 0x56
#define VK_BM_NEXT_WIDTH 0x58
#define VK_BM_NEXT_HEIGHT 0x5a
#define VK_BM_NEXT_LAST_ABOVE 0x5c
#define VK_BM_NEXT_TO 0x60
#define VK_BM_NEXT_STEP 0x68
#define VK_BM_NEXT_COPY 0x70
#define VK_BM_OWES_BLACK 0x7a
#define VK_SRCCOPY 0xCC0020

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(static_cast<size_t>(Dc::kKind) * sizeof(gKindSlots[0]) == VK_DC_SLOTS);
static_assert(offsetof(Dc, copySurface) == VK_DC_COPY_SURFACE);
static_assert(offsetof(Bitmap, rowBytes) == VK_BM_ROW_BYTES && sizeof(Bitmap::rowBytes) == 8);
static_assert(offsetof(Bitmap, first) == VK_BM_FIRST);
static_assert(offsetof(Bitmap, wholeWidth) == VK_BM_WHOLE_WIDTH && offsetof(Bitmap, wholeHeight) == VK_BM_WHOLE_HEIGHT);
static_assert(offsetof(Bitmap, nextX) == VK_BM_NEXT_X && offsetof(Bitmap, nextY) == VK_BM_NEXT_Y);
static_assert(offsetof(Bitmap, nextWidth) == VK_BM_NEXT_WIDTH && offsetof(Bitmap, nextHeight) == VK_BM_NEXT_HEIGHT);
static_assert(offsetof(Bitmap, nextLastAbove) == VK_BM_NEXT_LAST_ABOVE);
static_assert(offsetof(Bitmap, nextTo) == VK_BM_NEXT_TO && offsetof(Bitmap, nextStep) == VK_BM_NEXT_STEP);
static_assert(offsetof(Bitmap, nextCopy) == VK_BM_NEXT_COPY);
static_assert(offsetof(Bitmap, owesBlack) == VK_BM_OWES_BLACK && sizeof(Bitmap::owesBlack) == 1);
static_assert(sizeof(BOOL) == 2 && sizeof(HDC) == 2 && sizeof(DWORD) == 4 && SRCCOPY == VK_SRCCOPY);
#pragma GCC diagnostic pop

#if defined(__CET__) && (__CET__ & 1)
#define VK_BRANCH_TARGET "endbr64\n"
#else
#define VK_BRANCH_TARGET ""
#endif
#define VK_STRING(x) #x
#define VK_NUMBER(x) VK_STRING(x)

// BOOL BitBlt(HDC hdcDest edi, int16_t nXDest esi, nYDest edx, nWidth ecx,
// nHeight r8d, HDC hdcSrc r9d, nXSrc 8(rsp), nYSrc 16(rsp), DWORD dwRop
// 24(rsp)): a 16-bit argument's upper bits are not its own, so handles are
// widened before they index, and sizes and coordinates compared and added
// in 16 bits (once equal to the bitmap's, they lie inside it).
asm(".pushsection .text\n"
    ".p2align 4\n"
    ".globl BitBlt\n"
    ".type BitBlt, @function\n"
    "BitBlt:\n"
    ".cfi_startproc\n" VK_BRANCH_TARGET
    // dst and src: the DCs of the handles, and then their bitmaps.
    "movzwl %di, %eax\n"
    "movzwl %r9w, %r10d\n"
    "leaq _ZN2vk8platform8internal10gKindSlotsE(%rip), %r11\n"
    "movq " VK_NUMBER(VK_DC_SLOTS) "(%r11,%rax,8), %rax\n"
    "testq %rax, %rax\n"
    "jz .Lvk_bitblt_usual\n"
    "movq " VK_NUMBER(VK_DC_SLOTS) "(%r11,%r10,8), %r10\n"
    "testq %r10, %r10\n"
    "jz .Lvk_bitblt_usual\n"
    "movq " VK_NUMBER(VK_DC_COPY_SURFACE) "(%rax), %rax\n"
    "movq " VK_NUMBER(VK_DC_COPY_SURFACE) "(%r10), %r10\n"
    // The copy the destination expects, of the source whole.
    "cmpw %si, " VK_NUMBER(VK_BM_NEXT_X) "(%rax)\n"
    "jne .Lvk_bitblt_usual\n"
    "cmpw %dx, " VK_NUMBER(VK_BM_NEXT_Y) "(%rax)\n"
    "jne .Lvk_bitblt_usual\n"
    "cmpw %cx, " VK_NUMBER(VK_BM_NEXT_WIDTH) "(%rax)\n"
    "jne .Lvk_bitblt_usual\n"
    "cmpw %r8w, " VK_NUMBER(VK_BM_NEXT_HEIGHT) "(%rax)\n"
    "jne .Lvk_bitblt_usual\n"
    "cmpw %cx, " VK_NUMBER(VK_BM_WHOLE_WIDTH) "(%r10)\n"
    "jne .Lvk_bitblt_usual\n"
    "cmpw %r8w, " VK_NUMBER(VK_BM_WHOLE_HEIGHT) "(%r10)\n"
    "jne .Lvk_bitblt_usual\n"
    "cmpb $0, " VK_NUMBER(VK_BM_OWES_BLACK) "(%r10)\n"
    "jne .Lvk_bitblt_usual\n"
    // From the source's corner, a plain copy.
    "movzwl 8(%rsp), %r11d\n"
    "orw 16(%rsp), %r11w\n"
    "jnz .Lvk_bitblt_usual\n"
    "cmpl $" VK_NUMBER(VK_SRCCOPY) ", 24(%rsp)\n"
    "jne .Lvk_bitblt_usual\n"
    // The next one expected is below, at y + h, unless no copy of the
    // size fits there, which the turn sees to.
    "cmpw " VK_NUMBER(VK_BM_NEXT_LAST_ABOVE) "(%rax), %dx\n"
    "jg .Lvk_bitblt_turn\n"
    "addw %r8w, %dx\n"
    "movw %dx, " VK_NUMBER(VK_BM_NEXT_Y) "(%rax)\n"
    "movq " VK_NUMBER(VK_BM_NEXT_TO) "(%rax), %rdi\n"
    "movq " VK_NUMBER(VK_BM_NEXT_STEP) "(%rax), %rdx\n"
    "leaq (%rdi,%rdx,4), %rdx\n"
    "movq %rdx, " VK_NUMBER(VK_BM_NEXT_TO) "(%rax)\n"
    // nextCopy(to, db->rowBytes, sb->first)
    "movq " VK_NUMBER(VK_BM_ROW_BYTES) "(%rax), %rsi\n"
    "movq " VK_NUMBER(VK_BM_FIRST) "(%r10), %rdx\n"
    "jmp *" VK_NUMBER(VK_BM_NEXT_COPY) "(%rax)\n"
    ".Lvk_bitblt_turn:\n"
    "movq %rax, %rdi\n"
    "movq %r10, %rsi\n"
    "jmp vk_CopyExpectedTurning\n"
    ".Lvk_bitblt_usual:\n"
    "jmp vk_BitBltUsual\n"
    ".cfi_endproc\n"
    ".size BitBlt, .-BitBlt\n"
    ".popsection\n");
#endif

extern "C" {

HDC GetDC(HWND hwnd) {
  EnsureStarted();
  Window* const w = FindWindow(hwnd);
  if (hwnd && !w) return 0;
  State& s = S();
  std::unique_ptr<Dc> dc = NewDc();
  dc->hwnd = hwnd;
  dc->brush = s.stockBrushes[WHITE_BRUSH];
  HDC hdc = s.handles.Add(std::move(dc));
  if (hdc && w) ++w->openDcs;
  return hdc;
}

int16_t ReleaseDC(HWND hwnd, HDC hdc) {
  Dc* dc = HandleOf<Dc>(hdc);
  if (!dc || dc->memory || dc->hwnd != hwnd) return 0;
  FreeDc(hdc);
  return 1;
}

HDC CreateCompatibleDC(HDC hdc) {
  EnsureStarted();
  if (hdc && !HandleOf<Dc>(hdc)) return 0;
  State& s = S();
  std::unique_ptr<Dc> dc = NewDc();
  dc->memory = true;
  if (Bitmap* const b = HandleOf<Bitmap>(s.defaultBitmap)) (void)HoldBitmap(*dc, s.defaultBitmap, *b);
  dc->brush = s.stockBrushes[WHITE_BRUSH];
  return s.handles.Add(std::move(dc));
}

BOOL DeleteDC(HDC hdc) {
  Dc* dc = HandleOf<Dc>(hdc);
  if (!dc || !dc->memory) return FALSE;  // a window's DC goes back with ReleaseDC
  FreeDc(hdc);
  return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int16_t nWidth, int16_t nHeight) {
  EnsureStarted();
  if (hdc && !HandleOf<Dc>(hdc)) return 0;
  if (nWidth < 0 || nHeight < 0 || nWidth > kMaxSide || nHeight > kMaxSide) return 0;
  if (static_cast<int64_t>(nWidth) * nHeight > kMaxPixels) return 0;
  return AddBitmap(NewBitmap(nWidth, nHeight));
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hgdiobj) {
  Dc* dc = HandleOf<Dc>(hdc);
  if (!dc) [[unlikely]]
    return 0;
  // Selecting the bitmap a memory DC holds already, as a sign painting a
  // run of LEDs of one look does, changes nothing (a window's DC holds
  // none, and selecting 0 gives 0 either way).
  if (hgdiobj == dc->bitmap) [[likely]]
    return hgdiobj;
  return SelectOther(*dc, hdc, hgdiobj);
}

BOOL DeleteObject(HGDIOBJ hgdiobj) {
  State& s = S();
  Object* o = s.handles.Any(hgdiobj);
  if (!o || o->stock) return FALSE;
  if (o->kind == Kind::Bitmap) {
    if (static_cast<Bitmap*>(o)->selectedInto) return FALSE;  // still a DC's surface
    KeepSpareBitmap(std::unique_ptr<Bitmap>(static_cast<Bitmap*>(s.handles.Take(hgdiobj).release())));
    return TRUE;
  }
  if (o->kind == Kind::Brush) {
    if (static_cast<Brush*>(o)->selected > 0) return FALSE;  // still a DC's brush
    s.handles.Remove(hgdiobj);
    return TRUE;
  }
  return FALSE;  // windows, DCs, icons, modules have their own calls
}

HGDIOBJ GetStockObject(int16_t fnObject) {
  EnsureStarted();
  if (fnObject < 0 || fnObject > NULL_BRUSH) return 0;
  return S().stockBrushes[fnObject];
}

// The words GetObject stores hold the record as it is laid out here.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(BITMAP) == 24 && offsetof(BITMAP, bmWidthBytes) == 6 && offsetof(BITMAP, bmPlanes) == 8 &&
              offsetof(BITMAP, bmBitsPixel) == 9 && offsetof(BITMAP, bmBits) == 16);

int16_t GetObject(HGDIOBJ hgdiobj, int16_t cbBuffer, void* lpvObject) {
  const Bitmap* b = HandleOf<Bitmap>(hgdiobj);
  if (!b) [[unlikely]]
    return 0;
  if (!lpvObject) [[unlikely]]
    return static_cast<int16_t>(sizeof(BITMAP));
  if (cbBuffer < static_cast<int16_t>(sizeof(BITMAP))) [[unlikely]]
    return 0;
  // The record is stored in two moves, the first of its sixteen leading
  // bytes made with the bitmap: a record built in memory and copied whole
  // is read back in wide loads over the narrower stores just made, which
  // the processor cannot forward and stalls on, and a sign asks for a
  // picture's size once for every LED it paints, where every store counts
  // (a large frame's copies wait in the same queue). bmBits is 0.
  static_assert(Bitmap::kRecordSecond == (uint64_t{1} << (8 * (offsetof(BITMAP, bmPlanes) - 8)) |
                                          uint64_t{32} << (8 * (offsetof(BITMAP, bmBitsPixel) - 8))));
  constexpr uint64_t third = 0;
  auto* out = static_cast<BYTE*>(lpvObject);
  std::memcpy(out, b->record, 16);
  std::memcpy(out + 16, &third, 8);
  return static_cast<int16_t>(sizeof(BITMAP));
}

#if !VK_BITBLT_IN_ASSEMBLY
BOOL BitBlt(HDC hdcDest, int16_t nXDest, int16_t nYDest, int16_t nWidth, int16_t nHeight, HDC hdcSrc,
            int16_t nXSrc, int16_t nYSrc, DWORD dwRop) {
  // The tests of the assembly above, which says why they suffice.
  const Dc* const dst = HandleOf<Dc>(hdcDest);
  const Dc* const src = HandleOf<Dc>(hdcSrc);
  if (dst != nullptr && src != nullptr) [[likely]] {
    Bitmap* const db = dst->copySurface;
    const Bitmap* const sb = src->copySurface;
    if (nXDest == db->nextX && nYDest == db->nextY && nWidth == db->nextWidth && nHeight == db->nextHeight &&
        nWidth == sb->wholeWidth && nHeight == sb->wholeHeight && !sb->owesBlack && (nXSrc | nYSrc) == 0 &&
        dwRop == static_cast<DWORD>(SRCCOPY)) [[likely]] {
      if (nYDest > db->nextLastAbove) [[unlikely]]
        return vk_CopyExpectedTurning(db, sb);
      uint32_t* const to = db->nextTo;
      db->nextY = static_cast<int16_t>(nYDest + nHeight);
      db->nextTo = to + db->nextStep;
      return db->nextCopy(to, db->rowBytes, sb->first);
    }
  }
  return vk_BitBltUsual(hdcDest, nXDest, nYDest, nWidth, nHeight, hdcSrc, nXSrc, nYSrc, dwRop);
}
#endif

HBRUSH CreateSolidBrush(COLORREF clrref) {
  EnsureStarted();
  auto b = std::make_unique<Brush>();
  b->rgb = PixelFromColor(clrref & 0xFFFFFF);
  return S().handles.Add(std::move(b));
}

int16_t FillRect(HDC hdc, const RECT* lprc, HBRUSH hbr) {
  Dc* dc = HandleOf<Dc>(hdc);
  Brush* brush = HandleOf<Brush>(hbr);
  if (!dc || !brush || !lprc) return 0;
  PixelTarget t;
  if (!TargetOf(*dc, &t)) return 0;
  Touch(*dc);
  if (!brush->hollow) FillClipped(t, lprc->left, lprc->top, lprc->right, lprc->bottom, brush->rgb);
  return 1;
}

COLORREF SetPixel(HDC hdc, int16_t nXPos, int16_t nYPos, COLORREF clrref) {
  uint32_t* p = PixelAt(hdc, nXPos, nYPos, true);
  if (!p) return CLR_INVALID;
  *p = PixelFromColor(clrref & 0xFFFFFF);
  return clrref & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int16_t nXPos, int16_t nYPos) {
  uint32_t* p = PixelAt(hdc, nXPos, nYPos, false);
  return p ? ColorFromPixel(*p) : CLR_INVALID;
}

COLORREF SetTextColor(HDC hdc, COLORREF clrref) {
  Dc* dc = HandleOf<Dc>(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->state.textColor;
  dc->state.textColor = clrref & 0xFFFFFF;
  return old;
}

COLORREF SetBkColor(HDC hdc, COLORREF clrref) {
  Dc* dc = HandleOf<Dc>(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->state.bkColor;
  dc->state.bkColor = clrref & 0xFFFFFF;
  return old;
}

int16_t SetBkMode(HDC hdc, int16_t fnBkMode) {
  Dc* dc = HandleOf<Dc>(hdc);
  if (!dc || (fnBkMode != TRANSPARENT && fnBkMode != OPAQUE)) return 0;
  int16_t old = dc->state.bkOpaque ? OPAQUE : TRANSPARENT;
  dc->state.bkOpaque = fnBkMode == OPAQUE;
  return old;
}

BOOL DrawIcon(HDC hdc, int16_t x, int16_t y, HICON hicon) {
  Dc* dc = HandleOf<Dc>(hdc);
  Icon* icon = HandleOf<Icon>(hicon);
  PixelTarget t;
  if (!dc || !icon || !TargetOf(*dc, &t)) return FALSE;
  Touch(*dc);
  Box b = Clip({x, y, static_cast<int64_t>(x) + icon->width, static_cast<int64_t>(y) + icon->height}, t.clip);
  for (int64_t py = b.y0; py < b.y1; ++py)
    for (int64_t px = b.x0; px < b.x1; ++px) {
      size_t i = static_cast<size_t>((py - y) * icon->width + (px - x));
      if (!icon->transparent[i]) t.pixels[py * t.width + px] = icon->pixels[i];
    }
  return TRUE;
}

BOOL DestroyIcon(HICON hicon) {
  Icon* icon = HandleOf<Icon>(hicon);
  if (!icon || icon->stock) return FALSE;
  S().handles.Remove(hicon);
  return TRUE;
}

}  // extern "C"
