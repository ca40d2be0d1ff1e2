// The GIF writer. giflib writes the logical screen size and the file's colour
// table before any frame is known, so both are written empty first and
// patched in the finished file (bytes 6 to 9 and the table from byte 13).
// giflib writes through our output function, into the SafeFile. The
// compression is our own: giflib ties a frame's code size to a colour
// table's, and a sign frame needs fewer bits than any table giflib would
// accept.
#include "vantik/record/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace vk::app {
namespace {

constexpr std::array<uint32_t, 16> kStandard = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

const std::array<uint32_t, 256>& Palette() {
  static const std::array<uint32_t, 256> palette = [] {
    std::array<uint32_t, 256> p{};
    for (size_t i = 0; i < 16; ++i) p[i] = kStandard[i];
    size_t n = 16;
    for (uint32_t r = 0; r < 6; ++r)
      for (uint32_t g = 0; g < 6; ++g)
        for (uint32_t b = 0; b < 6; ++b) p[n++] = (r * 51) << 16 | (g * 51) << 8 | (b * 51);
    for (uint32_t i = 0; n < 255; ++i) {
      const uint32_t v = 8 + 10 * i;
      p[n++] = v << 16 | v << 8 | v;
    }
    p[255] = 0;  // the transparent entry
    return p;
  }();
  return palette;
}

std::string GifError(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "giflib error " + std::to_string(code);
}

// LZW as GIF uses it: codes of 3 to 12 bits, least significant bit first,
// into `out` (the sub-blocks are cut when the chosen codes are written). The
// string table is a flat array indexed by (code << minBits | pixel) giving
// the longer string's code, 0 for none: one load a pixel. It is all zero
// between frames: whatever a frame fills it clears again.
class Compressor {
 public:
  Compressor(int minBits, std::vector<uint16_t>* table, std::vector<uint16_t>* runs, std::vector<uint8_t>* out)
      : minBits_(minBits), clear_(1 << minBits), table_(*table), runs_(*runs), out_(*out) {
    const size_t size = size_t{4096} << minBits;
    if (table_.size() < size) table_.resize(size, 0);
    if (runs_.size() < size) runs_.resize(size, 0);
    out_.clear();
    next_ = clear_ + 2;
    width_ = minBits_ + 1;
    Emit(clear_);
  }

  void Put(const uint8_t* pixels, size_t n) {
    size_t i = 0;
    if (prefix_ < 0 && n > 0) prefix_ = pixels[i++];
    int prefix = prefix_;
    for (; i < n; ++i) {
      const int p = pixels[i];
      uint16_t& longer = table_[Slot(prefix, p)];
      if (longer) {
        prefix = longer;
        continue;
      }
      prefix = Add(prefix, p, &longer);
    }
    prefix_ = prefix;
  }

  // The same as Put of each pixel repeated k times (a scaled row). A string
  // followed by k copies of one pixel that took no new code is noted in
  // runs_ (the same layout as the table), so the next time it is one load
  // instead of k: the table only grows until it is cleared, so a noted
  // path stays valid until then.
  void PutRepeated(const uint8_t* pixels, size_t n, int k) {
    int prefix = prefix_;
    for (size_t i = 0; i < n; ++i) {
      const int p = pixels[i];
      int j = 0;
      if (prefix < 0) {
        prefix = p;
        j = 1;
      } else if (const uint16_t run = runs_[Slot(prefix, p)]) {
        prefix = run;
        continue;
      }
      const int start = j == 0 ? prefix : -1;
      bool noted = start >= 0;
      for (; j < k; ++j) {
        uint16_t& longer = table_[Slot(prefix, p)];
        if (longer) {
          prefix = longer;
          continue;
        }
        noted = false;
        prefix = Add(prefix, p, &longer);
      }
      if (noted) runs_[Slot(start, p)] = static_cast<uint16_t>(prefix), runsNoted_ = true;
    }
    prefix_ = prefix;
  }

  // Pixels that may each be one of two values (a[i] or b[i], the same where
  // there is no choice): each string is the longest the table holds that
  // fits, found by following a bounded number of the table's paths. With
  // `more` (more pixels follow), a string starts only where all of its
  // longest possible length is given; returns the pixels taken.
  size_t PutChoosing(const uint8_t* a, const uint8_t* b, size_t n, bool more) {
    size_t i = 0;
    while (i < n && (!more || n - i >= kLongest)) {
      Match best{};
      for (int c = 0; c < 2; ++c) {
        const uint8_t first = c == 0 ? a[i] : b[i];
        if (c == 1 && first == a[i]) break;
        // The string before and this first pixel make the next code, which
        // this string may already use (a run).
        uint16_t* slot = prefix_ >= 0 && next_ < 4095 ? &table_[Slot(prefix_, first)] : nullptr;
        const bool tentative = slot && *slot == 0;
        if (tentative) *slot = static_cast<uint16_t>(next_);
        const Match m = Longest(first, i, a, b, n);
        if (tentative) *slot = 0;
        if (m.length > best.length) best = m;
      }
      if (prefix_ >= 0) {
        uint16_t& longer = table_[Slot(prefix_, best.first)];
        uint16_t spare = 0;
        Add(prefix_, best.first, longer ? &spare : &longer);
        if (next_ == clear_ + 2) {  // the table was full and is empty again: look again
          prefix_ = -1;
          continue;
        }
      }
      prefix_ = best.code;
      i += best.length;
    }
    return i;
  }
  // No string is longer than the table has codes.
  static constexpr size_t kLongest = 4096;

  // Ends the image data.
  void Finish() {
    if (prefix_ >= 0) Emit(prefix_);
    Emit(clear_ + 1);  // end of information
    if (count_ > 0) out_.push_back(static_cast<uint8_t>(bits_));
    Clear();
  }

 private:
  struct Match {
    size_t length = 0;
    int code = 0;
    uint8_t first = 0;
  };
  [[nodiscard]] size_t Slot(int code, int p) const {
    return static_cast<size_t>(code) << minBits_ | static_cast<size_t>(p);
  }
  // The longest string from pixel i on that starts with `first` and that
  // the table holds, each later pixel either of its two values.
  Match Longest(uint8_t first, size_t i, const uint8_t* a, const uint8_t* b, size_t n) {
    Match best{1, first, first};
    stack_.clear();
    stack_.push_back({first, 1});
    int paths = kPaths;
    while (!stack_.empty() && paths-- > 0) {
      const auto [start, from] = stack_.back();
      stack_.pop_back();
      int code = start;
      size_t length = from;
      // Along one path, taking a[] where both values go on; the other
      // branch waits on the stack.
      while (i + length < n) {
        const uint8_t pa = a[i + length], pb = b[i + length];
        const uint16_t ca = table_[Slot(code, pa)];
        const uint16_t cb = pa == pb ? 0 : table_[Slot(code, pb)];
        if (ca && cb) stack_.emplace_back(cb, length + 1);
        if (!(ca | cb)) break;
        code = ca ? ca : cb;
        ++length;
      }
      if (length > best.length) best.length = length, best.code = code;
    }
    return best;
  }
  static constexpr int kPaths = 16;

  void Emit(int code) {
    bits_ |= static_cast<uint32_t>(code) << count_;
    count_ += width_;
    while (count_ >= 8) {
      out_.push_back(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  // Emits the code of `prefix`, which p does not extend, and gives the
  // extended string the next code (*longer, its slot); returns the string
  // that starts now, p alone (0 with `keepFull` when the table was full and
  // is cleared).
  int Add(int prefix, int p, uint16_t* longer) {
    Emit(prefix);
    const int code = next_++;
    *longer = static_cast<uint16_t>(code);
    if (code >= (1 << width_)) ++width_;
    if (code == 4095) {  // the table is full: start again from single pixels
      Emit(clear_);
      Clear();
    }
    return p;
  }
  void Clear() {
    std::fill(table_.begin(), table_.begin() + (static_cast<ptrdiff_t>(next_) << minBits_), uint16_t{0});
    if (runsNoted_) std::fill(runs_.begin(), runs_.begin() + (static_cast<ptrdiff_t>(next_) << minBits_), uint16_t{0});
    runsNoted_ = false;
    next_ = clear_ + 2;
    width_ = minBits_ + 1;
  }

  int minBits_;
  int clear_;
  int next_ = 0;
  int width_ = 0;
  int prefix_ = -1;
  uint32_t bits_ = 0;
  int count_ = 0;
  std::vector<uint16_t>& table_;
  std::vector<uint16_t>& runs_;
  bool runsNoted_ = false;  // whether runs_ holds anything to clear
  std::vector<uint8_t>& out_;
  // For PutChoosing: the table's paths still to follow.
  std::vector<std::pair<int, size_t>> stack_;
};

// A SafeFile message without the path it starts with (the caller names it).
std::string Reason(const std::string& message, const std::string& path) {
  return message.rfind(path + ": ", 0) == 0 ? message.substr(path.size() + 2) : message;
}

}  // namespace

// A failed write says why (the disk is full); giflib only knows that it failed.
std::string GifWriter::WhyFailed(int code) const { return writeError_.empty() ? GifError(code) : writeError_; }

uint8_t GifWriter::PaletteIndex(uint32_t rgb) {
  rgb &= 0xFFFFFF;
  // A recording looks up the same few colours millions of times.
  thread_local std::unordered_map<uint32_t, uint8_t> cache;
  if (auto it = cache.find(rgb); it != cache.end()) return it->second;
  const auto& p = Palette();
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 255; ++i) {
    const long dr = static_cast<long>((rgb >> 16) & 0xFF) - static_cast<long>((p[i] >> 16) & 0xFF);
    const long dg = static_cast<long>((rgb >> 8) & 0xFF) - static_cast<long>((p[i] >> 8) & 0xFF);
    const long db = static_cast<long>(rgb & 0xFF) - static_cast<long>(p[i] & 0xFF);
    const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  cache.emplace(rgb, static_cast<uint8_t>(best));
  return static_cast<uint8_t>(best);
}

uint32_t GifWriter::PaletteColour(uint8_t index) { return Palette()[index]; }

int FrameDelayCs(int k, int fps) {
  const auto at = [fps](long frame) { return (frame * 100 + fps / 2) / fps; };
  return static_cast<int>(at(k + 1) - at(k));
}

GifWriter::~GifWriter() { Abandon(); }

void GifWriter::Abandon() {
  if (gif_) {
    int err = 0;
    EGifCloseFile(gif_, &err);
    gif_ = nullptr;
  }
  file_.Abandon();
}

int GifWriter::Output(GifFileType* gif, const unsigned char* bytes, int size) {
  auto* self = static_cast<GifWriter*>(gif->UserData);
  std::string why;
  if (size < 0 || !self->file_.Write(bytes, static_cast<size_t>(size), &why)) {
    if (self->writeError_.empty()) self->writeError_ = Reason(why, self->path_);
    return 0;
  }
  self->written_ += static_cast<uint64_t>(size);
  return size;
}

bool GifWriter::Open(const std::string& path, std::string* error) {
  Abandon();
  path_ = path;
  writeError_.clear();
  frames_ = 0;
  written_ = 0;
  lastDelayAt_ = 0;
  lastDelayCs_ = 0;
  highestGlobal_ = 0;
  scale_ = 0;
  slots_ = 0;
  slotOf_.fill(kNoSlot);
  global_.fill(0);
  canvasWidth_ = canvasHeight_ = 0;
  canvas_.clear();
  std::string why;
  if (!file_.Open(path, &why)) {
    *error = path + ": cannot write the GIF: " + Reason(why, path);
    return false;
  }
  int err = 0;
  gif_ = EGifOpen(this, Output, &err);
  if (!gif_) {
    *error = path + ": cannot write the GIF: " + GifError(err);
    Abandon();
    return false;
  }
  EGifSetGifVersion(gif_, true);
  // The file's colour table is filled in by Close, once the colours are
  // known; here it only takes its place.
  std::array<GifColorType, kGlobalColours> colours{};
  ColorMapObject* map = GifMakeMapObject(kGlobalColours, colours.data());
  const int put = map ? EGifPutScreenDesc(gif_, 0, 0, 8, 0, map) : GIF_ERROR;
  GifFreeMapObject(map);
  // Loop forever: application extension NETSCAPE2.0, sub-block 1, count 0.
  static const GifByteType kLoop[3] = {1, 0, 0};
  if (put == GIF_ERROR || EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
    *error = path + ": cannot write the GIF: " + WhyFailed(gif_->Error);
    Abandon();
    return false;
  }
  return true;
}

bool GifWriter::AddFrame(const platform::Image& image, int delayCs, std::string* error, int scale) {
  if (!gif_) {
    *error = path_ + ": the GIF is not open";
    return false;
  }
  if (scale < 1 || scale > 16 || (scale_ && scale != scale_)) {
    *error = path_ + ": frame " + std::to_string(frames_) + " has scale " + std::to_string(scale) +
             (scale_ ? ", not the recording's " + std::to_string(scale_) : ", not 1 to 16");
    return false;
  }
  if (image.width <= 0 || image.height <= 0 || image.width > 65535 / scale || image.height > 65535 / scale ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
    *error = path_ + ": frame " + std::to_string(frames_) + " has no valid size (" + std::to_string(image.width) +
             " x " + std::to_string(image.height) + (scale > 1 ? " at scale " + std::to_string(scale) : "") + ")";
    return false;
  }
  scale_ = scale;
  IndexFrame(image);
  const int width = std::max(canvasWidth_, image.width);
  const int height = std::max(canvasHeight_, image.height);

  // The bounding box of the changed pixels (all of a newly grown area).
  int left = width, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y) {
    const uint8_t* now = &next_[static_cast<size_t>(y) * width];
    int first = 0, last = width - 1;  // the row's changed span
    if (y < canvasHeight_) {
      const uint8_t* before = &canvas_[static_cast<size_t>(y) * canvasWidth_];
      const int old = canvasWidth_;
      if (width == old && std::memcmp(now, before, static_cast<size_t>(width)) == 0) continue;
      while (first < old && now[first] == before[first]) ++first;
      if (first == width) continue;  // equal over the old width, and nothing grew
      if (width == old)
        while (now[last] == before[last]) --last;
    }
    left = std::min(left, first), right = std::max(right, last);
    top = std::min(top, y), bottom = y;
  }
  const bool same = right < 0;
  // A capture equal to the one before lengthens that frame's delay, as long
  // as the delay holds it; else one transparent pixel keeps the timing.
  if (same && lastDelayAt_ && lastDelayCs_ + std::max(0, delayCs) <= 65535) {
    lastDelayCs_ += std::max(0, delayCs);
    const unsigned char delay[2] = {static_cast<unsigned char>(lastDelayCs_), static_cast<unsigned char>(lastDelayCs_ >> 8)};
    std::string why;
    if (!file_.WriteAt(lastDelayAt_, delay, sizeof delay, &why)) {
      *error = path_ + ": cannot write frame " + std::to_string(frames_) + ": " + Reason(why, path_);
      return false;
    }
    std::swap(canvas_, next_);  // the canvas is as it was
    ++frames_;
    return true;
  }
  if (same) left = top = right = bottom = 0;

  const int oldWidth = canvasWidth_;
  const int oldHeight = canvasHeight_;
  canvasWidth_ = width;
  canvasHeight_ = height;
  std::swap(canvas_, next_);  // canvas_ now holds this frame, next_ the one before
  if (!PutImage(left, top, right, bottom, same, delayCs, oldWidth, oldHeight)) {
    *error = path_ + ": cannot write frame " + std::to_string(frames_) + ": " + WhyFailed(gif_->Error);
    return false;
  }
  ++frames_;
  return true;
}

void GifWriter::IndexFrame(const platform::Image& image) {
  const int width = std::max(canvasWidth_, image.width);
  const int height = std::max(canvasHeight_, image.height);
  next_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), PaletteIndex(0));
  // Exact colour -> palette index, an open-addressed table in front of the
  // nearest colour search, where a colour is nearly always in its first
  // slot. Eight pixels at a time are first compared with the last colour
  // all at once: a screen is mostly long runs, and an LED picture, whose
  // colour changes every few pixels, pays one well-predicted test in eight.
  constexpr size_t kSlots = 1024;
  constexpr uint64_t kUsed = uint64_t{1} << 40;
  if (seen_.size() != kSlots) seen_.assign(kSlots, 0);
  auto lookup = [this](uint32_t c) {
    size_t slot = (c * 2654435761u) >> 22;
    for (size_t probe = 0;; ++probe, slot = (slot + 1) % kSlots) {
      const uint64_t e = seen_[slot];
      if (e && static_cast<uint32_t>(e >> 8 & 0xFFFFFF) == c) return static_cast<uint8_t>(e);
      if (!e || probe == kSlots / 4) {  // a crowded table just asks the palette
        const uint8_t index = PaletteIndex(c);
        if (!e) seen_[slot] = kUsed | uint64_t{c} << 8 | index;
        return index;
      }
    }
  };
  uint32_t lastColour = 0;
  uint8_t lastIndex = PaletteIndex(0);
  const int w = image.width;
  for (int y = 0; y < image.height; ++y) {
    const uint32_t* in = &image.pixels[static_cast<size_t>(y) * w];
    uint8_t* out = &next_[static_cast<size_t>(y) * width];
    for (int x = 0; x < w;) {
      if (x + 8 <= w) {
        uint32_t diff = 0;
        for (int j = 0; j < 8; ++j) diff |= in[x + j] ^ lastColour;
        if ((diff & 0xFFFFFF) == 0) {
          std::memset(out + x, lastIndex, 8);
          x += 8;
          continue;
        }
      }
      for (const int end = std::min(w, x + 8); x < end; ++x) {
        const uint32_t c = in[x] & 0xFFFFFF;
        const uint64_t e = seen_[(c * 2654435761u) >> 22];
        lastIndex = e && static_cast<uint32_t>(e >> 8 & 0xFFFFFF) == c ? static_cast<uint8_t>(e) : lookup(c);
        lastColour = c;
        out[x] = lastIndex;
      }
    }
  }
}

// Writes a frame whose canvas is now canvas_ (this frame) and was next_ (the
// one before, oldWidth x oldHeight): the changed pixels of the rectangle,
// and the unchanged ones either transparent or in their own colour, where
// the frame's codes can name it. Three ways of choosing are compressed and
// the shortest is written: every unchanged pixel transparent, every one in
// its colour, and each string of the compressor the longest the table
// holds with either (a scaled frame takes the choices made at scale 1).
bool GifWriter::PutImage(int left, int top, int right, int bottom, bool same, int delayCs, int oldWidth, int oldHeight) {
  const int w = right - left + 1;
  const int h = bottom - top + 1;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  const int width = canvasWidth_;
  out_.resize(n);
  kept_.resize(n);
  std::array<bool, 256> used{};
  bool transparent = false;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t* now = &canvas_[static_cast<size_t>(y) * width];
    const uint8_t* before = y < oldHeight ? &next_[static_cast<size_t>(y) * oldWidth] : nullptr;
    const int oldEnd = before ? std::min(right + 1, oldWidth) : left;
    uint8_t* out = &out_[static_cast<size_t>(y - top) * w];
    uint8_t* kept = &kept_[static_cast<size_t>(y - top) * w];
    for (int x = left; x <= right; ++x) {
      const uint8_t v = now[x];
      out[x - left] = v;
      const bool unchanged = same || (x < oldEnd && before[x] == v);
      kept[x - left] = unchanged;
      transparent |= unchanged;
      if (!unchanged) used[v] = true;
    }
  }
  // Colours take the file's table slots in the order they first appear; a
  // frame with a colour that finds no slot brings a table of its own.
  constexpr int kNone = -1;
  std::array<int, 256> local{};
  local.fill(kNone);
  bool global = true;
  int count = 0;
  for (int i = 0; i < 255; ++i) {
    if (!used[static_cast<size_t>(i)]) continue;
    ++count;
    if (slotOf_[static_cast<size_t>(i)] == kNoSlot) {
      if (slots_ < kGlobalColours) {
        slotOf_[static_cast<size_t>(i)] = static_cast<uint8_t>(slots_);
        global_[slots_++] = PaletteColour(static_cast<uint8_t>(i));
      } else {
        global = false;
      }
    }
  }
  std::array<GifColorType, 256> colours{};
  int highest = -1;  // the largest index the changed pixels' codes hold
  int transparentIndex = NO_TRANSPARENT_COLOR;
  if (global) {
    std::array<bool, kGlobalColours + 1> taken{};
    for (int i = 0; i < 255; ++i)
      if (used[static_cast<size_t>(i)]) {
        local[static_cast<size_t>(i)] = slotOf_[static_cast<size_t>(i)];
        taken[slotOf_[static_cast<size_t>(i)]] = true;
        highest = std::max(highest, static_cast<int>(slotOf_[static_cast<size_t>(i)]));
      }
    if (transparent) {
      // Any slot this frame does not draw with can mean transparent; the
      // lowest keeps the codes narrow.
      transparentIndex = 0;
      while (taken[static_cast<size_t>(transparentIndex)]) ++transparentIndex;
    }
  } else {
    for (int i = 0; i < 255; ++i)
      if (used[static_cast<size_t>(i)]) {
        const uint32_t c = PaletteColour(static_cast<uint8_t>(i));
        colours[static_cast<size_t>(++highest)] = {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                                                   static_cast<GifByteType>(c)};
        local[static_cast<size_t>(i)] = highest;
      }
    if (transparent) transparentIndex = count;
  }
  const auto bitsFor = [](int index) {
    int bits = 1;
    while ((1 << bits) <= index) ++bits;
    return bits;
  };
  const int bits = bitsFor(std::max(highest, transparentIndex));
  // An unchanged pixel may also be drawn in its colour where the frame's
  // codes can name it without growing wider: a colour of the frame's own
  // table, or one of the file's within reach. A colour whose index is the
  // transparent one is the same either way.
  std::array<int, 256> named = local;
  if (global)
    for (int i = 0; i < 255; ++i)
      if (slotOf_[static_cast<size_t>(i)] != kNoSlot && slotOf_[static_cast<size_t>(i)] < (1 << bits))
        named[static_cast<size_t>(i)] = slotOf_[static_cast<size_t>(i)];
  clear_.resize(n);
  filled_.resize(n);
  bool choice = false;
  int highestFilled = -1;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t v = out_[i];
    if (!kept_[i]) {
      clear_[i] = filled_[i] = static_cast<uint8_t>(local[v]);
    } else {
      clear_[i] = static_cast<uint8_t>(transparentIndex);
      filled_[i] = static_cast<uint8_t>(same || named[v] == kNone ? transparentIndex : named[v]);
      choice |= filled_[i] != clear_[i];
    }
    highestFilled = std::max(highestFilled, static_cast<int>(filled_[i]));
  }
  const int k = same ? 1 : scale_;  // an unchanged frame is one pixel at any scale
  // Compresses `pixels` (w x h, each scaled up `scale` times) into `data`.
  const auto compress = [&](const uint8_t* pixels, int codeBits, int scale, std::vector<uint8_t>* data) {
    Compressor codes(std::max(2, codeBits), &lzw_, &runs_, data);
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(w);
      if (scale == 1) {
        codes.Put(row, static_cast<size_t>(w));
      } else {
        for (int r = 0; r < scale; ++r) codes.PutRepeated(row, static_cast<size_t>(w), scale);
      }
    }
    codes.Finish();
  };
  // The same, each string the longest the table holds with either value of
  // an unchanged pixel (transparency where both go as far). Scaled, the rows
  // are widened into a window that holds at least the longest string from
  // where the next one starts.
  // Scaled, it gives up once it is longer than `limit` bytes (returning false).
  const auto choose = [&](int scale, std::vector<uint8_t>* data, size_t limit) {
    Compressor codes(std::max(2, bits), &lzw_, &runs_, data);
    const uint8_t* a = clear_.data();
    const uint8_t* b = filled_.data();
    if (scale == 1) {
      codes.PutChoosing(a, b, n, false);
    } else {
      const size_t wide = static_cast<size_t>(w) * static_cast<size_t>(scale);
      size_t from = 0;
      wideA_.clear();
      wideB_.clear();
      for (int y = 0; y < h; ++y) {
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int r = 0; r < scale; ++r) {
          if (from > 65536) {  // what is taken goes
            wideA_.erase(wideA_.begin(), wideA_.begin() + static_cast<ptrdiff_t>(from));
            wideB_.erase(wideB_.begin(), wideB_.begin() + static_cast<ptrdiff_t>(from));
            from = 0;
          }
          const size_t end = wideA_.size();
          wideA_.resize(end + wide);
          wideB_.resize(end + wide);
          if (r == 0) {
            uint8_t* outA = &wideA_[end];
            uint8_t* outB = &wideB_[end];
            for (int x = 0; x < w; ++x, outA += scale, outB += scale) {
              std::memset(outA, a[at + static_cast<size_t>(x)], static_cast<size_t>(scale));
              std::memset(outB, b[at + static_cast<size_t>(x)], static_cast<size_t>(scale));
            }
          } else {
            std::memcpy(&wideA_[end], &wideA_[end - wide], wide);
            std::memcpy(&wideB_[end], &wideB_[end - wide], wide);
          }
          const bool last = y == h - 1 && r == scale - 1;
          from += codes.PutChoosing(wideA_.data() + from, wideB_.data() + from, wideA_.size() - from, !last);
          if (data->size() > limit) {
            codes.Finish();  // which leaves the table empty for the next
            return false;
          }
        }
      }
    }
    codes.Finish();
    return true;
  };
  // Unchanged pixels transparent, each string choosing, and (where it makes
  // the codes narrower) every unchanged pixel in its colour: the shortest is
  // written. A scaled frame is tried at scale 1 first; scaled, it is
  // compressed the way that won there, transparent where choosing won, and
  // choosing as well up to scale 3.
  int chosenBits = bits;
  if (!choice) {
    compress(clear_.data(), bits, k, &data_);
  } else {
    enum Way { kClear, kChoose, kFilled } way = kClear;
    compress(clear_.data(), bits, 1, &data_);
    choose(1, &other_, SIZE_MAX);
    if (other_.size() < data_.size()) std::swap(data_, other_), way = kChoose;
    const int filledBits = bitsFor(highestFilled);
    if (filledBits < bits) {
      compress(filled_.data(), filledBits, 1, &other_);
      if (other_.size() < data_.size()) std::swap(data_, other_), way = kFilled;
    }
    if (way == kFilled) chosenBits = filledBits;
    if (k > 1) {
      compress(way == kFilled ? filled_.data() : clear_.data(), chosenBits, k, &data_);
      // Which of the two scales up better varies, so both are tried, up to
      // scale 3: above that choosing costs more than all the rest of the
      // frame and seldom wins (230 bytes in 227,500 on a sign at scale 4).
      if (way == kChoose && k <= 3) {
        if (choose(k, &other_, data_.size()) && other_.size() < data_.size()) std::swap(data_, other_);
      }
    }
  }
  if (global) highestGlobal_ = std::max(highestGlobal_, highest);

  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  gcb.DelayTime = std::max(0, delayCs);
  gcb.TransparentColor = transparentIndex;
  GifByteType ext[4];
  const size_t extLen = EGifGCBToExtension(&gcb, ext);
  const uint64_t extensionAt = written_;
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extLen), ext) == GIF_ERROR) return false;
  // The extension is '!', its label, its length (4), the packed flags, the
  // delay (2 bytes) and the index, and a terminator: where the delay is, to
  // lengthen it for captures that follow unchanged.
  const bool whole = extLen == 4 && written_ - extensionAt == 8;
  lastDelayAt_ = whole ? extensionAt + 4 : 0;
  lastDelayCs_ = gcb.DelayTime;
  bool ok = false;
  if (global) {
    // giflib takes the code size of a frame without a table from the file's
    // table; it is set to what this frame needs for the one call.
    const int fileBits = gif_->SColorMap->BitsPerPixel;
    gif_->SColorMap->BitsPerPixel = chosenBits;
    ok = EGifPutImageDesc(gif_, left * k, top * k, w * k, h * k, false, nullptr) != GIF_ERROR;
    gif_->SColorMap->BitsPerPixel = fileBits;
  } else {
    ColorMapObject* map = GifMakeMapObject(1 << chosenBits, colours.data());
    ok = map && EGifPutImageDesc(gif_, left * k, top * k, w * k, h * k, false, map) != GIF_ERROR;
    GifFreeMapObject(map);
  }
  if (!ok) return false;
  // giflib has written the code size (bits, at least 2); the codes are ours,
  // in sub-blocks of at most 255 bytes.
  std::array<GifByteType, 256> block{};
  for (size_t at = 0; at < data_.size(); at += 255) {
    const size_t length = std::min<size_t>(255, data_.size() - at);
    block[0] = static_cast<GifByteType>(length);
    std::memcpy(&block[1], &data_[at], length);
    if (EGifPutCodeNext(gif_, block.data()) == GIF_ERROR) return false;
  }
  return EGifPutCodeNext(gif_, nullptr) != GIF_ERROR;
}

bool GifWriter::Close(std::string* error) {
  if (!gif_) {
    *error = path_ + ": the GIF is not open";
    return false;
  }
  if (frames_ == 0) {
    *error = path_ + ": no frame was captured";
    Abandon();
    return false;
  }
  int err = 0;
  const int closed = EGifCloseFile(gif_, &err);
  gif_ = nullptr;
  if (closed == GIF_ERROR) {
    *error = path_ + ": cannot finish the GIF: " + WhyFailed(err);
    Abandon();
    return false;
  }
  const int width = canvasWidth_ * scale_;
  const int height = canvasHeight_ * scale_;
  const unsigned char size[4] = {static_cast<unsigned char>(width), static_cast<unsigned char>(width >> 8),
                                 static_cast<unsigned char>(height), static_cast<unsigned char>(height >> 8)};
  // The file's table as large as its colours and the frames' indices need
  // (2, 4, 8 or 16 entries): the room kept for 16 is cut to that, and the
  // screen descriptor's flags say its size.
  size_t entries = 2;
  while (entries < kGlobalColours && (entries < slots_ || static_cast<int>(entries) <= highestGlobal_)) entries *= 2;
  int sizeBits = 0;
  while ((size_t{2} << sizeBits) < entries) ++sizeBits;
  unsigned char table[3 * kGlobalColours];
  for (size_t i = 0; i < kGlobalColours; ++i) {
    table[3 * i] = static_cast<unsigned char>(global_[i] >> 16);
    table[3 * i + 1] = static_cast<unsigned char>(global_[i] >> 8);
    table[3 * i + 2] = static_cast<unsigned char>(global_[i]);
  }
  std::string why;
  const unsigned char flags = static_cast<unsigned char>(0x80 | (7 << 4) | sizeBits);  // a table, 8-bit colour
  if (!file_.WriteAt(6, size, 4, &why) || !file_.WriteAt(10, &flags, 1, &why) ||
      !file_.WriteAt(13, table, 3 * entries, &why) ||
      (entries < kGlobalColours && !file_.Cut(13 + 3 * entries, 3 * (kGlobalColours - entries), &why)) ||
      !file_.Commit(&why)) {
    *error = path_ + ": cannot write the GIF: " + Reason(why, path_);
    Abandon();
    return false;
  }
  return true;
}

}  // namespace vk::app
