// images.cpp: checks the picture files a resource script names and turns
// them into resource data: a .bmp into a packed bitmap, an .ico into its
// images. Every size is checked against the file in 64-bit arithmetic before
// a byte is copied, so a truncated or hostile file is refused with a message.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "vkrc.h"

namespace vk::rc {
namespace {

// Reads the low byte first, so the bytes 34 12 give 0x1234. Neither this nor U32 checks bounds;
// callers compare the file size first.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  // Each byte is widened to unsigned before the shift, since a byte of 128 or more shifted by 24
  // would reach the sign bit of an int.
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // Overwrites four bytes in place, low byte first; the vector must already reach at + 4.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool Fail(std::string* error, const std::string& what, const std::string& message) {
  *error = what + ": " + message;
  return false;
}

// The facts of a BITMAPINFOHEADER that the checks need.
struct DibHeader {
  // Signed, so that a negative size in the file is seen as such and refused, not read as a huge
  // positive one.
  int32_t width = 0, height = 0;
  uint16_t planes = 0, bits = 0;
  uint32_t compression = 0, coloursUsed = 0;
  uint64_t colourTableBytes = 0;
  // Bytes from one pixel row to the next, padding included.
  uint64_t stride = 0;
};

// Reads and checks the 40-byte header at `at`; `rows` is the number of pixel
// rows the image has (an icon's header counts the mask rows too).
bool ReadDibHeader(const std::string& what, const std::vector<uint8_t>& b, size_t at, DibHeader* h,
                   std::string* error) {
  // Comes before any read, and covers every field taken below: the last one ends at at + 36.
  if (b.size() < at + 40) return Fail(error, what, "truncated bitmap header");
  uint32_t headerSize = U32(b, at);
  if (headerSize != 40)
    return Fail(error, what, "bitmap header of " + std::to_string(headerSize) + " bytes; only the 40-byte header is supported");
  h->width = static_cast<int32_t>(U32(b, at + 4));
  h->height = static_cast<int32_t>(U32(b, at + 8));
  h->planes = U16(b, at + 12);
  h->bits = U16(b, at + 14);
  h->compression = U32(b, at + 16);
  h->coloursUsed = U32(b, at + 32);
  // These bounds also keep the later products small: the widest row, 32767 pixels of 24 bits, has
  // a stride of 98304 bytes.
  if (h->width <= 0 || h->width > 32767) return Fail(error, what, "width " + std::to_string(h->width) + " is out of range 1..32767");
  if (h->height <= 0 || h->height > 32767)
    return Fail(error, what, "height " + std::to_string(h->height) + " is out of range 1..32767 (top-down bitmaps are not supported)");
  if (h->planes != 1) return Fail(error, what, std::to_string(h->planes) + " planes; expected 1");
  if (h->bits != 1 && h->bits != 4 && h->bits != 8 && h->bits != 24)
    return Fail(error, what, std::to_string(h->bits) + " bits per pixel; expected 1, 4, 8 or 24");
  if (h->compression != 0) return Fail(error, what, "compressed bitmap; only uncompressed bitmaps are supported");
  // 1, 4 and 8 bits allow 2, 16 and 256 colours. For 24 bits the maximum is 0, so a file that
  // claims a colour table there is refused.
  uint32_t maxColours = h->bits <= 8 ? (1u << h->bits) : 0;
  if (h->coloursUsed > maxColours)
    return Fail(error, what, std::to_string(h->coloursUsed) + " colours for " + std::to_string(h->bits) + " bits per pixel");
  // Entries take 4 bytes each, and a count of 0 means the full table: 8 bits with no count given
  // makes 256 * 4 = 1024 bytes.
  h->colourTableBytes = 4ull * (h->coloursUsed ? h->coloursUsed : maxColours);
  // Rounds a row up to whole 32-bit units. Ten pixels of 24 bits are 240 bits; (240 + 31) / 32 is
  // 8 units, so 32 bytes for 30 bytes of pixels.
  h->stride = ((static_cast<uint64_t>(h->width) * h->bits + 31) / 32) * 4;
  return true;
}

}  // namespace

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  // Only a plain file: a folder opens but cannot be read (the stream throws
  // on it), and a device such as /dev/zero would never end.
  std::error_code ec;
  // A path that doesn't exist passes this test on purpose and fails at the open below, which can
  // give the system's reason. The calls take ec so that they report errors without throwing.
  if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec))
    return Fail(error, path, "not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, path, std::string("cannot open: ") + std::strerror(errno));
  try {
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return Fail(error, path, "read error");
  }
  if (in.bad()) return Fail(error, path, "read error");
  return true;
}

// Drops the 14-byte file header and keeps the rest as one block. *dib is touched only after all
// checks pass, so a refused file leaves it unchanged. A 2 x 2 picture of 24 bits has a stride of 8
// and gives 40 + 16 = 56 bytes.
bool BitmapFromBmpFile(const std::string& what, const std::vector<uint8_t>& file, std::vector<uint8_t>* dib,
                       std::string* error) {
  if (file.size() < 14 || file[0] != 'B' || file[1] != 'M') return Fail(error, what, "not a .bmp file (no \"BM\" header)");
  // Held in 64 bits so that adding the pixel size below can't wrap around and slip under the file
  // size.
  uint64_t pixelsAt = U32(file, 10);
  DibHeader h;
  if (!ReadDibHeader(what, file, 14, &h, error)) return false;
  uint64_t tableAt = 14 + 40;
  if (tableAt + h.colourTableBytes > file.size()) return Fail(error, what, "colour table runs past the end of the file");
  if (pixelsAt < tableAt + h.colourTableBytes) return Fail(error, what, "pixel data overlaps the colour table");
  uint64_t pixelBytes = h.stride * static_cast<uint64_t>(h.height);
  if (pixelsAt + pixelBytes > file.size())
    return Fail(error, what, "pixel data runs past the end of the file (" + std::to_string(pixelsAt + pixelBytes) + " bytes needed, " +
                                 std::to_string(file.size()) + " present)");
  // Packed: header, colour table and pixels back to back, whatever gap the
  // file had before its pixels.
  dib->assign(file.begin() + 14, file.begin() + static_cast<ptrdiff_t>(tableAt + h.colourTableBytes));
  dib->insert(dib->end(), file.begin() + static_cast<ptrdiff_t>(pixelsAt),
              file.begin() + static_cast<ptrdiff_t>(pixelsAt + pixelBytes));
  // Offset 20 is the header's image size field, which was copied from the file unchecked, so the
  // computed size replaces it. The cast loses nothing: the largest picture is 98304 * 32767 bytes,
  // below 2^32.
  PutU32(*dib, 20, static_cast<uint32_t>(pixelBytes));
  return true;
}

// Walks the directory of 16-byte entries behind the 6-byte file header; each entry gives the size
// and offset of one image. One bad image refuses the file, and *images then still holds those
// before it, so use it only after true.
bool IconFromIcoFile(const std::string& what, const std::vector<uint8_t>& file, std::vector<IconImage>* images,
                     std::string* error) {
  if (file.size() < 6 || U16(file, 0) != 0 || U16(file, 2) != 1) return Fail(error, what, "not an .ico file");
  uint16_t count = U16(file, 4);
  if (count == 0) return Fail(error, what, "icon file has no images");
  if (6 + 16ull * count > file.size()) return Fail(error, what, "icon directory runs past the end of the file");
  images->clear();
  for (uint16_t i = 0; i < count; ++i) {
    size_t e = 6 + 16u * i;
    std::string image = what + " image " + std::to_string(i + 1);
    uint64_t bytes = U32(file, e + 8), at = U32(file, e + 12);
    if (at + bytes > file.size()) return Fail(error, image, "data runs past the end of the file");
    DibHeader h;
    // This checks the header against the end of the file, not of the entry. An entry that is too
    // short is caught below, where needed includes the 40 header bytes.
    if (!ReadDibHeader(image, file, at, &h, error)) return false;
    // A directory byte can't hold 256, so 0 stands for it.
    int entryWidth = file[e] ? file[e] : 256, entryHeight = file[e + 1] ? file[e + 1] : 256;
    // The header counts colour rows and mask rows together, so a 32 x 32 entry needs a header of
    // 32 x 64.
    if (h.width != entryWidth || h.height != 2 * entryHeight)
      return Fail(error, image, "header size " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                                    " does not match the directory's " + std::to_string(entryWidth) + " x " +
                                    std::to_string(entryHeight) + " (height doubled)");
    uint64_t rows = static_cast<uint64_t>(entryHeight);
    uint64_t maskStride = ((static_cast<uint64_t>(h.width) + 31) / 32) * 4;
    // Header, colour table, colour rows, then mask rows of 1 bit per pixel. At 32 x 32 with 4 bits
    // and a full table that is 40 + 64 + 16 * 32 + 4 * 32 = 744 bytes.
    uint64_t needed = 40 + h.colourTableBytes + h.stride * rows + maskStride * rows;
    if (needed > bytes)
      return Fail(error, image, "needs " + std::to_string(needed) + " bytes but the directory gives " + std::to_string(bytes));
    IconImage out;
    // Copies the raw directory bytes, so a size of 256 stays 0 here.
    out.width = file[e];
    out.height = file[e + 1];
    // 1 and 4 bits give 2 and 16. The 256 colours of 8 bits don't fit in a byte, so 8 and 24 bits
    // both give 0.
    out.colours = h.bits <= 4 ? static_cast<uint8_t>(1u << h.bits) : 0;
    out.planes = 1;
    out.bits = h.bits;
    // Takes needed bytes, not the entry's size, which drops any surplus at the end. The range lies
    // within the file because needed is at most bytes, and at + bytes was checked above.
    out.data.assign(file.begin() + static_cast<ptrdiff_t>(at), file.begin() + static_cast<ptrdiff_t>(at + needed));
    images->push_back(std::move(out));
  }
  return true;
}

}  // namespace vk::rc
