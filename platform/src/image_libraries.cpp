// image_libraries.cpp: libpng, opened when a PNG is first read instead of
// with the platform (vantik/lazy_library.h): --version, info and every
// write read none. Built into an archive whose names the platform keeps to
// itself, as the font libraries are (font_libraries.cpp).
//
// The PNG writer is our own over zlib's deflate, linked into the platform
// from zlib's archive; libpng reads. Without libpng no read struct is made,
// and the caller reports that the PNG could not be read.
#include <png.h>

#include <cstdlib>

#include "vantik/lazy_library.h"

#ifndef VANTIK_PNG_SONAME
#define VANTIK_PNG_SONAME "libpng16.so.16"
#endif

VK_LAZY_LIBRARY(Libpng, VANTIK_PNG_SONAME)

VK_FORWARD(Libpng, png_structp, png_create_read_struct,
           (png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn, png_error_ptr warn_fn),
           (user_png_ver, error_ptr, error_fn, warn_fn), nullptr)
VK_FORWARD(Libpng, png_infop, png_create_info_struct, (png_const_structrp png_ptr), (png_ptr), nullptr)
VK_FORWARD_VOID(Libpng, png_destroy_read_struct,
                (png_structpp png_ptr_ptr, png_infopp info_ptr_ptr, png_infopp end_info_ptr_ptr),
                (png_ptr_ptr, info_ptr_ptr, end_info_ptr_ptr))
VK_FORWARD(Libpng, jmp_buf*, png_set_longjmp_fn, (png_structrp png_ptr, png_longjmp_ptr longjmp_fn, size_t jmp_buf_size),
           (png_ptr, longjmp_fn, jmp_buf_size), nullptr)
VK_FORWARD_VOID(Libpng, png_init_io, (png_structrp png_ptr, png_FILE_p fp), (png_ptr, fp))
VK_FORWARD_VOID(Libpng, png_set_sig_bytes, (png_structrp png_ptr, int num_bytes), (png_ptr, num_bytes))
VK_FORWARD_VOID(Libpng, png_set_user_limits, (png_structrp png_ptr, png_uint_32 user_width_max, png_uint_32 user_height_max),
                (png_ptr, user_width_max, user_height_max))
VK_FORWARD_VOID(Libpng, png_read_info, (png_structrp png_ptr, png_inforp info_ptr), (png_ptr, info_ptr))
VK_FORWARD(Libpng, png_uint_32, png_get_image_width, (png_const_structrp png_ptr, png_const_inforp info_ptr),
           (png_ptr, info_ptr), 0)
VK_FORWARD(Libpng, png_uint_32, png_get_image_height, (png_const_structrp png_ptr, png_const_inforp info_ptr),
           (png_ptr, info_ptr), 0)
VK_FORWARD(Libpng, size_t, png_get_rowbytes, (png_const_structrp png_ptr, png_const_inforp info_ptr), (png_ptr, info_ptr),
           0)
VK_FORWARD_VOID(Libpng, png_set_expand, (png_structrp png_ptr), (png_ptr))
VK_FORWARD_VOID(Libpng, png_set_strip_16, (png_structrp png_ptr), (png_ptr))
VK_FORWARD_VOID(Libpng, png_set_strip_alpha, (png_structrp png_ptr), (png_ptr))
VK_FORWARD_VOID(Libpng, png_set_gray_to_rgb, (png_structrp png_ptr), (png_ptr))
VK_FORWARD(Libpng, int, png_set_interlace_handling, (png_structrp png_ptr), (png_ptr), 0)
VK_FORWARD_VOID(Libpng, png_read_update_info, (png_structrp png_ptr, png_inforp info_ptr), (png_ptr, info_ptr))
VK_FORWARD_VOID(Libpng, png_read_image, (png_structrp png_ptr, png_bytepp image), (png_ptr, image))
VK_FORWARD_VOID(Libpng, png_read_end, (png_structrp png_ptr, png_inforp info_ptr), (png_ptr, info_ptr))
VK_FORWARD(Libpng, int, png_sig_cmp, (png_const_bytep sig, size_t start, size_t num_to_check), (sig, start, num_to_check),
           1)

// These two never return; they are only reached with a read struct, which
// only the library makes.
extern "C" void png_error(png_const_structrp png_ptr, png_const_charp error_message) {
  static const auto real = vk::lazy::Real<void (*)(png_const_structrp, png_const_charp)>(Libpng(), "png_error");
  if (real) real(png_ptr, error_message);
  std::abort();
}
extern "C" void png_longjmp(png_const_structrp png_ptr, int val) {
  static const auto real = vk::lazy::Real<void (*)(png_const_structrp, int)>(Libpng(), "png_longjmp");
  if (real) real(png_ptr, val);
  std::abort();
}
