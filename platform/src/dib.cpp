// dib.cpp: LoadBitmap and LoadIcon, decoding the device-independent
// bitmaps of a module's resources into 32-bit pictures.
//
// Resource bytes come from a file someone else made, so the decoder trusts
// none of them: every size is checked against the resource's length in
// 64-bit arithmetic, and all of it before a single pixel is allocated.
// Accepted: BITMAPINFOHEADER (or a longer header of the same start), one
// plane, 1, 4, 8, 24 or 32 bits per pixel, BI_RGB, rows bottom-up or
// top-down, sides up to 16384.
#include <cstring>

#include "core.h"

namespace vk::platform::internal {

namespace {

struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> transparent;  // icons only
};

// Decodes a packed DIB. For an icon image the header's height counts the
// XOR picture and the AND mask together, and the mask follows the pixels.
bool DecodeDib(std::span<const BYTE> data, bool icon, Decoded* out) {
  const uint64_t size = data.size();
  if (size < 40) return false;
  const BYTE* p = data.data();
  const uint32_t headerSize = Rd32(p);
  if (headerSize < 40 || headerSize > size) return false;
  const int64_t width = static_cast<int32_t>(Rd32(p + 4));
  int64_t height = static_cast<int32_t>(Rd32(p + 8));
  const uint16_t planes = Rd16(p + 12);
  const uint16_t bpp = Rd16(p + 14);
  const uint32_t compression = Rd32(p + 16);
  const uint32_t clrUsed = Rd32(p + 32);
  if (planes != 1 || compression != 0) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (icon) {
    if (topDown || height % 2) return false;
    height /= 2;
  }
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  if (width * height > kMaxPixels) return false;
  // The colour table: every entry of a paletted picture must be there.
  uint64_t colours = 0;
  if (bpp <= 8) {
    const uint64_t most = 1ull << bpp;
    colours = clrUsed == 0 ? most : clrUsed;
    if (colours > most) return false;
  } else {
    colours = clrUsed;  // an optional table we skip
    if (colours > 256) return false;
  }
  const uint64_t paletteEnd = headerSize + colours * 4;
  if (paletteEnd > size) return false;
  const uint64_t stride = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;
  const uint64_t bitsSize = stride * static_cast<uint64_t>(height);
  const uint64_t maskStride = ((static_cast<uint64_t>(width) + 31) / 32) * 4;
  const uint64_t maskSize = icon ? maskStride * static_cast<uint64_t>(height) : 0;
  if (bitsSize > size - paletteEnd || maskSize > size - paletteEnd - bitsSize) return false;

  // Every size is known to fit; now it is safe to allocate.
  const BYTE* palette = p + headerSize;
  const BYTE* bits = p + paletteEnd;
  const BYTE* mask = bits + bitsSize;
  auto colourAt = [&](uint32_t index) -> uint32_t {
    if (index >= colours) return 0;  // an index past the table reads as black
    const BYTE* c = palette + index * 4;  // blue, green, red, reserved
    return (static_cast<uint32_t>(c[2]) << 16) | (static_cast<uint32_t>(c[1]) << 8) | c[0];
  };
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  out->pixels.assign(static_cast<size_t>(width * height), 0);
  if (icon) out->transparent.assign(static_cast<size_t>(width * height), 0);
  for (int64_t y = 0; y < height; ++y) {
    const int64_t fileRow = topDown ? y : height - 1 - y;
    const BYTE* row = bits + fileRow * stride;
    uint32_t* dst = out->pixels.data() + y * width;
    for (int64_t x = 0; x < width; ++x) {
      switch (bpp) {
        case 1: dst[x] = colourAt((row[x / 8] >> (7 - x % 8)) & 1); break;
        case 4: dst[x] = colourAt((row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF); break;
        case 8: dst[x] = colourAt(row[x]); break;
        case 24: {
          const BYTE* c = row + x * 3;
          dst[x] = (static_cast<uint32_t>(c[2]) << 16) | (static_cast<uint32_t>(c[1]) << 8) | c[0];
          break;
        }
        default: {
          const BYTE* c = row + x * 4;
          dst[x] = (static_cast<uint32_t>(c[2]) << 16) | (static_cast<uint32_t>(c[1]) << 8) | c[0];
          break;
        }
      }
    }
    if (icon) {
      const BYTE* mrow = mask + fileRow * maskStride;
      for (int64_t x = 0; x < width; ++x) out->transparent[y * width + x] = (mrow[x / 8] >> (7 - x % 8)) & 1;
    }
  }
  return true;
}

}  // namespace

}  // namespace vk::platform::internal

using namespace vk::platform::internal;

extern "C" {

HBITMAP LoadBitmap(HINSTANCE hInstance, LPCSTR lpszBitmap) {
  EnsureStarted();
  auto data = FindResourceData(hInstance, 2, lpszBitmap);
  Decoded d;
  if (data.empty() || !DecodeDib(data, false, &d)) return 0;
  return AddBitmap(std::make_unique<Bitmap>(d.width, d.height, std::move(d.pixels)));
}

HICON LoadIcon(HINSTANCE hInstance, LPCSTR lpszIcon) {
  EnsureStarted();
  auto group = FindResourceData(hInstance, 14, lpszIcon);
  if (group.size() < 6 || Rd16(group.data()) != 0 || Rd16(group.data() + 2) != 1) return 0;
  const uint16_t count = Rd16(group.data() + 4);
  if (group.size() < 6 + static_cast<size_t>(count) * 14) return 0;
  // The first image of the group that decodes.
  for (uint16_t i = 0; i < count; ++i) {
    const WORD id = Rd16(group.data() + 6 + i * 14 + 12);
    Decoded d;
    if (!DecodeDib(FindResourceData(hInstance, 3, MAKEINTRESOURCE(id)), true, &d)) continue;
    auto icon = std::make_unique<Icon>();
    icon->width = d.width;
    icon->height = d.height;
    icon->pixels = std::move(d.pixels);
    icon->transparent = std::move(d.transparent);
    return S().handles.Add(std::move(icon));
  }
  return 0;
}

}  // extern "C"
