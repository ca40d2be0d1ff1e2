// dib_fuzz.cpp: the platform's bitmap and icon decoding over arbitrary
// bytes. The input is the data of one resource, registered (inside a
// well-formed resource block) as bitmap 1 and as icon image 1 of icon group
// 1; LoadBitmap and LoadIcon either refuse it or give a picture that can be
// drawn, measured and freed again.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_blocks.h"
#include "internal.h"
#include "vkrc.h"

namespace {

constexpr char kTarget[] = "dib_fuzz";

// An icon group of one image, resource RT_ICON 1. The directory's sizes
// are only a hint; the image's own header decides.
std::vector<BYTE> Group(size_t imageBytes) {
  std::vector<BYTE> g;
  vk::fuzz::Put16(g, 0);
  vk::fuzz::Put16(g, 1);
  vk::fuzz::Put16(g, 1);
  g.insert(g.end(), {32, 32, 0, 0});
  vk::fuzz::Put16(g, 1);
  vk::fuzz::Put16(g, 4);
  vk::fuzz::Put32(g, static_cast<uint32_t>(imageBytes));
  vk::fuzz::Put16(g, 1);
  return g;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vk::platform::Reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<BYTE> dib(data, data + size);
  const vk::platform::LiveCounts before = vk::platform::Live();
  std::string error;
  const HINSTANCE module = vk::platform::internal::RegisterResourceModule(
      "DIB", vk::rc::PackResources({{2, 1, "", dib}, {3, 1, "", dib}, {14, 1, "", Group(size)}}), &error);
  if (!module) vk::fuzz::Fail(kTarget, "a well-formed block is refused: " + error);

  HDC dc = CreateCompatibleDC(0);
  if (HBITMAP bmp = LoadBitmap(module, MAKEINTRESOURCE(1))) {
    BITMAP bm{};
    if (GetObject(bmp, sizeof bm, &bm) != sizeof bm) vk::fuzz::Fail(kTarget, "a loaded bitmap has no size");
    if (bm.bmWidth <= 0 || bm.bmHeight <= 0) vk::fuzz::Fail(kTarget, "a loaded bitmap of no pixels");
    HGDIOBJ old = SelectObject(dc, bmp);
    if (!old) vk::fuzz::Fail(kTarget, "a loaded bitmap cannot be selected");
    // Its corners, and a copy of it onto itself shifted by one pixel.
    (void)GetPixel(dc, 0, 0);
    (void)GetPixel(dc, static_cast<int16_t>(bm.bmWidth - 1), static_cast<int16_t>(bm.bmHeight - 1));
    BitBlt(dc, 1, 1, static_cast<int16_t>(bm.bmWidth), static_cast<int16_t>(bm.bmHeight), dc, 0, 0, SRCCOPY);
    SelectObject(dc, old);
    if (!DeleteObject(bmp)) vk::fuzz::Fail(kTarget, "a loaded bitmap cannot be deleted");
  }
  if (HICON icon = LoadIcon(module, MAKEINTRESOURCE(1))) {
    HBITMAP canvas = CreateCompatibleBitmap(dc, 40, 40);
    HGDIOBJ old = SelectObject(dc, canvas);
    DrawIcon(dc, 0, 0, icon);
    DrawIcon(dc, -20, 30, icon);  // clipped at two edges
    SelectObject(dc, old);
    DeleteObject(canvas);
    if (!DestroyIcon(icon)) vk::fuzz::Fail(kTarget, "a loaded icon cannot be destroyed");
  }
  DeleteDC(dc);
  FreeLibrary(module);
  vk::fuzz::ExpectNothingLeft(kTarget, before);
  return 0;
}
