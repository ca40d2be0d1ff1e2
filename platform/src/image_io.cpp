// image_io.cpp: the image writers (PNG through libpng, 24-bit BMP) and the
// PNG reader.
//
// A writer writes through a SafeFile (safe_file.h): into a temporary file
// beside the target, renamed into place only when every byte is out, so a
// failure leaves no partial file under the target's name. Errors name the
// file.
#include <png.h>
#include <zlib.h>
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
#include <functional>
#include <memory>
#include <queue>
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

// How a picture is stored: with at most 256 colours, a palette (the last
// pixel's colour first, mostly a capture's background, then the others in
// order of first appearance) and one index a (unscaled) pixel; with more,
// no palette and the pixels as RGB.
struct PngPlan {
  std::vector<std::array<uint8_t, 3>> palette;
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
  const auto colour = [](uint32_t c) -> std::array<uint8_t, 3> {
    return {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
  };
  const uint32_t background = in[n - 1] & 0xFFFFFF;
  keys[(background * 2654435761u) >> 23] = background + 1;  // index 0
  plan->palette.push_back(colour(background));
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
          plan->palette.push_back(colour(c));
        }
      }
      out[i] = values[slot];
      last = c;
      lastIndex = values[slot];
    }
  }
}

// For the smallest file: whether each row is all index 0, the colour of
// the last pixel (IndexColours). Such a row, unfiltered, is all zero bytes,
// and a band of them one run: a capture's plain background (the screen's
// desktop, a form's face) made the screen's frames a third smaller than as
// rows of Up, and a long band goes as one block made by hand (ZeroRunBlock),
// which zlib does not read. A row stops at its first other index, tested 8
// at a time.
std::vector<uint8_t> PlainRows(const Image& image, const PngPlan& plan) {
  const size_t w = static_cast<size_t>(image.width);
  std::vector<uint8_t> plain(static_cast<size_t>(image.height), 0);
  for (size_t y = 0; y < plain.size(); ++y) {
    const uint8_t* p = &plan.indices[y * w];
    size_t x = 0;
    uint64_t any = 0;
    for (; x + 8 <= w && !any; x += 8) std::memcpy(&any, p + x, 8);
    for (; x < w && !any; ++x) any = p[x];
    plain[y] = any == 0;
  }
  return plain;
}

// The bits an index takes: the fewest of 1, 2, 4 and 8 that hold the
// palette, as a PNG decoder takes any of them.
int IndexDepth(size_t colours) { return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8; }

// Packs n indices (each below 1 << depth) into whole bytes, the leftmost
// pixel in the high bits of its byte, as a PNG row holds them. Each byte is
// made from a fixed number of indices in one expression, which the compiler
// turns into a loop over many bytes at a time.
void PackIndices(const uint8_t* in, size_t n, int depth, uint8_t* out) {
  const size_t per = 8 / static_cast<size_t>(depth), whole = n / per;
  switch (depth) {
    case 8:
      std::memcpy(out, in, n);
      return;
    case 4:
      for (size_t i = 0; i < whole; ++i) out[i] = static_cast<uint8_t>(in[2 * i] << 4 | in[2 * i + 1]);
      break;
    case 2:
      for (size_t i = 0; i < whole; ++i)
        out[i] = static_cast<uint8_t>(in[4 * i] << 6 | in[4 * i + 1] << 4 | in[4 * i + 2] << 2 | in[4 * i + 3]);
      break;
    default:
      for (size_t i = 0; i < whole; ++i) {
        const uint8_t* p = in + 8 * i;
        out[i] = static_cast<uint8_t>(p[0] << 7 | p[1] << 6 | p[2] << 5 | p[3] << 4 | p[4] << 3 | p[5] << 2 | p[6] << 1 | p[7]);
      }
      break;
  }
  if (const size_t rest = n - whole * per) {
    unsigned byte = 0;
    for (size_t j = 0; j < rest; ++j) byte |= static_cast<unsigned>(in[whole * per + j]) << (8 - depth * (j + 1));
    out[whole] = static_cast<uint8_t>(byte);
  }
}

// Source row y as one written row (after its filter byte), each pixel
// repeated `scale` times: indices packed at `depth` bits, or RGB. `wide`
// has room for the row's indices at scale and 8 bytes more.
void PngRow(const Image& image, const PngPlan& plan, int depth, int y, uint8_t* out, std::vector<uint8_t>* wide) {
  const int k = plan.scale;
  const size_t at = static_cast<size_t>(y) * image.width, w = static_cast<size_t>(image.width);
  if (plan.palette.empty()) {
    for (size_t x = 0; x < w; ++x) {
      const uint32_t p = image.pixels[at + x];
      for (int j = 0; j < k; ++j, out += 3) {
        out[0] = static_cast<uint8_t>(p >> 16);
        out[1] = static_cast<uint8_t>(p >> 8);
        out[2] = static_cast<uint8_t>(p);
      }
    }
    return;
  }
  const uint8_t* in = &plan.indices[at];
  if (k > 1) {  // each index k times, as 8-byte stores (the row has room past its end)
    uint8_t* to = wide->data();
    for (size_t x = 0; x < w; ++x, to += k) {
      const uint64_t fill = in[x] * 0x0101010101010101ull;
      std::memcpy(to, &fill, 8);
      if (k > 8) std::memcpy(to + 8, &fill, 8);
    }
    in = wide->data();
  }
  PackIndices(in, w * static_cast<size_t>(k), depth, out);
}

// The filter of a row of RGB pixels (3 bytes each) as PNG decoders undo
// it: the one of None, Sub, Up and Paeth whose bytes, read as signed, sum
// to the least, as libpng chooses. `prev` is the row above (zeros for the
// first); `out` gets the filter byte and the filtered row.
void FilterRgbRow(const uint8_t* row, const uint8_t* prev, size_t n, uint8_t* out, std::vector<uint8_t>* trial) {
  const auto cost = [](const uint8_t* p, size_t len) {
    uint64_t sum = 0;
    for (size_t i = 0; i < len; ++i) sum += p[i] < 128 ? p[i] : 256 - p[i];
    return sum;
  };
  const auto paeth = [](int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  trial->resize(n);
  uint8_t* t = trial->data();
  out[0] = 0;
  std::memcpy(out + 1, row, n);
  uint64_t best = cost(row, n);
  for (uint8_t type : {1, 2, 4}) {
    for (size_t i = 0; i < n; ++i) {
      const int a = i >= 3 ? row[i - 3] : 0, b = prev[i], c = i >= 3 ? prev[i - 3] : 0;
      t[i] = static_cast<uint8_t>(row[i] - (type == 1 ? a : type == 2 ? b : paeth(a, b, c)));
    }
    if (const uint64_t c = cost(t, n); c < best) {
      best = c;
      out[0] = type;
      std::memcpy(out + 1, t, n);
    }
  }
}

// zlib's level 9 follows a chain of up to 4,096 earlier places for the
// longest match of each byte.
constexpr int kFullSearch = 4096;

// How many earlier places the smallest file's compressor tries for each
// byte (zlib's max_chain). At scale 1 the whole search: on LED frames
// (a mostly dark 300-column sign, a form, the screen) shorter chains made
// files 5 to 21 % larger, and saved little time where the sign is mostly
// dark. A picture scaled k times gives zlib each row k times and each pixel
// k times, so a search of 4,096 / (k * k) places covers as many of the
// picture's own pixels; below 16 KB of rows (the scaled snapshots and series
// of a small sign) the whole search costs little either way. A sign at
// scale 4 (840 x 224) took a quarter of the instructions for 6 % more bytes,
// the screen at scale 4 (8768 x 1920) 17 % fewer for 0.3 % more.
int SearchDepth(int scale, uint64_t raw) {
  if (scale == 1 || raw <= 16 * 1024) return kFullSearch;
  return std::max(kFullSearch / (scale * scale), 16);
}

// Whether the smallest file's rows go through zlib's greedy search (the
// longest copy at each place, as at levels 1 to 3, but with level 9's whole
// search and every place entered in the hash chains, as deflateTune sets
// it) rather than level 9's lazy one (which, for each copy found, searches
// the next place too for a longer one), given the bytes zlib reads (the
// rows but the bands made by hand) and the picture's pixels. Level 9 costs
// for every byte zlib reads, the live stream's frame mostly for every
// pixel indexed: level 9's frame is about 1 + 4 b times the live one's
// for b bytes read a pixel, greedy's 1 + 2.6 b. So greedy for indexed
// pictures at scale 1 where zlib reads more than 16 KB, and more than a
// byte for every 5 pixels (level 9 past 1.8 times). Measured on LED
// frames: the 300-column sign (2100 x 56, 2 bits, b = 0.25) took 158 µs a
// frame of zlib alone instead of 232 (its file's frame 1.6 to 1.8 times
// the live stream's instead of 2.15) for 0.3 % more bytes; a form (4 bits,
// b = 0.5) 1 % more, a 333-column sign none. Level 9 stays for the widest
// sign on the whole screen (b = 0.10, most of it plain bands: its frame
// 1.5 times the live one's, and 1 % larger greedy) and below 16 KB (a small
// sign, b = 0.26: 1.5 times, and a series of one 1 % larger greedy; the
// search costs it little). Scaled pictures keep level 9 (with a shorter
// search past 16 KB of rows, SearchDepth), and so do RGB rows, filtered as
// libpng does.
bool Greedy(bool indexed, int scale, uint64_t readBytes, uint64_t pixels) {
  return indexed && scale == 1 && readBytes > 16 * 1024 && readBytes * 5 > pixels;
}

// Adler-32 after `n` more zero bytes: the sum of the bytes stays, the sum
// of sums grows by that sum `n` times.
uLong AdlerOfZeros(uLong adler, uint64_t n) {
  const uint64_t a = adler & 0xFFFF, b = (adler >> 16) + (n % 65521) * a;
  return static_cast<uLong>((b % 65521) << 16 | a);
}

// Deflate's copy lengths (codes 257 to 285) and distances (codes 0 to 29):
// the first of each code's range and its extra bits.
constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistanceBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,
                                               193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};

int LengthIndex(int length) {  // 0 to 28: code 257 + index
  if (length == 258) return 28;
  int i = 27;
  while (kLengthBase[static_cast<size_t>(i)] > length) --i;
  return i;
}
int DistanceCode(int distance) {
  const unsigned d = static_cast<unsigned>(distance - 1);
  if (d < 4) return static_cast<int>(d);
  const int b = 31 - __builtin_clz(d);
  return 2 * b + static_cast<int>((d >> (b - 1)) & 1);
}
int DistanceExtra(int code) { return code < 4 ? 0 : code / 2 - 1; }

// A Huffman code of `n` bits turned to be put least significant bit first
// (deflate sends a code from its first bit).
uint32_t Reversed(uint32_t code, int n) {
  uint32_t reversed = 0;
  for (int i = 0; i < n; ++i) reversed |= ((code >> i) & 1u) << (n - 1 - i);
  return reversed;
}

// Deflate's bits, least significant first, as zlib's deflatePrime takes
// them (at most 16 a call) into the stream it is writing; `drain` empties
// zlib's output buffer before it can fill.
class PrimedBits {
 public:
  PrimedBits(z_stream* z, const std::function<bool()>& drain) : z_(z), drain_(drain) {}
  // `n` bits of `value` (n <= 16).
  bool Put(uint32_t value, int n) {
    if (n == 0) return true;
    if (deflatePrime(z_, n, static_cast<int>(value & ((1u << n) - 1))) != Z_OK) return false;
    if ((since_ += n) >= 256) {
      since_ = 0;
      return drain_();
    }
    return true;
  }
  // A Huffman code of `n` bits, sent from its first bit.
  bool Code(uint32_t code, int n) { return Put(Reversed(code, n), n); }

 private:
  z_stream* z_;
  const std::function<bool()>& drain_;
  int since_ = 0;
};

// A deflate block (not the last) of `length` zero bytes, made by hand: a
// literal zero, then copies of 258 bytes one byte back, then what is left
// (a shorter copy, or one or two literals). Its Huffman codes are chosen
// for it: 1 bit for a copy of 258, 1 for the distance, so 258 bytes cost
// 2 bits, as zlib's run-length strategy makes them, without zlib reading a
// byte of the run.
bool ZeroRunBlock(PrimedBits* out, uint64_t length) {
  const uint64_t copies = (length - 1) / 258;
  const int rest = static_cast<int>((length - 1) % 258);
  const int restCode = rest >= 3 ? LengthIndex(rest) : -1;  // the length code of a last, shorter copy
  // Code lengths: 285 (258) 1 bit, the literal 0 2 bits, the end of the
  // block 2 bits, or 3 with the shorter copy's code at 3 bits too.
  // Canonical codes: 285 '0', 0 '10', then 256 '11' or 256 '110' and the
  // shorter copy '111'.
  const int endBits = restCode < 0 ? 2 : 3;
  bool ok = out->Put(0, 1) && out->Put(2, 2);  // not the last block; dynamic codes
  ok = ok && out->Put(286 - 257, 5) && out->Put(0, 5) && out->Put(18 - 4, 4);
  // The code lengths' own code: 0, 1, 2, 3, 4, 16, 17 and 18, 3 bits each,
  // given in deflate's order (16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12,
  // 3, 13, 2, 14, 1).
  static constexpr std::array<int, 18> kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
  for (const int symbol : kOrder) {
    const bool used = symbol <= 4 || symbol >= 16;
    ok = ok && out->Put(used ? 3 : 0, 3);
  }
  // Canonical 3-bit codes in the symbols' order.
  const auto lengthCode = [&](int symbol) {
    static constexpr std::array<int, 19> kCode = {0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 6, 7};
    return out->Code(static_cast<uint32_t>(kCode[static_cast<size_t>(symbol)]), 3);
  };
  const auto zeros = [&](int n) {  // n code lengths of 0
    bool fine = true;
    while (fine && n >= 11) {
      const int run = std::min(n, 138);
      fine = lengthCode(18) && out->Put(static_cast<uint32_t>(run - 11), 7);
      n -= run;
    }
    if (fine && n >= 3) {
      fine = lengthCode(17) && out->Put(static_cast<uint32_t>(n - 3), 3);
      n = 0;
    }
    while (fine && n-- > 0) fine = lengthCode(0);
    return fine;
  };
  // Literal/length code lengths 0 to 285, then the one distance code's.
  ok = ok && lengthCode(2) && zeros(255) && lengthCode(endBits);
  if (restCode < 0) {
    ok = ok && zeros(28);
  } else {
    ok = ok && zeros(restCode) && lengthCode(3) && zeros(27 - restCode);
  }
  ok = ok && lengthCode(1) && lengthCode(1);
  // The run.
  ok = ok && out->Code(2, 2);  // the literal 0
  for (uint64_t i = 0; ok && i < copies; i += 8) ok = out->Put(0, static_cast<int>(2 * std::min<uint64_t>(8, copies - i)));  // 258, one back
  if (restCode >= 0) {
    ok = ok && out->Code(7, 3) &&
         out->Put(static_cast<uint32_t>(rest - kLengthBase[static_cast<size_t>(restCode)]), kLengthExtra[static_cast<size_t>(restCode)]) &&
         out->Put(0, 1);
  } else {
    for (int i = 0; ok && i < rest; ++i) ok = out->Code(2, 2);
  }
  return ok && (restCode < 0 ? out->Code(3, 2) : out->Code(6, 3));  // the end of the block
}

// ---- A scaled picture's own deflate -------------------------------------
//
// A picture scaled k times is each source row once as written (the first
// copy) and k - 1 times as a row of Up, all zeros, and plain rows as zeros
// too: three quarters of the bytes at scale 4 are known runs, which zlib
// read, hashed and summed byte by byte (the screen's frame at scale 4 took
// 4.7 times the instructions of the frame at scale 1, the sign's 5.6
// times). Here only the first copies' places are searched for earlier
// copies, as zlib's level 9 searches (lazily, SearchDepth places), a copy
// found may run on into the rows of Up after it, and the rest of those
// rows is a literal for the filter byte and a run of zeros, copies of 258
// bytes one byte back; each block of 16,384 symbols gets Huffman codes made
// for it. Used for scaled indexed pictures of more than 16 KB of rows,
// whose row and its repeats fit the buffer. Callgrind, a frame at scale
// 4: the screen 80.4 million instructions through zlib, 35.3 million here
// (the frame at scale 1 17.0 million), 1 % smaller; the sign 3.08 and 2.14
// million (at scale 1 0.55 million), 6 % larger, 4 % at scale 3; the
// 300-column sign 4 % smaller.

// Bits into a byte vector, least significant first.
class BitSink {
 public:
  explicit BitSink(std::vector<uint8_t>* out) : out_(out) {}
  void Put(uint32_t value, int n) {
    bits_ |= static_cast<uint64_t>(value) << count_;
    count_ += n;
    while (count_ >= 8) {
      out_->push_back(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  void Finish() {
    if (count_ > 0) out_->push_back(static_cast<uint8_t>(bits_));
    bits_ = 0;
    count_ = 0;
  }

 private:
  std::vector<uint8_t>* out_;
  uint64_t bits_ = 0;
  int count_ = 0;
};

// Huffman code lengths of at most `limit` bits for `freq` (0 for a symbol
// not used). With one symbol used it gets 1 bit. Past the limit the
// frequencies are halved (kept above 0) and the code made again.
std::vector<uint8_t> CodeLengths(std::vector<uint64_t> freq, int limit) {
  const size_t n = freq.size();
  std::vector<uint8_t> lengths(n, 0);
  std::vector<int> used;
  for (size_t i = 0; i < n; ++i)
    if (freq[i]) used.push_back(static_cast<int>(i));
  if (used.size() == 1) lengths[static_cast<size_t>(used[0])] = 1;
  if (used.size() <= 1) return lengths;
  for (;;) {
    using Entry = std::pair<uint64_t, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    std::vector<int> parent(used.size() * 2, -1);
    for (size_t i = 0; i < used.size(); ++i) queue.push({freq[static_cast<size_t>(used[i])], static_cast<int>(i)});
    int next = static_cast<int>(used.size());
    while (queue.size() > 1) {
      const Entry a = queue.top();
      queue.pop();
      const Entry b = queue.top();
      queue.pop();
      parent[static_cast<size_t>(a.second)] = parent[static_cast<size_t>(b.second)] = next;
      queue.push({a.first + b.first, next++});
    }
    std::vector<int> depth(static_cast<size_t>(next), 0);
    int deepest = 0;
    for (int node = next - 2; node >= 0; --node) {
      depth[static_cast<size_t>(node)] = depth[static_cast<size_t>(parent[static_cast<size_t>(node)])] + 1;
      if (node < static_cast<int>(used.size())) deepest = std::max(deepest, depth[static_cast<size_t>(node)]);
    }
    if (deepest <= limit) {
      for (size_t i = 0; i < used.size(); ++i) lengths[static_cast<size_t>(used[i])] = static_cast<uint8_t>(depth[i]);
      return lengths;
    }
    for (const int s : used) freq[static_cast<size_t>(s)] = (freq[static_cast<size_t>(s)] + 1) / 2;
  }
}

// The canonical codes of `lengths`, bit-reversed to be put least
// significant bit first.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::array<int, 16> count{}, next{};
  for (const uint8_t l : lengths) ++count[l];
  count[0] = 0;
  for (int bits = 1, code = 0; bits < 16; ++bits) {
    code = (code + count[static_cast<size_t>(bits - 1)]) << 1;
    next[static_cast<size_t>(bits)] = code;
  }
  std::vector<uint16_t> codes(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); ++s) {
    const int l = lengths[s];
    if (!l) continue;
    codes[s] = static_cast<uint16_t>(Reversed(static_cast<uint32_t>(next[static_cast<size_t>(l)]++), l));
  }
  return codes;
}

// A literal (length 0, the byte in `value`) or a copy of `length` bytes
// `value` back.
struct Token {
  uint16_t length;
  uint16_t value;
};

// Writes `tokens` as one block with codes made for them.
void WriteBlock(BitSink* bits, const std::vector<Token>& tokens, bool last) {
  std::vector<uint64_t> litFreq(286, 0), distFreq(30, 0);
  for (const Token& t : tokens) {
    if (t.length == 0) {
      ++litFreq[t.value];
    } else {
      ++litFreq[static_cast<size_t>(257 + LengthIndex(t.length))];
      ++distFreq[static_cast<size_t>(DistanceCode(t.value))];
    }
  }
  litFreq[256] = 1;
  std::vector<uint8_t> litLen = CodeLengths(litFreq, 15), distLen = CodeLengths(distFreq, 15);
  if (std::all_of(distLen.begin(), distLen.end(), [](uint8_t l) { return l == 0; })) distLen[0] = 1;
  size_t nLit = 286, nDist = 30;
  while (nLit > 257 && litLen[nLit - 1] == 0) --nLit;
  while (nDist > 1 && distLen[nDist - 1] == 0) --nDist;
  // The code lengths in a row, as the code-length alphabet's symbols: 0 to
  // 15 a length, 16 the last one 3 to 6 times more, 17 and 18 runs of
  // zeros (3 to 10, 11 to 138); with their extra bits.
  std::vector<uint8_t> all(litLen.begin(), litLen.begin() + static_cast<std::ptrdiff_t>(nLit));
  all.insert(all.end(), distLen.begin(), distLen.begin() + static_cast<std::ptrdiff_t>(nDist));
  std::vector<std::pair<uint8_t, uint8_t>> rle;  // symbol, extra
  for (size_t i = 0; i < all.size();) {
    const uint8_t v = all[i];
    size_t run = 1;
    while (i + run < all.size() && all[i + run] == v) ++run;
    i += run;
    if (v == 0) {
      while (run >= 11) {
        const size_t r = std::min<size_t>(run, 138);
        rle.push_back({18, static_cast<uint8_t>(r - 11)});
        run -= r;
      }
      if (run >= 3) {
        rle.push_back({17, static_cast<uint8_t>(run - 3)});
        run = 0;
      }
    } else {
      rle.push_back({v, 0});
      --run;
      while (run >= 3) {
        const size_t r = std::min<size_t>(run, 6);
        rle.push_back({16, static_cast<uint8_t>(r - 3)});
        run -= r;
      }
    }
    for (; run > 0; --run) rle.push_back({v, 0});
  }
  std::vector<uint64_t> clFreq(19, 0);
  for (const auto& [symbol, extra] : rle) ++clFreq[symbol];
  if (std::count_if(clFreq.begin(), clFreq.end(), [](uint64_t f) { return f > 0; }) == 1)
    ++clFreq[clFreq[0] ? 1 : 0];  // a code of one symbol would be incomplete
  const std::vector<uint8_t> clLen = CodeLengths(clFreq, 7);
  const std::vector<uint16_t> clCode = CanonicalCodes(clLen);
  static constexpr std::array<int, 19> kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  size_t nCl = 19;
  while (nCl > 4 && clLen[static_cast<size_t>(kOrder[nCl - 1])] == 0) --nCl;
  bits->Put(last ? 1 : 0, 1);
  bits->Put(2, 2);
  bits->Put(static_cast<uint32_t>(nLit - 257), 5);
  bits->Put(static_cast<uint32_t>(nDist - 1), 5);
  bits->Put(static_cast<uint32_t>(nCl - 4), 4);
  for (size_t i = 0; i < nCl; ++i) bits->Put(clLen[static_cast<size_t>(kOrder[i])], 3);
  for (const auto& [symbol, extra] : rle) {
    bits->Put(clCode[symbol], clLen[symbol]);
    if (symbol == 16) bits->Put(extra, 2);
    if (symbol == 17) bits->Put(extra, 3);
    if (symbol == 18) bits->Put(extra, 7);
  }
  const std::vector<uint16_t> litCode = CanonicalCodes(litLen), distCode = CanonicalCodes(distLen);
  for (const Token& t : tokens) {
    if (t.length == 0) {
      bits->Put(litCode[t.value], litLen[t.value]);
      continue;
    }
    const int li = LengthIndex(t.length), dc = DistanceCode(t.value);
    bits->Put(litCode[static_cast<size_t>(257 + li)], litLen[static_cast<size_t>(257 + li)]);
    bits->Put(static_cast<uint32_t>(t.length - kLengthBase[static_cast<size_t>(li)]), kLengthExtra[static_cast<size_t>(li)]);
    bits->Put(distCode[static_cast<size_t>(dc)], distLen[static_cast<size_t>(dc)]);
    bits->Put(static_cast<uint32_t>(t.value - kDistanceBase[static_cast<size_t>(dc)]), DistanceExtra(dc));
  }
  bits->Put(litCode[256], litLen[256]);
}

// The LZ77 half: the stream's last 32 KB and more in a buffer, the first
// copies' places in hash chains (3 bytes), and the tokens of the block
// being made.
class ScaledDeflate {
 public:
  static constexpr size_t kRoom = 1 << 17;  // the most bytes given at once

  // Only the heads are cleared: a place's link is written as it goes into
  // its chain, and the buffer is read only where written.
  ScaledDeflate(std::vector<uint8_t>* out, int chain)
      : bits_(out),
        chain_(chain),
        buffer_(new uint8_t[kKeep + kRoom]),
        head_(new uint32_t[kHeads]()),
        prev_(new uint32_t[kWindow]) {}
  // `n` bytes of which the first `m` are searched for earlier copies of
  // themselves (a first copy, then its rows of Up): a copy found there may
  // go on past them, as an earlier row's copies follow it alike.
  void Searched(const uint8_t* data, size_t n, size_t m) {
    const uint64_t start = Append(data, n);
    const uint8_t* row = &buffer_[static_cast<size_t>(start - base_)];
    const auto insert = [&](size_t from, size_t to) {
      for (size_t q = from; q < std::min(to, m); ++q)
        if (q + 3 <= n) Insert(start + q);
    };
    size_t x = 0;
    bool pending = false;
    int pendingLength = 0, pendingDistance = 0;
    while (x < m) {
      int length = 0, distance = 0;
      if (x + 3 <= n) {
        Find(start + x, n - x, pending && pendingLength >= 32 ? chain_ / 4 : chain_, &length, &distance);
        Insert(start + x);
      }
      if (pending) {
        if (pendingLength >= 3 && pendingLength >= length) {
          Copy(pendingLength, pendingDistance);
          const size_t end = x - 1 + static_cast<size_t>(pendingLength);
          insert(x + 1, end);
          x = end;
          pending = false;
          continue;
        }
        Literal(row[x - 1]);
      }
      if (length == 258) {
        Copy(length, distance);
        insert(x + 1, x + 258);
        x += 258;
        pending = false;
        continue;
      }
      pending = true;
      pendingLength = length;
      pendingDistance = distance;
      ++x;
    }
    if (pending && pendingLength >= 3) {  // a copy from the last place searched
      Copy(pendingLength, pendingDistance);
      x += static_cast<size_t>(pendingLength) - 1;
    } else if (pending) {
      Literal(row[x - 1]);
    }
    // The rest: each other byte a literal and the zeros as runs.
    while (x < n) {
      if (row[x] != 0) {
        Literal(row[x++]);
        continue;
      }
      const bool afterZero = AfterZero(start + x);
      size_t run = 0;
      while (x + run < n && row[x + run] == 0) ++run;
      x += run;
      if (!afterZero) {
        Literal(0);
        --run;
      }
      ZeroTokens(run);
    }
  }
  void UpRow(const uint8_t* row, size_t n) {
    Append(row, n + 1);
    Literal(row[0]);
    Literal(0);
    ZeroTokens(n - 1);
  }
  // `n` zero bytes.
  void Zeros(uint64_t n) {
    const bool afterZero = AfterZero(pos_);
    Append(nullptr, n);
    if (n == 0) return;
    if (!afterZero) {
      Literal(0);
      --n;
    }
    ZeroTokens(n);
  }
  void Finish() {
    WriteBlock(&bits_, tokens_, true);
    tokens_.clear();
    bits_.Finish();
  }

 private:
  static constexpr size_t kWindow = 32768, kKeep = 32768 + 512, kHashBits = 14, kHeads = 1 << kHashBits;

  static size_t Hash(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) * 2654435761u) >> (32 - kHashBits);
  }

  // Appends bytes (zeros for nullptr) to the buffer; the stream position of
  // the first. A run longer than the buffer leaves only its last bytes.
  uint64_t Append(const uint8_t* data, uint64_t n) {
    const uint64_t start = pos_;
    if (!data && n > kRoom) {
      pos_ += n;
      base_ = pos_ - kKeep;
      std::memset(buffer_.get(), 0, kKeep);
      return start;
    }
    if (pos_ - base_ + n > kKeep + kRoom) {  // keep the window's worth
      const size_t keep = static_cast<size_t>(std::min<uint64_t>(pos_ - base_, kKeep));
      std::memmove(buffer_.get(), buffer_.get() + (pos_ - base_ - keep), keep);
      base_ = pos_ - keep;
    }
    uint8_t* to = &buffer_[static_cast<size_t>(pos_ - base_)];
    if (data) {
      std::memcpy(to, data, static_cast<size_t>(n));
    } else {
      std::memset(to, 0, static_cast<size_t>(n));
    }
    pos_ += n;
    return start;
  }
  // Whether the byte before stream position p (at most pos_, and past
  // base_ if not the first) is a zero: a run of zeros from p may then go as
  // copies one back from its first byte.
  bool AfterZero(uint64_t p) const { return p > 0 && buffer_[static_cast<size_t>(p - 1 - base_)] == 0; }
  void Insert(uint64_t p) {
    const size_t h = Hash(&buffer_[static_cast<size_t>(p - base_)]);
    prev_[p & (kWindow - 1)] = head_[h];
    head_[h] = static_cast<uint32_t>(p + 1);
  }
  // The longest earlier copy of the bytes at p (at most `room` and 258),
  // trying up to `chain` earlier places of the same hash.
  void Find(uint64_t p, size_t room, int chain, int* length, int* distance) const {
    const size_t limit = std::min<size_t>(room, 258);
    const uint8_t* here = &buffer_[static_cast<size_t>(p - base_)];
    int best = 2;
    for (uint64_t candidate = head_[Hash(here)]; candidate && chain-- > 0; candidate = prev_[(candidate - 1) & (kWindow - 1)]) {
      const uint64_t c = candidate - 1;
      if (c < base_ || p - c > kWindow - 262) break;
      const uint8_t* there = &buffer_[static_cast<size_t>(c - base_)];
      if (there[best] != here[best] || there[0] != here[0]) continue;
      size_t l = 0;
      while (l + 8 <= limit) {
        uint64_t a, b;
        std::memcpy(&a, here + l, 8);
        std::memcpy(&b, there + l, 8);
        if (a != b) {
          l += static_cast<size_t>(__builtin_ctzll(a ^ b) / 8);
          break;
        }
        l += 8;
      }
      if (l + 8 > limit) {
        l = std::min(l, limit);
        while (l < limit && here[l] == there[l]) ++l;
      }
      if (static_cast<int>(l) > best) {
        best = static_cast<int>(l);
        *length = best;
        *distance = static_cast<int>(p - c);
        if (l >= limit) break;
      }
    }
    if (*length == 3 && *distance > 4096) *length = 0;  // costs more than three literals
  }
  void Literal(uint8_t b) { Add({0, b}); }
  void Copy(int length, int distance) { Add({static_cast<uint16_t>(length), static_cast<uint16_t>(distance)}); }
  // n zeros after a zero: copies one back.
  void ZeroTokens(uint64_t n) {
    for (; n >= 258; n -= 258) Copy(258, 1);
    if (n >= 3) {
      Copy(static_cast<int>(n), 1);
    } else {
      for (; n > 0; --n) Literal(0);
    }
  }
  void Add(Token t) {
    tokens_.push_back(t);
    if (tokens_.size() >= kBlockTokens) {
      WriteBlock(&bits_, tokens_, false);
      tokens_.clear();
    }
  }

  static constexpr size_t kBlockTokens = 16384;
  BitSink bits_;
  int chain_;
  std::unique_ptr<uint8_t[]> buffer_;
  std::unique_ptr<uint32_t[]> head_, prev_;  // a place + 1, 0 for none
  std::vector<Token> tokens_;
  uint64_t pos_ = 0, base_ = 0;  // past the first byte, pos_ is past base_
};

// The PNG file: signature, IHDR, PLTE for an indexed picture, IDAT, IEND.
// zlib compresses the rows, each as written once (a row scaled k times is
// given k times). For the smallest file (a snapshot, a series: small
// pictures made once) indexed rows go unfiltered at zlib's best level (or
// its greedy search with the whole of level 9's depth, Greedy) and RGB rows
// through the filter that suits each. Measured on LED frames
// (a sign, a 300-column sign, the widest on the whole screen, a small sign
// with Flash at scale 3, a screen at scale 4) against optipng -o2, which
// tries filters, levels and strategies: indexed rows at the fewest bits,
// unfiltered but for rows equal to the one above, at level 9, came within
// 2 % of its files, or below them; other filters, levels 1 to 8 and shorter
// searches (deflateTune) made files 10 to 250 % larger, but for scaled
// pictures (SearchDepth). Rows all of the most common colour go unfiltered
// (PlainRows), and a band of them of 64 KB or more as a block of its own
// made here (through zlib's Z_RLE, as before, zlib still read every byte:
// the screen's frame took 45 % more instructions, at scale 4 2.4 times as
// many). For the fastest
// (the live stream, a picture a tick) the rows go unfiltered at level 1
// with a small hash table, the fastest of zlib's settings on these frames.
bool PngWrite(FILE* f, const Image& image, const PngPlan& plan, const std::vector<uint8_t>& plain,
              internal::PngEffort effort) {
  const int k = plan.scale;
  const bool indexed = !plan.palette.empty();
  const int depth = indexed ? IndexDepth(plan.palette.size()) : 8;
  const uint64_t width = static_cast<uint64_t>(image.width) * k, height = static_cast<uint64_t>(image.height) * k;
  const size_t rowBytes = indexed ? static_cast<size_t>((width * depth + 7) / 8) : static_cast<size_t>(width * 3);

  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto put32 = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(v >> shift));
  };
  size_t chunkAt = 0;
  const auto begin = [&](const char* type) {
    chunkAt = file.size();
    put32(0);
    file.insert(file.end(), type, type + 4);
  };
  const auto end = [&] {
    const size_t length = file.size() - chunkAt - 8;
    for (int i = 0; i < 4; ++i) file[chunkAt + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    put32(static_cast<uint32_t>(crc32(0, file.data() + chunkAt + 4, static_cast<uInt>(length + 4))));
  };
  // The two bytes before raw deflate, as zlib writes them: its window, no
  // dictionary, and the flag of its level (1 for levels 2 to 5, the greedy
  // search's 3 among them; 3 for 7 to 9).
  const auto zlibHeader = [&](int window, int atLevel) {
    const unsigned flag = atLevel < 6 ? 1u : 3u;
    const unsigned header = (Z_DEFLATED + (static_cast<unsigned>(window - 8) << 4)) << 8 | flag << 6;
    file.push_back(static_cast<uint8_t>((header + 31 - header % 31) >> 8));
    file.push_back(static_cast<uint8_t>(header + 31 - header % 31));
  };
  begin("IHDR");
  put32(static_cast<uint32_t>(width));
  put32(static_cast<uint32_t>(height));
  file.insert(file.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(indexed ? 3 : 2), 0, 0, 0});
  end();
  if (indexed) {
    begin("PLTE");
    for (const auto& c : plan.palette) file.insert(file.end(), c.begin(), c.end());
    end();
  }

  const bool fast = effort == internal::PngEffort::Fast;
  const uint64_t raw = height * (rowBytes + 1);
  // The plain rows from each on (the band's length), for the smallest file.
  std::vector<int> band(plain.size() + 1, 0);
  for (size_t y = plain.size(); y-- > 0;) band[y] = plain[y] ? band[y + 1] + 1 : 0;
  const auto bandBytes = [&](size_t y) { return static_cast<uint64_t>(band[y]) * static_cast<uint64_t>(k) * (rowBytes + 1); };
  // An Up row of no change, all zeros after its filter, and its checksum,
  // for the smallest file's indexed rows.
  std::vector<uint8_t> up(fast || !indexed ? 0 : rowBytes + 1);
  uLong upAdler = 0;
  if (!up.empty()) {
    up[0] = 2;
    upAdler = adler32(adler32(0, nullptr, 0), up.data(), static_cast<uInt>(up.size()));
  }
  if (!fast && indexed && k > 1 && raw > 16 * 1024 && static_cast<uint64_t>(k) * (rowBytes + 1) <= ScaledDeflate::kRoom &&
      raw < (uint64_t{1} << 31)) {
    begin("IDAT");
    zlibHeader(15, 9);  // a 32 KB window, level 9's flag
    ScaledDeflate deflater(&file, SearchDepth(k, raw));
    std::vector<uint8_t> row(rowBytes + 1), above(rowBytes, 0);
    std::vector<uint8_t> wide(static_cast<size_t>(width) + 16), group(static_cast<size_t>(k) * (rowBytes + 1));
    // A row's repeats follow it in `group` as rows of Up.
    for (int r = 1; r < k; ++r) std::memcpy(group.data() + static_cast<size_t>(r) * up.size(), up.data(), up.size());
    uLong adler = adler32(0, nullptr, 0);
    for (int y = 0; y < image.height; ++y) {
      if (plain[static_cast<size_t>(y)]) {  // rows all zeros, up to the next other row
        const uint64_t n = bandBytes(static_cast<size_t>(y));
        deflater.Zeros(n);
        adler = AdlerOfZeros(adler, n);
        std::fill(above.begin(), above.end(), 0);
        y += band[static_cast<size_t>(y)] - 1;
        continue;
      }
      PngRow(image, plan, depth, y, row.data() + 1, &wide);
      if (y == 0 || std::memcmp(above.data(), row.data() + 1, rowBytes) != 0) {
        // The row and its repeats, searched as the row.
        row[0] = 0;
        adler = adler32(adler, row.data(), static_cast<uInt>(row.size()));
        std::memcpy(group.data(), row.data(), row.size());
        for (int r = 1; r < k; ++r) adler = adler32_combine(adler, upAdler, static_cast<z_off_t>(up.size()));
        deflater.Searched(group.data(), group.size(), row.size());
      } else {
        for (int r = 0; r < k; ++r) {
          deflater.UpRow(up.data(), rowBytes);
          adler = adler32_combine(adler, upAdler, static_cast<z_off_t>(up.size()));
        }
      }
      std::memcpy(above.data(), row.data() + 1, rowBytes);
    }
    deflater.Finish();
    put32(static_cast<uint32_t>(adler));
    end();
    begin("IEND");
    end();
    return std::fwrite(file.data(), 1, file.size(), f) == file.size();
  }
  z_stream z{};
  // A window and hash table no larger than the rows need: for a small
  // picture, clearing and paging in zlib's full tables cost more than
  // compressing it. The hash table has at most 2^14 heads (memory level 7):
  // on the LED frames the largest (level 9's 2^16) made no file smaller,
  // and its clearing and sliding took 10 to 14 % more instructions. A
  // scaled picture's has 2^12 (memory level 5): zlib slides the table once
  // for each window of rows it reads, and at scale 4 the screen's frame took
  // 5 % fewer instructions for 0.1 % more bytes.
  int windowBits = 9;
  while (windowBits < 15 && (uint64_t{1} << windowBits) < raw) ++windowBits;
  const int memLevel = fast ? 4 : std::clamp(windowBits - 6, 1, k > 1 ? 5 : 7);
  // A band of plain rows of 64 KB or more goes as a block made here.
  uint64_t readBytes = raw;  // the bytes zlib reads
  for (size_t y = 0; y < plain.size(); ++y)
    if (plain[y] && (y == 0 || !plain[y - 1]) && bandBytes(y) >= 64 * 1024) readBytes -= bandBytes(y);
  const int search = fast ? 0 : SearchDepth(k, raw);
  const bool greedy = !fast && Greedy(indexed, k, readBytes, static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height));
  const int level = fast ? 1 : greedy ? 3 : 9;
  // The smallest file's stream is raw deflate inside a zlib header and
  // checksum of our own, so that a band of plain rows can go as a block made
  // here (ZeroRunBlock) that zlib never reads.
  if (deflateInit2(&z, level, Z_DEFLATED, fast ? windowBits : -windowBits, memLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  if ((greedy || (search && search < kFullSearch)) && deflateTune(&z, 32, 258, 258, search) != Z_OK) {
    deflateEnd(&z);
    return false;
  }
  begin("IDAT");
  uLong adler = adler32(0, nullptr, 0);
  if (!fast) zlibHeader(windowBits, level);
  std::vector<uint8_t> row(rowBytes + 1), filtered(indexed ? 0 : rowBytes + 1), prev(indexed ? 0 : rowBytes), trial;
  // The indexed row above.
  std::vector<uint8_t> above(fast || !indexed ? 0 : rowBytes);
  std::vector<uint8_t> wide(indexed && k > 1 ? static_cast<size_t>(width) + 16 : 0);
  // zlib's output goes through a buffer of at most 64 KB, and no larger than
  // the rows: a small picture's file is a few hundred bytes, and 64 KB
  // cleared were sixteen fresh pages of memory a snapshot.
  std::vector<uint8_t> out(std::max<size_t>(std::min<uint64_t>(64 * 1024, raw / 4 + 1024), rowBytes * 2));
  bool ok = true;
  // The checksum over `n` more bytes: from a sum made once of those bytes
  // alone (a row of Up), or by zlib's Adler-32.
  const auto sum = [&](const uint8_t* data, size_t n, uLong known) {
    if (known) {
      adler = adler32_combine(adler, known, static_cast<z_off_t>(n));
    } else {
      adler = adler32(adler, data, static_cast<uInt>(n));
    }
  };
  // Compresses n bytes (Z_BLOCK with none: ends the block, and empties
  // zlib's output, which may then have nothing to do).
  const auto give = [&](const uint8_t* data, size_t n, int flush, uLong known = 0) {
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(n);
    if (!fast && n) sum(data, n, known);
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      const int status = deflate(&z, flush);
      if (status == Z_STREAM_ERROR || (status == Z_BUF_ERROR && z.avail_out == out.size() && flush != Z_BLOCK)) ok = false;
      file.insert(file.end(), out.data(), out.data() + (out.size() - z.avail_out));
    } while (ok && z.avail_out == 0);
  };
  const std::function<bool()> drain = [&] {
    give(nullptr, 0, Z_BLOCK);
    return ok;
  };
  // `length` zero bytes: the block so far ends, the run goes as a block of
  // its own, and zlib is told the run's last window of bytes as if it had
  // compressed them, for the rows after it to refer to.
  std::vector<uint8_t> zeros;
  const auto zeroRun = [&](uint64_t length) {
    give(nullptr, 0, Z_BLOCK);
    PrimedBits bits(&z, drain);
    ok = ok && ZeroRunBlock(&bits, length);
    drain();
    zeros.resize(static_cast<size_t>(std::min<uint64_t>(length, uint64_t{1} << windowBits)));
    ok = ok && deflateSetDictionary(&z, zeros.data(), static_cast<uInt>(zeros.size())) == Z_OK;
    adler = AdlerOfZeros(adler, length);
  };
  for (int y = 0; y < image.height && ok; ++y) {
    const bool isPlain = !plain.empty() && plain[static_cast<size_t>(y)];
    const uint64_t runBytes = isPlain ? bandBytes(static_cast<size_t>(y)) : 0;
    if (runBytes >= 64 * 1024) {  // a band of plain rows: all zero bytes
      zeroRun(runBytes);
      y += band[static_cast<size_t>(y)] - 1;
      std::fill(above.begin(), above.end(), 0);
      continue;
    }
    PngRow(image, plan, depth, y, row.data() + 1, &wide);
    for (int r = 0; r < k && ok; ++r) {
      if (fast || isPlain) {  // a plain row is all zeros as it stands
        row[0] = 0;
        give(row.data(), row.size(), Z_NO_FLUSH);
      } else if (indexed) {
        // A row equal to the one above (a scaled row's repeats, a band of
        // one pattern) goes as Up, all zeros; any other unfiltered.
        if (r > 0 || (y > 0 && std::memcmp(above.data(), row.data() + 1, rowBytes) == 0)) {
          give(up.data(), up.size(), Z_NO_FLUSH, upAdler);
        } else {
          row[0] = 0;
          give(row.data(), row.size(), Z_NO_FLUSH);
        }
      } else {
        FilterRgbRow(row.data() + 1, prev.data(), rowBytes, filtered.data(), &trial);
        give(filtered.data(), filtered.size(), Z_NO_FLUSH);
        std::memcpy(prev.data(), row.data() + 1, rowBytes);
      }
    }
    if (!above.empty()) std::memcpy(above.data(), row.data() + 1, rowBytes);
  }
  if (ok) give(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  if (!ok) return false;
  if (!fast) put32(static_cast<uint32_t>(adler));
  end();
  begin("IEND");
  end();
  return std::fwrite(file.data(), 1, file.size(), f) == file.size();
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

bool EncodePng(const Image& image, int scale, FILE* f, PngEffort effort) {
  if (!ValidImage(image) || scale < 1 || scale > 16) return false;
  if (static_cast<uint64_t>(image.width) * scale > 0x7FFFFFFF || static_cast<uint64_t>(image.height) * scale > 0x7FFFFFFF)
    return false;
  PngPlan plan;
  plan.scale = scale;
  IndexColours(image, &plan);
  std::vector<uint8_t> plain;
  if (effort == PngEffort::Small && !plan.palette.empty()) plain = PlainRows(image, plan);
  return PngWrite(f, image, plan, plain, effort);
}

}  // namespace internal

namespace {

// The bytes `write` puts into a stream, or false.
bool InMemory(const std::function<bool(FILE*)>& write, std::string* bytes) {
  char* data = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  if (!f) return false;
  const bool ok = write(f);
  const bool closed = std::fclose(f) == 0;  // sets data and size
  if (ok && closed && data) bytes->assign(data, size);
  std::free(data);
  return ok && closed && data;
}

// Writes a file through `write` (false when it fails, with `failed` the
// reason): through a SafeFile, into the series, or into `pending`, whose
// flush it starts and which the caller commits.
bool WriteImageFile(const std::string& path, std::string* error, SafeFileSeries* series, const char* failed,
                    const std::function<bool(FILE*)>& write, SafeFile* pending = nullptr) {
  if (series) {
    std::string bytes;
    if (!InMemory(write, &bytes)) {
      series->Abandon();
      return SetError(error, path, failed);
    }
    return series->Write(path, bytes, error);
  }
  SafeFile own;
  SafeFile& tmp = pending ? *pending : own;
  if (!tmp.Open(path, error)) return false;
  std::FILE* f = tmp.stream();
  if (!f) {
    tmp.Abandon();
    return SetError(error, path, std::string("cannot write it: ") + std::strerror(errno));
  }
  if (!write(f)) {
    tmp.Abandon();
    return SetError(error, path, failed);
  }
  return pending ? tmp.StartFlush(error) : tmp.Commit(error);
}

bool WriteBmpTo(const Image& image, uint64_t stride, uint64_t bits, FILE* f) {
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
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
  std::vector<uint8_t> row(stride, 0);
  for (int y = image.height - 1; y >= 0 && ok; --y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
      row[x * 3] = static_cast<uint8_t>(p);
      row[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(p >> 16);
    }
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  return ok;
}

// The smallest PNG of `image` at `scale`, written as WriteImageFile writes.
bool WritePngFile(const Image& image, const std::string& path, std::string* error, int scale, SafeFileSeries* series,
                  SafeFile* pending) {
  if (!ValidImage(image)) return SetError(error, path, "the image has no pixels or the wrong number of them");
  if (scale < 1 || scale > 16) return SetError(error, path, "the scale " + std::to_string(scale) + " is not 1 to 16");
  return WriteImageFile(
      path, error, series, "the PNG could not be written",
      [&](FILE* f) { return internal::EncodePng(image, scale, f, internal::PngEffort::Small); }, pending);
}

}  // namespace

bool WritePng(const Image& image, const std::string& path, std::string* error, int scale, SafeFileSeries* series) {
  return WritePngFile(image, path, error, scale, series, nullptr);
}

bool StartWritePng(const Image& image, const std::string& path, SafeFile* file, std::string* error, int scale) {
  return WritePngFile(image, path, error, scale, nullptr, file);
}

std::string EncodePngFile(const Image& image, int scale) {
  std::string bytes;
  if (!InMemory([&](FILE* f) { return internal::EncodePng(image, scale, f, internal::PngEffort::Small); }, &bytes))
    return {};
  return bytes;
}

std::string EncodePng(const Image& image) {
  std::string bytes;
  if (!InMemory([&](FILE* f) { return internal::EncodePng(image, 1, f, internal::PngEffort::Fast); }, &bytes)) return {};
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

bool WriteBmp(const Image& image, const std::string& path, std::string* error, SafeFileSeries* series) {
  if (!ValidImage(image)) return SetError(error, path, "the image has no pixels or the wrong number of them");
  const uint64_t stride = (static_cast<uint64_t>(image.width) * 3 + 3) & ~3ull;
  const uint64_t bits = stride * static_cast<uint64_t>(image.height);
  if (bits + 54 > 0xFFFFFFFFull) return SetError(error, path, "the image is too large for a BMP file");
  return WriteImageFile(path, error, series, "the BMP could not be written",
                        [&](FILE* f) { return WriteBmpTo(image, stride, bits, f); });
}

}  // namespace vk::platform
