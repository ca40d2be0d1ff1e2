// The GIF writer, checked by reading its files back through giflib's own
// decoder: header, loop extension, frame count, delays, and the pixels a
// viewer shows after each frame.
#include "vantik/record/gif_writer.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace vk::app {
namespace {

using platform::Image;

constexpr uint32_t R = 0xFF0000, B = 0x0000FF, G = 0x00FF00, K = 0x000000;

Image Make(int w, int h, std::initializer_list<uint32_t> px) {
  Image img{w, h, std::vector<uint32_t>(px)};
  EXPECT_EQ(img.pixels.size(), static_cast<size_t>(w * h));
  return img;
}

// An 'F' in red on blue: no symmetry, so a flip or a channel swap shows.
Image F() {
  return Make(4, 3, {R, R, R, B,  //
                     R, R, B, B,  //
                     R, B, B, B});
}

struct Decoded {
  int width = 0, height = 0;
  bool loops = false;
  std::vector<int> delays;
  std::vector<Image> shown;  // the whole picture after each frame
  std::vector<GifImageDesc> descs;
  int tableSize = 0;  // entries in the file's colour table
  int redrawn = 0;    // pixels a frame stores in the colour they already had
};

Decoded Decode(const std::string& path) {
  Decoded d;
  int err = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
  EXPECT_NE(gif, nullptr) << GifErrorString(err);
  if (!gif) return d;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  d.width = gif->SWidth;
  d.tableSize = gif->SColorMap ? gif->SColorMap->ColorCount : 0;
  d.height = gif->SHeight;
  Image canvas{d.width, d.height, std::vector<uint32_t>(static_cast<size_t>(d.width) * d.height, K)};
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& frame = gif->SavedImages[i];
    for (int e = 0; e < frame.ExtensionBlockCount; ++e) {
      const ExtensionBlock& b = frame.ExtensionBlocks[e];
      if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
          std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && e + 1 < frame.ExtensionBlockCount) {
        const ExtensionBlock& sub = frame.ExtensionBlocks[e + 1];
        d.loops = sub.ByteCount == 3 && sub.Bytes[0] == 1 && sub.Bytes[1] == 0 && sub.Bytes[2] == 0;
      }
    }
    GraphicsControlBlock gcb{};
    EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
    d.delays.push_back(gcb.DelayTime);
    const GifImageDesc& desc = frame.ImageDesc;
    d.descs.push_back(desc);
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    for (int y = 0; y < desc.Height; ++y)
      for (int x = 0; x < desc.Width; ++x) {
        const int index = frame.RasterBits[y * desc.Width + x];
        if (index == gcb.TransparentColor) continue;
        EXPECT_LT(index, map->ColorCount) << "frame " << i;
        if (index >= map->ColorCount) continue;
        const GifColorType c = map->Colors[index];
        uint32_t& at = canvas.pixels[static_cast<size_t>(desc.Top + y) * d.width + desc.Left + x];
        const uint32_t now = static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue;
        d.redrawn += i > 0 && at == now;
        at = now;
      }
    d.shown.push_back(canvas);
  }
  DGifCloseFile(gif, &err);
  return d;
}

// What a viewer shows: `img` at the top left of a w x h picture, black around.
Image Padded(const Image& img, int w, int h) {
  Image out{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, K)};
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) out.pixels[static_cast<size_t>(y) * w + x] = img.At(x, y);
  return out;
}

class GifWriterTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("vantik_gif_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(GifWriterTest, RoundTripsFramesOfChangingSizeAsDifferences) {
  Image f1 = F();
  Image f2 = F();
  f2.pixels[1 * 4 + 2] = G;  // one pixel changes
  Image big = Make(6, 4, {G, G, G, G, G, G,  //
                          G, R, R, R, R, G,  //
                          G, B, B, B, B, G,  //
                          G, G, G, G, G, 0x7F7F7F});  // off the palette: the nearest grey
  Image small = Make(3, 2, {B, R, B,  //
                            R, B, R});
  const std::vector<Image> frames = {f1, f2, f2, big, small};
  const std::string path = (dir / "sign.gif").string();
  GifWriter gif;
  std::string error;
  ASSERT_TRUE(gif.Open(path, &error)) << error;
  for (size_t i = 0; i < frames.size(); ++i) ASSERT_TRUE(gif.AddFrame(frames[i], FrameDelayCs(static_cast<int>(i), 3), &error)) << error;
  ASSERT_TRUE(gif.Close(&error)) << error;

  std::ifstream raw(path, std::ios::binary);
  char magic[6];
  raw.read(magic, 6);
  EXPECT_EQ(std::string(magic, 6), "GIF89a");

  Decoded d = Decode(path);
  EXPECT_EQ(d.width, 6);
  EXPECT_EQ(d.height, 4);
  EXPECT_TRUE(d.loops);
  // 1/3 s each, adding up exactly; the unchanged third capture is no frame
  // of its own but the second's longer delay.
  EXPECT_EQ(d.delays, (std::vector<int>{33, 34 + 33, 33, 34}));
  ASSERT_EQ(d.shown.size(), 4u);

  Image bigSeen = big;
  bigSeen.pixels.back() = 0x808080;
  EXPECT_EQ(d.shown[0], Padded(f1, 6, 4));
  EXPECT_EQ(d.shown[1], Padded(f2, 6, 4));
  EXPECT_EQ(d.shown[2], bigSeen);
  EXPECT_EQ(d.shown[3], Padded(small, 6, 4));

  // Only the changed pixel is stored for the second frame.
  EXPECT_EQ(d.descs[1].Left, 2);
  EXPECT_EQ(d.descs[1].Top, 1);
  EXPECT_EQ(d.descs[1].Width, 1);
  EXPECT_EQ(d.descs[1].Height, 1);
}

// Unchanged captures lengthen the frame before them only as far as a GIF
// delay goes (65535 hundredths); past that one transparent pixel goes on.
TEST_F(GifWriterTest, UnchangedCapturesLengthenTheFrameUpToTheLongestDelay) {
  const Image f = F();
  const std::string path = (dir / "still.gif").string();
  GifWriter gif;
  std::string error;
  ASSERT_TRUE(gif.Open(path, &error)) << error;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(gif.AddFrame(f, 30000, &error)) << error;
  ASSERT_TRUE(gif.Close(&error)) << error;
  EXPECT_EQ(gif.frames(), 4);
  Decoded d = Decode(path);
  EXPECT_EQ(d.delays, (std::vector<int>{60000, 60000}));
  EXPECT_EQ(d.tableSize, 2);  // two colours; the one-pixel frame draws with neither, so either means transparent
  ASSERT_EQ(d.shown.size(), 2u);
  EXPECT_EQ(d.shown[1], d.shown[0]);
  EXPECT_EQ(d.descs[1].Width * d.descs[1].Height, 1);
}

Image ScaledUp(const Image& in, int k) {
  Image out{in.width * k, in.height * k, {}};
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.pixels.push_back(in.At(x / k, y / k));
  return out;
}

// Writes the frames at `scale` with delays 10, 11, 12... and reads them back.
Decoded RoundTrip(const std::string& path, const std::vector<Image>& frames, int scale) {
  GifWriter gif;
  std::string error;
  EXPECT_TRUE(gif.Open(path, &error)) << error;
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_TRUE(gif.AddFrame(frames[i], 10 + static_cast<int>(i), &error, scale)) << error;
  EXPECT_TRUE(gif.Close(&error)) << error;
  return Decode(path);
}

// A sign-like frame: 3 LED colours on black, changing only in a small
// rectangle from one frame to the next, at scale 1 and scaled.
TEST_F(GifWriterTest, AChangeInASmallRectangleStoresOnlyThatRectangleScaled) {
  Image a{20, 9, std::vector<uint32_t>(180, K)};
  for (int i = 0; i < 180; i += 3) a.pixels[static_cast<size_t>(i)] = i % 2 ? R : 0x800000;
  Image b = a;
  b.pixels[3 * 20 + 5] = G;  // the corners of a 4 x 3 rectangle
  b.pixels[5 * 20 + 8] = B;  // whose middle stays as it was
  for (int scale : {1, 3}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    Decoded d = RoundTrip((dir / "rect.gif").string(), {a, b, b, a}, scale);
    EXPECT_EQ(d.width, 20 * scale);
    EXPECT_EQ(d.height, 9 * scale);
    EXPECT_EQ(d.delays, (std::vector<int>{10, 11 + 12, 13}));  // the repeated b is one frame
    // Five colours and a transparent index: a table of 8, not the 16 kept.
    EXPECT_EQ(d.tableSize, 8);
    ASSERT_EQ(d.shown.size(), 3u);
    EXPECT_EQ(d.shown[0], ScaledUp(a, scale));
    EXPECT_EQ(d.shown[1], ScaledUp(b, scale));
    EXPECT_EQ(d.shown[2], ScaledUp(a, scale));
    for (int f : {1, 2}) {
      EXPECT_EQ(d.descs[f].Left, 5 * scale);
      EXPECT_EQ(d.descs[f].Top, 3 * scale);
      EXPECT_EQ(d.descs[f].Width, 4 * scale);
      EXPECT_EQ(d.descs[f].Height, 3 * scale);
    }
  }
}

// Pictures that stress the compressor and the colour tables: noise long
// enough to fill the string table many times over, more colours than the
// file's table has room for (frames then bring their own), and a frame of
// all 255 palette colours.
TEST_F(GifWriterTest, NoiseAndManyColoursRoundTrip) {
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  auto noise = [&](int w, int h, int colours, uint32_t base) {
    Image img{w, h, {}};
    for (int i = 0; i < w * h; ++i) img.pixels.push_back(GifWriter::PaletteColour(static_cast<uint8_t>(base + (next() >> 16) % colours)));
    return img;
  };
  Image all{255, 2, {}};
  for (int i = 0; i < 510; ++i) all.pixels.push_back(GifWriter::PaletteColour(static_cast<uint8_t>(i % 255)));
  const std::vector<Image> frames = {
      noise(300, 200, 4, 0),    // 2-bit codes, many clears
      noise(300, 200, 12, 16),  // 12 more colours: the file's table fills up
      noise(64, 64, 40, 100),   // 40 colours outside it: a table of its own
      all,
  };
  for (int scale : {1, 2}) {  // scaled rows take the compressor's shortcut for repeated pixels
    Decoded d = RoundTrip((dir / "noise.gif").string(), frames, scale);
    ASSERT_EQ(d.shown.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
      EXPECT_EQ(d.shown[i], Padded(ScaledUp(frames[i], scale), 300 * scale, 200 * scale)) << "frame " << i << " scale " << scale;
  }
}

// A scrolling sign of four LED colours: most of each frame's rectangle is
// unchanged, and the writer may store those pixels transparent or in their
// colour, frame by frame and string by string. Whichever it chose, every
// frame shows its capture, at scale 1 and scaled, including a capture
// repeated and one equal to the last at the end; the file's table holds
// just the four colours, the transparent index lying past it.
TEST_F(GifWriterTest, AScrollingSignRoundTripsHoweverUnchangedPixelsAreStored) {
  const uint32_t colours[] = {K, R, G, 0xFFFF00};
  const auto at = [&](int x, int y, int shift) {
    const int u = x + shift;
    if (y % 3 == 2 || u % 4 == 3) return K;                        // the gaps between LEDs
    const int letter = (u / 4 * 7 + y / 3 * 3) % 11;               // a caption of sorts
    return letter < 5 ? K : colours[1 + (letter + u / 20) % 3];
  };
  std::vector<Image> frames;
  for (int f = 0; f < 40; ++f) {
    Image img{60, 12, {}};
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 60; ++x) img.pixels.push_back(at(x, y, f / 2 * 4));  // every capture twice
    frames.push_back(img);
  }
  frames.push_back(frames.back());  // the last capture again
  for (int scale : {1, 2, 3}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    Decoded d = RoundTrip((dir / "scroll.gif").string(), frames, scale);
    ASSERT_EQ(d.shown.size(), 20u);  // a frame for each two captures, the last for three
    for (size_t i = 0; i < d.shown.size(); ++i) EXPECT_EQ(d.shown[i], ScaledUp(frames[2 * i], scale)) << "frame " << i;
    EXPECT_EQ(d.delays.back(), 10 + 38 + 11 + 38 + 12 + 38);
    EXPECT_EQ(d.tableSize, 4);
    EXPECT_GT(d.redrawn, 0) << "no unchanged pixel was stored in its colour";
  }
}

TEST_F(GifWriterTest, EveryStandardColourIsExact) {
  for (uint32_t c : {0x000000u, 0x800000u, 0x008000u, 0x808000u, 0x000080u, 0x800080u, 0x008080u, 0xC0C0C0u,
                     0x808080u, 0xFF0000u, 0x00FF00u, 0xFFFF00u, 0x0000FFu, 0xFF00FFu, 0x00FFFFu, 0xFFFFFFu}) {
    EXPECT_EQ(GifWriter::PaletteColour(GifWriter::PaletteIndex(c)), c) << std::hex << c;
    EXPECT_NE(GifWriter::PaletteIndex(c), GifWriter::kTransparent);
  }
}

TEST_F(GifWriterTest, FailuresNameTheFileAndLeaveNothing) {
  GifWriter gif;
  std::string error;
  EXPECT_FALSE(gif.Open((dir / "missing" / "x.gif").string(), &error));
  EXPECT_NE(error.find("missing/x.gif: cannot write the GIF"), std::string::npos) << error;

  const std::string path = (dir / "empty.gif").string();
  ASSERT_TRUE(gif.Open(path, &error)) << error;
  EXPECT_FALSE(gif.AddFrame(Image{}, 20, &error));
  EXPECT_NE(error.find("frame 0 has no valid size"), std::string::npos) << error;
  EXPECT_FALSE(gif.AddFrame(Image{4096, 1, std::vector<uint32_t>(4096, R)}, 20, &error, 16));  // 65536 wide
  EXPECT_NE(error.find("frame 0 has no valid size (4096 x 1 at scale 16)"), std::string::npos) << error;
  EXPECT_FALSE(gif.AddFrame(F(), 20, &error, 0));
  EXPECT_NE(error.find("frame 0 has scale 0, not 1 to 16"), std::string::npos) << error;
  EXPECT_FALSE(gif.Close(&error));
  EXPECT_NE(error.find("no frame was captured"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << "a failed GIF left a file behind";

  {
    GifWriter abandoned;
    ASSERT_TRUE(abandoned.Open(path, &error));
    ASSERT_TRUE(abandoned.AddFrame(F(), 20, &error));
    EXPECT_FALSE(abandoned.AddFrame(F(), 20, &error, 2));
    EXPECT_NE(error.find("frame 1 has scale 2, not the recording's 1"), std::string::npos) << error;
  }  // never closed: a recording that failed half-way
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << "an abandoned GIF left a file behind";
}

}  // namespace
}  // namespace vk::app
