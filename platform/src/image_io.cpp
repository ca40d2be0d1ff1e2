// image_io.cpp: the image writers (PNG through libpng, 24-bit BMP) and the
// PNG reader.
//
// A writer writes through a SafeFile (safe_file.h): into a temporary file
// beside the target, renamed into place only when every byte is out, so a
// failure leaves no partial file under the target's name. Errors name the
// file.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "core.h"
#include "vantik/safe_file.h"

namespace vk::platform {

namespace {

bool SetError(std::string* error, const std::string& path, const std::string& why) {
  if (error) *error = path + ": " + why;
  return false;
}

bool ValidImage(const Image& image) {
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
}

// libpng's own handlers print; ours stay quiet and let the caller say what
// went wrong with which file.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// The libpng calls, kept apart from anything with a destructor because
// libpng reports errors with longjmp.
bool PngWriteRows(FILE* f, const Image* image, std::vector<png_byte>* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const uint32_t p = image->pixels[static_cast<size_t>(y) * image->width + x];
      (*row)[x * 3] = static_cast<png_byte>(p >> 16);
      (*row)[x * 3 + 1] = static_cast<png_byte>(p >> 8);
      (*row)[x * 3 + 2] = static_cast<png_byte>(p);
    }
    png_write_row(png, row->data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Reads the whole picture as 8-bit RGB into *all; *w and *h get its size.
bool PngReadRows(FILE* f, std::vector<png_byte>* all, std::vector<png_bytep>* rows, png_uint_32* w, png_uint_32* h) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, f);
  png_set_sig_bytes(png, 8);
  // Limits before any pixel memory is taken.
  png_set_user_limits(png, 16384, 16384);
  png_read_info(png, info);
  *w = png_get_image_width(png, info);
  *h = png_get_image_height(png, info);
  // Everything becomes 8-bit RGB.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(*w) * 3) png_error(png, "unexpected row layout");
  if (static_cast<uint64_t>(*w) * *h > static_cast<uint64_t>(internal::kMaxPixels)) png_error(png, "too large");
  all->resize(static_cast<size_t>(*w) * 3 * *h);
  rows->resize(*h);
  for (png_uint_32 y = 0; y < *h; ++y) (*rows)[y] = all->data() + static_cast<size_t>(y) * *w * 3;
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool WritePng(const Image& image, const std::string& path, std::string* error) {
  if (!ValidImage(image)) return SetError(error, path, "the image has no pixels or the wrong number of them");
  SafeFile tmp;
  if (!tmp.Open(path, error)) return false;
  std::FILE* f = tmp.stream();
  if (!f) return SetError(error, path, std::string("cannot write it: ") + std::strerror(errno));
  std::vector<png_byte> row(static_cast<size_t>(image.width) * 3);
  if (!PngWriteRows(f, &image, &row)) return SetError(error, path, "the PNG could not be written");
  return tmp.Commit(error);
}

bool ReadPng(const std::string& path, Image* image, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return SetError(error, path, std::string("cannot open it: ") + std::strerror(errno));
  png_byte sig[8];
  if (std::fread(sig, 1, 8, f) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
    std::fclose(f);
    return SetError(error, path, "it is not a PNG file");
  }
  std::vector<png_byte> all;
  std::vector<png_bytep> rows;
  png_uint_32 w = 0, h = 0;
  const bool ok = PngReadRows(f, &all, &rows, &w, &h);
  std::fclose(f);
  if (!ok) return SetError(error, path, "the PNG is damaged, truncated or too large");
  Image out;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.pixels.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < out.pixels.size(); ++i)
    out.pixels[i] = (static_cast<uint32_t>(all[i * 3]) << 16) | (static_cast<uint32_t>(all[i * 3 + 1]) << 8) | all[i * 3 + 2];
  *image = std::move(out);
  return true;
}

bool WriteBmp(const Image& image, const std::string& path, std::string* error) {
  if (!ValidImage(image)) return SetError(error, path, "the image has no pixels or the wrong number of them");
  const uint64_t stride = (static_cast<uint64_t>(image.width) * 3 + 3) & ~3ull;
  const uint64_t bits = stride * static_cast<uint64_t>(image.height);
  if (bits + 54 > 0xFFFFFFFFull) return SetError(error, path, "the image is too large for a BMP file");
  SafeFile tmp;
  if (!tmp.Open(path, error)) return false;
  std::FILE* f = tmp.stream();
  if (!f) return SetError(error, path, std::string("cannot write it: ") + std::strerror(errno));
  std::vector<uint8_t> header(54, 0);
  auto put16 = [&](size_t at, uint32_t v) {
    header[at] = static_cast<uint8_t>(v);
    header[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  header[0] = 'B';
  header[1] = 'M';
  put32(2, static_cast<uint32_t>(54 + bits));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(image.width));
  put32(22, static_cast<uint32_t>(image.height));  // bottom-up
  put16(26, 1);
  put16(28, 24);
  put32(34, static_cast<uint32_t>(bits));
  put32(38, 2835);  // 72 dpi
  put32(42, 2835);
  std::fwrite(header.data(), 1, header.size(), f);
  std::vector<uint8_t> row(stride, 0);
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
      row[x * 3] = static_cast<uint8_t>(p);
      row[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(p >> 16);
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return tmp.Commit(error);
}

}  // namespace vk::platform
