// The GIF writer. giflib writes the logical screen size before any frame is
// known, so the size is written as 0 x 0 first and patched in the finished
// file once the largest frame is known (bytes 6 to 9 of every GIF). giflib
// writes through our output function, into the SafeFile.
#include "gif_writer.h"

#include <gif_lib.h>

#include <array>
#include <unordered_map>

namespace vk::app {
namespace {

// Writes images as a looping GIF with one global palette. Open starts the file and its header,
// AddFrame turns an image into palette indexes and stores only the rectangle that differs from the
// canvas kept from the previous frame, and Close ends the stream, patches the size and commits.
// The order is Open, at least one AddFrame, then Close. Bytes from giflib pass through Output,
// which keeps the first write error for the messages of the other methods.
constexpr std::array<uint32_t, 16> kStandard = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Built once: 16 standard colours, a 6 x 6 x 6 cube at 16 to 231, greys from 8 to 228 at 232 to
// 254, and the transparent entry. A cube colour sits at 16 + 36r + 6g + b, so pure red is also at
// 196.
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
  // GifErrorString gives null for a code it doesn't know.
  const char* text = GifErrorString(code);
  return text ? text : "giflib error " + std::to_string(code);
}

// A SafeFile message without the path it starts with (the caller names it).
std::string Reason(const std::string& message, const std::string& path) {
  return message.rfind(path + ": ", 0) == 0 ? message.substr(path.size() + 2) : message;
}

}  // namespace

// A failed write says why (the disk is full); giflib only knows that it failed.
std::string GifWriter::WhyFailed(int code) const { return writeError_.empty() ? GifError(code) : writeError_; }

uint8_t GifWriter::PaletteIndex(uint32_t rgb) {
  // Drops the top byte so that it can't split one colour into several cache entries or affect the
  // distance.
  rgb &= 0xFFFFFF;
  // A recording looks up the same few colours millions of times.
  thread_local std::unordered_map<uint32_t, uint8_t> cache;
  if (auto it = cache.find(rgb); it != cache.end()) return it->second;
  const auto& p = Palette();
  int best = 0;
  long bestDistance = -1;
  // Stops before 255: an opaque black pixel matched to the transparent entry would let the
  // previous frame show through.
  for (int i = 0; i < 255; ++i) {
    const long dr = static_cast<long>((rgb >> 16) & 0xFF) - static_cast<long>((p[i] >> 16) & 0xFF);
    const long dg = static_cast<long>((rgb >> 8) & 0xFF) - static_cast<long>((p[i] >> 8) & 0xFF);
    const long db = static_cast<long>(rgb & 0xFF) - static_cast<long>(p[i] & 0xFF);
    const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    // The strict comparison keeps the lowest index on a tie, and an exact match ends the search:
    // 0xFF0000 stops at 9 and never reaches its twin at 196.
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
  // Rounds each frame's start, not each delay, so errors don't add up. At 30 fps the starts are 0,
  // 3, 7 and 10, giving delays of 3, 4 and 3. fps must not be 0.
  const auto at = [fps](long frame) { return (frame * 100 + fps / 2) / fps; };
  return static_cast<int>(at(k + 1) - at(k));
}

GifWriter::~GifWriter() { Abandon(); }

void GifWriter::Abandon() {
  if (gif_) {
    int err = 0;
    // Closing makes giflib write its trailer through Output, so this has to come before file_ is
    // abandoned. The result doesn't matter, as the file is being dropped.
    EGifCloseFile(gif_, &err);
    gif_ = nullptr;
  }
  file_.Abandon();
}

int GifWriter::Output(GifFileType* gif, const unsigned char* bytes, int size) {
  auto* self = static_cast<GifWriter*>(gif->UserData);
  std::string why;
  if (size < 0 || !self->file_.Write(bytes, static_cast<size_t>(size), &why)) {
    // Only the first failure is kept, since it names the cause; later ones may just follow from
    // it.
    if (self->writeError_.empty()) self->writeError_ = Reason(why, self->path_);
    // Any count other than `size` tells giflib that the write failed.
    return 0;
  }
  return size;
}

bool GifWriter::Open(const std::string& path, std::string* error) {
  // Drops a recording still in progress, so one writer can be used for several files in turn.
  Abandon();
  path_ = path;
  writeError_.clear();
  frames_ = 0;
  canvasWidth_ = canvasHeight_ = 0;
  canvas_.clear();
  std::string why;
  if (!file_.Open(path, &why)) {
    *error = path + ": cannot write the GIF: " + Reason(why, path);
    return false;
  }
  int err = 0;
  // `this` becomes the UserData that Output casts back, so the writer must stay at its address
  // while the GIF is open.
  gif_ = EGifOpen(this, Output, &err);
  if (!gif_) {
    *error = path + ": cannot write the GIF: " + GifError(err);
    Abandon();
    return false;
  }
  // Selects GIF89a, which the extension blocks need. The version is written along with the screen
  // descriptor, so it must be set first.
  EGifSetGifVersion(gif_, true);
  std::array<GifColorType, 256> colours{};
  for (size_t i = 0; i < 256; ++i) {
    const uint32_t c = Palette()[i];
    colours[i] = {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)};
  }
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  const int put = EGifPutScreenDesc(gif_, 0, 0, 8, 0, map);
  // giflib keeps its own copy of the map, so ours can go before the result is checked.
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

bool GifWriter::AddFrame(const platform::Image& image, int delayCs, std::string* error) {
  if (!gif_) {
    *error = path_ + ": the GIF is not open";
    return false;
  }
  // GIF stores sizes in 16 bits, and At must find a pixel for every position read below.
  if (image.width <= 0 || image.height <= 0 || image.width > 65535 || image.height > 65535 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
    *error = path_ + ": frame " + std::to_string(frames_) + " has no valid size (" + std::to_string(image.width) +
             " x " + std::to_string(image.height) + ")";
    return false;
  }
  // Compose what the viewer should show now, on a canvas that only grows.
  const int width = std::max(canvasWidth_, image.width);
  const int height = std::max(canvasHeight_, image.height);
  // Index 0 is black, so where a smaller image follows a larger one, the uncovered area turns
  // black instead of keeping old pixels.
  std::vector<uint8_t> next(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      next[static_cast<size_t>(y) * width + x] = PaletteIndex(image.At(x, y));

  // The bounding box of the changed pixels (all of a newly grown area).
  auto changed = [&](int x, int y) {
    // Must come before the comparison: canvas_ has no such pixel. The two buffers may also differ
    // in width, hence the separate strides.
    if (x >= canvasWidth_ || y >= canvasHeight_) return true;
    return canvas_[static_cast<size_t>(y) * canvasWidth_ + x] != next[static_cast<size_t>(y) * width + x];
  };
  // Starts as an inverted box, so right stays at -1 if nothing changed. Changes in columns 4 to 9
  // and rows 2 to 5 give a 6 x 4 image.
  int left = width, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (changed(x, y)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  const bool same = right < 0;
  if (same) left = top = right = bottom = 0;  // one transparent pixel keeps the timing

  GraphicsControlBlock gcb{};
  // The old picture has to stay in place, because unchanged pixels inside the box are written as
  // transparent.
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  gcb.DelayTime = std::max(0, delayCs);
  gcb.TransparentColor = kTransparent;
  GifByteType ext[4];
  const size_t extLen = EGifGCBToExtension(&gcb, ext);
  const int w = right - left + 1;
  const int h = bottom - top + 1;
  // The control block applies to the image that follows it, so it goes first. The null colour map
  // selects the global palette.
  bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extLen), ext) != GIF_ERROR &&
            EGifPutImageDesc(gif_, left, top, w, h, false, nullptr) != GIF_ERROR;
  std::vector<GifPixelType> row(static_cast<size_t>(w));
  for (int y = top; ok && y <= bottom; ++y) {
    for (int x = left; x <= right; ++x)
      row[static_cast<size_t>(x - left)] = same || !changed(x, y) ? kTransparent : next[static_cast<size_t>(y) * width + x];
    ok = EGifPutLine(gif_, row.data(), w) != GIF_ERROR;
  }
  if (!ok) {
    *error = path_ + ": cannot write frame " + std::to_string(frames_) + ": " + WhyFailed(gif_->Error);
    return false;
  }
  // The canvas moves on only once the frame is written. A failed AddFrame leaves it as it was and
  // the GIF open, for Abandon or the destructor to end.
  canvas_ = std::move(next);
  canvasWidth_ = width;
  canvasHeight_ = height;
  ++frames_;
  return true;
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
  // Cleared before the result is checked: giflib has released the handle, and Abandon must not
  // close it again. That is why the error is read from err.
  gif_ = nullptr;
  if (closed == GIF_ERROR) {
    *error = path_ + ": cannot finish the GIF: " + WhyFailed(err);
    Abandon();
    return false;
  }
  // Low byte first, as GIF stores numbers: a width of 300 becomes 0x2C, 0x01.
  const unsigned char size[4] = {static_cast<unsigned char>(canvasWidth_), static_cast<unsigned char>(canvasWidth_ >> 8),
                                 static_cast<unsigned char>(canvasHeight_), static_cast<unsigned char>(canvasHeight_ >> 8)};
  std::string why;
  // The size has to be patched before the commit; if the patch fails, Commit is not called.
  if (!file_.WriteAt(6, size, 4, &why) || !file_.Commit(&why)) {
    *error = path_ + ": cannot write the GIF: " + Reason(why, path_);
    Abandon();
    return false;
  }
  return true;
}

}  // namespace vk::app
