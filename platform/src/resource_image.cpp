// resource_image.cpp: a module's bitmap resource as an Image, read through
// the platform's own calls, so the pixels are those a window would get from
// a BitBlt of the loaded bitmap.
#include "vantik/platform.hpp"

namespace vk::platform {

Image ResourceBitmap(HINSTANCE module, int id) {
  Image image;
  HBITMAP bitmap = LoadBitmap(module, MAKEINTRESOURCE(id));
  if (!bitmap) return image;
  BITMAP bm{};
  GetObject(bitmap, sizeof bm, &bm);
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  image.width = bm.bmWidth;
  image.height = bm.bmHeight;
  image.pixels.reserve(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight));
  for (int y = 0; y < bm.bmHeight; ++y)
    for (int x = 0; x < bm.bmWidth; ++x) {
      const COLORREF c = GetPixel(dc, static_cast<int16_t>(x), static_cast<int16_t>(y));
      image.pixels.push_back(PixelFromColor(c));
    }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  return image;
}

}  // namespace vk::platform
