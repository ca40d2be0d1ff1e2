// image_io.cpp: the image writers (PNG through libpng, 24-bit BMP) and the
// PNG reader.
//
// A writer writes through a SafeFile (safe_file.h): into a temporary file
// beside the target, renamed into place only when every byte is out, so a
// failure leaves no partial file under the target's name. Errors name the
// file.
#include <png.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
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

// Compression of an indexed picture, chosen by measuring LED frames (the
// sign, a 300-column sign, the widest sign on the whole screen and a form
// with the About box, at scale 1 and 4) over zlib levels 1 to 9, memory
// levels 4 and 8, the default and filtered strategies, and no filter, Up, or
// libpng's choice of the two. No filter and memory level 4 were fastest
// everywhere (the smaller hash table matters most for small frames, where
// setting up the compressor is most of the cost). Level 1 is fastest and
// well below the size of the same frames as RGB; on scaled frames it is
// larger than RGB at libpng's defaults, and level 3, which costs about the
// same there, is not (levels 4 and up are a third of the size and three
// times slower). Pictures of more colours keep libpng's defaults.
void PngTune(png_structp png, bool indexed, int scale) {
  if (!indexed) return;
  png_set_compression_level(png, scale > 1 ? 3 : 1);
  png_set_compression_mem_level(png, 4);
  png_set_filter(png, 0, PNG_FILTER_NONE);
}

// How a picture is stored: with at most 256 colours, a palette in order of
// first appearance and one index a (unscaled) pixel; with more, no palette
// and the pixels as RGB.
struct PngPlan {
  std::vector<png_color> palette;
  std::vector<uint8_t> indices;
  int scale = 1;
};

// Fills plan->palette and plan->indices, or leaves both empty when the image
// has more than 256 colours. The lookup is an open-addressed table of twice
// the palette's size, where a colour is nearly always in its first slot.
// Eight pixels at a time are first compared with the last colour found, all
// at once: a screen is mostly long runs, which then cost a fraction of a
// lookup a pixel, while an LED picture, whose colour changes every few
// pixels, pays one well-predicted test in eight (a test a pixel was not:
// it halved the speed on LED pictures).
void IndexColours(const Image& image, PngPlan* plan) {
  constexpr size_t kSlots = 512;
  std::array<uint32_t, kSlots> keys{};  // colour + 1, 0 for an empty slot
  std::array<uint8_t, kSlots> values{};
  const size_t n = image.pixels.size();
  plan->indices.resize(n);
  plan->palette.clear();
  const uint32_t* in = image.pixels.data();
  uint8_t* out = plan->indices.data();
  uint32_t last = 0;
  uint8_t lastIndex = 0;
  for (size_t i = 0; i < n;) {
    if (i > 0 && i + 8 <= n) {  // once `last` holds a colour found
      uint32_t diff = 0;
      for (size_t j = 0; j < 8; ++j) diff |= in[i + j] ^ last;
      if ((diff & 0xFFFFFF) == 0) {
        std::memset(out + i, lastIndex, 8);
        i += 8;
        continue;
      }
    }
    for (const size_t end = std::min(n, i + 8); i < end; ++i) {
      const uint32_t c = in[i] & 0xFFFFFF;
      size_t slot = (c * 2654435761u) >> 23;
      if (keys[slot] != c + 1) [[unlikely]] {
        while (keys[slot] && keys[slot] != c + 1) slot = (slot + 1) % kSlots;
        if (!keys[slot]) {
          if (plan->palette.size() == 256) {
            plan->palette.clear();
            plan->indices.clear();
            return;
          }
          keys[slot] = c + 1;
          values[slot] = static_cast<uint8_t>(plan->palette.size());
          plan->palette.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
        }
      }
      out[i] = values[slot];
      last = c;
      lastIndex = values[slot];
    }
  }
}

// Source row y as one written row, each pixel repeated `scale` times.
void PngRow(const Image& image, const PngPlan& plan, int depth, int y, png_byte* out) {
  const int k = plan.scale;
  const size_t at = static_cast<size_t>(y) * image.width;
  if (plan.palette.empty()) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.pixels[at + x];
      for (int j = 0; j < k; ++j, out += 3) {
        out[0] = static_cast<png_byte>(p >> 16);
        out[1] = static_cast<png_byte>(p >> 8);
        out[2] = static_cast<png_byte>(p);
      }
    }
  } else if (depth == 8) {  // k bytes a pixel, as two 8-byte stores (the row has room past its end)
    for (int x = 0; x < image.width; ++x, out += k) {
      const uint64_t fill = plan.indices[at + x] * 0x0101010101010101ull;
      std::memcpy(out, &fill, 8);
      if (k > 8) std::memcpy(out + 8, &fill, 8);
    }
  } else if (k == 1) {  // two pixels a byte, the left one in the high half
    const uint8_t* in = &plan.indices[at];
    const int pairs = image.width / 2;
    int i = 0;
#ifdef __SSE2__
    // 32 pixels at a time: each 16-bit lane holds a pair (left pixel in the
    // low byte) and becomes left << 4 | right in its low byte; a pack keeps
    // those bytes. A third of a large frame's time went on this row as a
    // plain loop, which the compiler left byte by byte.
    const __m128i low = _mm_set1_epi16(0x00F0);
    for (; i + 16 <= pairs; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 16));
      const __m128i pa = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(a, 4), low), _mm_srli_epi16(a, 8));
      const __m128i pb = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(b, 4), low), _mm_srli_epi16(b, 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(pa, pb));
    }
#endif
    for (; i < pairs; ++i) {
      uint16_t pair;
      std::memcpy(&pair, in + 2 * i, 2);
      out[i] = static_cast<png_byte>((pair & 0x0F) << 4 | pair >> 8);
    }
    if (image.width % 2) out[pairs] = static_cast<png_byte>(in[image.width - 1] << 4);
  } else if (k % 2 == 0) {  // a pixel fills k / 2 whole bytes
    // One 8-byte store a pixel, of which k / 2 bytes count: memset, which
    // the compiler also makes of a byte loop, cost 30 instructions a call.
    for (int x = 0; x < image.width; ++x, out += k / 2) {
      const uint64_t fill = plan.indices[at + x] * 0x1111111111111111ull;
      std::memcpy(out, &fill, 8);
    }
  } else {
    bool high = true;
    for (int x = 0; x < image.width; ++x) {
      const png_byte v = plan.indices[at + x];
      for (int j = 0; j < k; ++j, high = !high) {
        if (high) {
          *out = static_cast<png_byte>(v << 4);
        } else {
          *out++ |= v;
        }
      }
    }
  }
}

// The libpng calls, kept apart from anything with a destructor because
// libpng reports errors with longjmp.
bool PngWriteRows(FILE* f, const Image* image, const PngPlan* plan, std::vector<png_byte>* row) {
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
  const int k = plan->scale;
  const bool indexed = !plan->palette.empty();
  const int depth = indexed && plan->palette.size() <= 16 ? 4 : 8;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image->width) * k, static_cast<png_uint_32>(image->height) * k, depth,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (indexed) {
    png_set_PLTE(png, info, plan->palette.data(), static_cast<int>(plan->palette.size()));
    // Every index is one of the palette's by construction; libpng's check of
    // each row for larger ones cost a third of a scaled frame.
    png_set_check_for_invalid_index(png, 0);
  }
  PngTune(png, indexed, k);
  png_write_info(png, info);
  for (int y = 0; y < image->height; ++y) {
    PngRow(*image, *plan, depth, y, row->data());
    for (int r = 0; r < k; ++r) png_write_row(png, row->data());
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

namespace internal {

bool EncodePng(const Image& image, int scale, FILE* f) {
  if (!ValidImage(image) || scale < 1 || scale > 16) return false;
  PngPlan plan;
  plan.scale = scale;
  IndexColours(image, &plan);
  // A written row, and room for PngRow's last 8-byte store.
  std::vector<png_byte> row(static_cast<size_t>(image.width) * 3 * static_cast<size_t>(scale) + 16);
  return PngWriteRows(f, &image, &plan, &row);
}

}  // namespace internal

bool WritePng(const Image& image, const std::string& path, std::string* error, int scale) {
  if (!ValidImage(image)) return SetError(error, path, "the image has no pixels or the wrong number of them");
  if (scale < 1 || scale > 16) return SetError(error, path, "the scale " + std::to_string(scale) + " is not 1 to 16");
  SafeFile tmp;
  if (!tmp.Open(path, error)) return false;
  std::FILE* f = tmp.stream();
  if (!f) return SetError(error, path, std::string("cannot write it: ") + std::strerror(errno));
  if (!internal::EncodePng(image, scale, f)) return SetError(error, path, "the PNG could not be written");
  return tmp.Commit(error);
}

std::string EncodePng(const Image& image) {
  char* data = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  if (!f) return {};
  const bool ok = internal::EncodePng(image, 1, f);
  const bool closed = std::fclose(f) == 0;  // sets data and size
  std::string bytes = ok && closed && data ? std::string(data, size) : std::string();
  std::free(data);
  return bytes;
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
