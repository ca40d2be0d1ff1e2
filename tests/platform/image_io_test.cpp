// image_io_test.cpp: the image writers by round trip (PNG written and read
// back; BMP read back by hand), and failures that leave no file and name
// the one that failed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "vantik/platform.hpp"
#include "vantik/safe_file.h"

namespace vk::platform {
namespace {

namespace fs = std::filesystem;

// An 'F' in red on blue, 5 x 7: no symmetry, and a red/blue swap shows.
Image LetterF() {
  const char* rows[] = {"#####", "#....", "#....", "####.", "#....", "#....", "#...."};
  Image img;
  img.width = 5;
  img.height = 7;
  for (const char* r : rows)
    for (int x = 0; x < 5; ++x) img.pixels.push_back(r[x] == '#' ? 0xFF0000u : 0x0000FFu);
  img.pixels[6 * 5 + 4] = 0x123456;  // one odd pixel in the bottom-right corner
  return img;
}

class ImageIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vantik_image_io_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  size_t FilesIn() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
  fs::path dir;
};

TEST_F(ImageIoTest, PngRoundTrip) {
  const Image f = LetterF();
  const std::string path = (dir / "f.png").string();
  std::string error;
  const mode_t mask = ::umask(022);
  const bool written = WritePng(f, path, &error);
  ::umask(mask);
  ASSERT_TRUE(written) << error;
  Image back;
  ASSERT_TRUE(ReadPng(path, &back, &error)) << error;
  EXPECT_EQ(back, f);
  EXPECT_EQ(FilesIn(), 1u);  // no temporary file left beside it
  // Readable by others, as any new file (the temporary one was private).
  EXPECT_NE(fs::status(path).permissions() & fs::perms::others_read, fs::perms::none);
}

// A PNG whose flush was started is put in place by its Commit, not before:
// until then the old file is whole, and a file dropped uncommitted leaves
// it so.
TEST_F(ImageIoTest, AStartedPngIsInPlaceOnlyOnceCommitted) {
  const std::string path = (dir / "f.png").string();
  std::ofstream(path) << "old";
  const auto old = [&] {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {}) == "old";
  };
  std::string error;
  {
    SafeFile dropped;
    ASSERT_TRUE(StartWritePng(LetterF(), path, &dropped, &error)) << error;
  }
  EXPECT_TRUE(old());
  EXPECT_EQ(FilesIn(), 1u);
  SafeFile file;
  ASSERT_TRUE(StartWritePng(LetterF(), path, &file, &error, 2)) << error;
  EXPECT_TRUE(old());
  ASSERT_TRUE(file.Commit(&error)) << error;
  Image back;
  ASSERT_TRUE(ReadPng(path, &back, &error)) << error;
  EXPECT_EQ(back.width, LetterF().width * 2);
  EXPECT_EQ(FilesIn(), 1u);
  EXPECT_FALSE(StartWritePng(Image{}, path, &file, &error));
  EXPECT_NE(error.find("no pixels"), std::string::npos) << error;
}

// A w x h picture of n distinct colours (the first black) in runs of `run`
// pixels, pixel i taking colour (i / run) % n along rows of odd length, so no
// two neighbouring rows line up.
Image Colours(int n, int w, int h, int run = 1) {
  Image img{w, h, {}};
  for (int i = 0; i < w * h; ++i) {
    const uint32_t j = static_cast<uint32_t>(i / run % n);
    img.pixels.push_back(j << 8 | ((j * 37) & 0xFF));
  }
  return img;
}

// A w x h picture of n colours in no order (a fixed sequence of
// pseudo-random indices): few earlier copies to find.
Image Noise(int n, int w, int h) {
  Image img{w, h, {}};
  uint32_t state = 12345;
  for (int i = 0; i < w * h; ++i) {
    state = state * 1103515245u + 12345u;
    const uint32_t j = (state >> 16) % static_cast<uint32_t>(n);
    img.pixels.push_back(j << 8 | ((j * 37) & 0xFF));
  }
  return img;
}

Image ScaledUp(const Image& in, int k) {
  Image out{in.width * k, in.height * k, {}};
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.pixels.push_back(in.At(x / k, y / k));
  return out;
}

TEST_F(ImageIoTest, PngIsIndexedUpTo256ColoursAndScalesAsItWrites) {
  struct Case {
    int colours, run, scale;
    int depth, colourType;  // as the file's header says (3: palette, 2: RGB)
  } cases[] = {
      {1, 1, 1, 1, 3},    // one colour: 1-bit indices
      {2, 1, 1, 1, 3},    // two: still 1 bit
      {2, 8, 1, 1, 3},    // runs as long as the indexer's stride, black first
      {2, 1, 3, 1, 3},    // scaled: a pixel's bits across bytes, rows repeated
      {3, 21, 1, 2, 3},   // long runs across the ends of rows; 2 bits
      {4, 1, 5, 2, 3},    // the most that fit 2 bits, at an odd scale
      {5, 1, 1, 4, 3},    // one too many for 2 bits
      {16, 1, 1, 4, 3},   // the most that fit 4 bits; an odd width ends in half a byte
      {16, 1, 3, 4, 3},   // an odd scale puts pixels across byte halves
      {16, 1, 4, 4, 3},   // an even one fills whole bytes
      {17, 1, 1, 8, 3},   // one too many for 4 bits
      {17, 1, 2, 8, 3},   //
      {256, 1, 1, 8, 3},  // the most a palette holds
      {300, 1, 1, 8, 2},  // more: RGB as before
      {300, 1, 2, 8, 2},  //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("colours " + std::to_string(c.colours) + ", runs " + std::to_string(c.run) + ", scale " + std::to_string(c.scale));
    const Image img = Colours(c.colours, 41, 13, c.run);  // rows wider than 32 pixels go 32 at a time
    const std::string path = (dir / "c.png").string();
    std::string error;
    ASSERT_TRUE(WritePng(img, path, &error, c.scale)) << error;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(b.size(), 26u);
    EXPECT_EQ(b[24], c.depth);
    EXPECT_EQ(b[25], c.colourType);
    Image back;
    ASSERT_TRUE(ReadPng(path, &back, &error)) << error;
    EXPECT_EQ(back, ScaledUp(img, c.scale));
  }
  // Larger pictures. Indexed ones at scale 1 of which zlib reads more than
  // 16 KB, and more than a byte for every 5 pixels, go through its greedy
  // search (the LED-like pattern and 256 colours in no order at scale 1,
  // and a plain band amid more rows than the band). Scaled ones past 16 KB of
  // rows are compressed with a shorter search, indexed ones by our own
  // deflate: an LED-like pattern of
  // 16 colours at scales 2 and 4, and past the 32 KB window and the buffer
  // it slides through; 256 colours in no order at scale 2 (mostly
  // literals, in several blocks); an RGB one at 3 (zlib). A plain band (rows all of the last pixel's colour)
  // between patterned rows: past 64 KB of rows it is a block of its own,
  // made by hand, and the rows after it go back to zlib; or the whole
  // picture, from the first row to the last. After the band, rows mostly
  // of the plain colour (one dot each) refer back into the band's zeros.
  // One-colour pictures whose rows' bytes (259, 260 and 261 with the filter
  // byte) make the band's 258-byte copies end with none, one or two bytes
  // over after its first literal byte.
  // Rows `from` up to `to` plain, and the rows after them of the plain
  // colour with one dot each.
  const auto banded = [](int height, int from, int to) {
    Image img = Colours(5, 600, height, 7);
    for (int y = from; y < height; ++y)
      for (int x = 0; x < 600; ++x) img.pixels[static_cast<size_t>(y) * 600 + x] = y < to || x != y ? 0xC0C0C0 : 0x00FF00;
    return img;
  };
  // The stream's header names the compressor's level as zlib does: flag 1
  // for the greedy search (level 3), 3 for level 9.
  const struct {
    const char* what;
    Image img;
    int scale;
    int levelFlag;
  } large[] = {{"16 colours (greedy)", Colours(16, 301, 200, 3), 1, 1},
               {"256 colours in no order (greedy)", Noise(256, 300, 120), 1, 1},
               {"16 colours", Colours(16, 301, 40, 3), 4, 3}, {"16 colours", Colours(16, 301, 40, 3), 2, 3},
               {"16 colours, past the window", Colours(16, 301, 200, 3), 4, 3},
               {"256 colours in no order", Noise(256, 300, 120), 2, 3},
               {"RGB", Colours(300, 120, 50, 2), 3, 3},
               {"a plain band", banded(300, 20, 280), 1, 3},
               {"a plain band", banded(300, 20, 280), 3, 3},
               {"a plain band amid more rows (greedy)", banded(500, 40, 260), 1, 1},
               {"one colour, all a band", Colours(1, 1000, 100), 3, 3},
               {"a band of whole 258-byte copies", Colours(1, 2064, 259), 1, 3},
               {"a band of 258-byte copies and one byte over", Colours(1, 2072, 259), 1, 3},
               {"a band of 258-byte copies and two bytes over", Colours(1, 2080, 259), 1, 3}};
  for (const auto& c : large) {
    SCOPED_TRACE(std::string(c.what) + ", scale " + std::to_string(c.scale));
    const std::string path = (dir / "l.png").string();
    std::string error;
    ASSERT_TRUE(WritePng(c.img, path, &error, c.scale)) << error;
    {
      std::ifstream in(path, std::ios::binary);
      const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const size_t idat = b.find("IDAT");
      ASSERT_LT(idat + 6, b.size());
      const unsigned cmf = static_cast<uint8_t>(b[idat + 4]), flg = static_cast<uint8_t>(b[idat + 5]);
      EXPECT_EQ((cmf << 8 | flg) % 31, 0u);
      EXPECT_EQ(static_cast<int>(flg >> 6), c.levelFlag);
    }
    Image back;
    ASSERT_TRUE(ReadPng(path, &back, &error)) << error;
    EXPECT_EQ(back, ScaledUp(c.img, c.scale));
    fs::remove(path);
  }
  std::string error;
  EXPECT_FALSE(WritePng(LetterF(), (dir / "s.png").string(), &error, 17));
  EXPECT_NE(error.find("s.png: the scale 17 is not 1 to 16"), std::string::npos) << error;
  EXPECT_EQ(FilesIn(), 1u);
}

TEST_F(ImageIoTest, BmpIsBottomUp24BitBgr) {
  const Image f = LetterF();
  const std::string path = (dir / "f.bmp").string();
  ASSERT_TRUE(WriteBmp(f, path));
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t stride = 16;  // 5 pixels * 3 bytes, padded to 4
  ASSERT_EQ(b.size(), 54 + stride * 7);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(b[28], 24);  // bits per pixel
  // The first stored row is the picture's bottom row; pixels are B, G, R.
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &b[54 + (6 - y) * stride + x * 3];
    return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
  };
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(pixel(x, y), f.At(x, y)) << x << "," << y;
}

TEST_F(ImageIoTest, FailuresLeaveNothingAndNameTheFile) {
  const std::string missing = (dir / "no_such_folder" / "x.png").string();
  std::string error;
  EXPECT_FALSE(WritePng(LetterF(), missing, &error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  EXPECT_FALSE(WriteBmp(LetterF(), missing + ".bmp", &error));
  EXPECT_NE(error.find("x.png.bmp"), std::string::npos) << error;
  const std::string empty = (dir / "empty.png").string();
  EXPECT_FALSE(WritePng(Image{}, empty, &error));  // no pixels
  EXPECT_NE(error.find("empty.png"), std::string::npos);
  EXPECT_EQ(FilesIn(), 0u);

  const std::string notPng = (dir / "text.png").string();
  std::ofstream(notPng) << "not a picture";
  Image img;
  EXPECT_FALSE(ReadPng(notPng, &img, &error));
  EXPECT_NE(error.find("text.png"), std::string::npos);
  // A PNG cut short is reported, not half read.
  const std::string good = (dir / "good.png").string(), cut = (dir / "cut.png").string();
  ASSERT_TRUE(WritePng(LetterF(), good));
  fs::copy_file(good, cut);
  fs::resize_file(cut, fs::file_size(good) - 20);
  EXPECT_FALSE(ReadPng(cut, &img, &error));
  EXPECT_NE(error.find("cut.png"), std::string::npos);
}

}  // namespace
}  // namespace vk::platform
