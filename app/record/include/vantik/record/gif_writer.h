// gif_writer.h: animated GIF89a files of captured frames, written with giflib.
//
// The file loops forever (the NETSCAPE2.0 extension). Every colour goes
// through one fixed 255-colour palette: the 16 standard colours, which hold
// every LED colour exactly, a 6 x 6 x 6 colour cube and a grey ramp; other
// colours (anti-aliased text) take the nearest entry. After the first frame
// each frame stores only the bounding box of the pixels that changed, so a
// scrolling sign costs little; an unchanged pixel in it is stored either
// transparent or in its own colour, whichever makes the smaller frame (the
// writer compresses a frame more than one way and keeps the shortest).
// The file's colour table holds the first 16 colours the recording uses,
// in the order they appear, in as few entries as they need (2 to 16; a
// transparent index may lie past its end), and each frame's codes are only
// as wide as the highest index it uses (a sign frame: 2 or 3 bits, not 8);
// a frame with a colour outside those 16 brings its own table. A frame
// equal to the one before is no frame of its own: the one before is shown
// for longer.
//
// A frame may be given at its captured size with a scale: each pixel is then
// shown as a scale x scale square. The writer keeps and compares frames at
// the captured size and widens only the rows it writes, so a scaled
// recording costs the memory of an unscaled one.
//
// Frames may differ in size (a control whose Length changed): the picture is
// as large as the largest frame, and a frame smaller than that is padded with
// black at its right and bottom.
//
// Errors: every call returns false with `error` naming the file and what went
// wrong. The file is written through a SafeFile (safe_file.h): Close puts
// the finished file in place, so a failed or interrupted recording leaves
// the old file as it was and no partial file behind.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vantik/platform.hpp"
#include "vantik/safe_file.h"

struct GifFileType;

namespace vk::app {

class GifWriter {
 public:
  GifWriter() = default;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  // Abandons an unfinished file: the temporary file is removed.
  ~GifWriter();

  [[nodiscard]] bool Open(const std::string& path, std::string* error);
  // Adds a frame shown for delayCs hundredths of a second, each pixel as a
  // scale x scale square (scale 1 to 16). Every frame of a file must have
  // the same scale; a frame with another is refused.
  [[nodiscard]] bool AddFrame(const platform::Image& image, int delayCs, std::string* error, int scale = 1);
  [[nodiscard]] bool Close(std::string* error);

  // The captures added (equal ones merged into one frame count each).
  [[nodiscard]] int frames() const { return frames_; }

  // The palette index a colour (0x00RRGGBB) is stored as.
  [[nodiscard]] static uint8_t PaletteIndex(uint32_t rgb);
  [[nodiscard]] static uint32_t PaletteColour(uint8_t index);
  static constexpr uint8_t kTransparent = 255;

 private:
  void Abandon();
  // giflib's output function: appends to file_.
  static int Output(GifFileType* gif, const unsigned char* bytes, int size);
  [[nodiscard]] std::string WhyFailed(int giflibError) const;
  // Writes the rectangle [left, right] x [top, bottom] (in captured pixels)
  // of the frame now in canvas_ against the one before it in next_.
  [[nodiscard]] bool PutImage(int left, int top, int right, int bottom, bool same, int delayCs, int oldWidth, int oldHeight);
  // The fixed palette index of each pixel of `image`, into next_.
  void IndexFrame(const platform::Image& image);

  std::string path_;
  platform::SafeFile file_;
  std::string writeError_;  // why the first failed write failed
  GifFileType* gif_ = nullptr;
  int frames_ = 0;                // captures added
  uint64_t written_ = 0;          // bytes giflib has written
  uint64_t lastDelayAt_ = 0;      // where the last frame's delay is in the file; 0 for none
  int lastDelayCs_ = 0;           // and what it is
  int canvasWidth_ = 0;
  int canvasHeight_ = 0;
  int scale_ = 0;                // of every frame; 0 before the first
  // The file's colour table: slots given to palette colours in the order
  // they first appear, written by Close.
  static constexpr size_t kGlobalColours = 16;
  static constexpr uint8_t kNoSlot = 0xFF;
  std::array<uint8_t, 256> slotOf_{};
  std::array<uint32_t, kGlobalColours> global_{};
  size_t slots_ = 0;
  int highestGlobal_ = 0;  // the largest colour index a frame without its own table used
  std::vector<uint8_t> canvas_;  // what a viewer shows after the last frame, as palette indices
  std::vector<uint8_t> next_;    // the frame being added, canvas-sized
  // Scratch kept between frames so a frame allocates nothing once warm.
  std::vector<uint8_t> out_;      // the written rectangle, palette indices
  std::vector<uint8_t> kept_;     // and whether each pixel is unchanged
  std::vector<uint8_t> clear_;    // the frame's codes with unchanged pixels transparent
  std::vector<uint8_t> filled_;   // and in their colour where the codes can name it
  std::vector<uint8_t> wideA_;    // scaled rows of one of those, for choosing
  std::vector<uint8_t> wideB_;    // and of the other
  std::vector<uint8_t> data_;     // the shortest compressed frame so far
  std::vector<uint8_t> other_;    // and the one being tried
  std::vector<uint16_t> lzw_;     // the compressor's string table
  std::vector<uint16_t> runs_;    // and its strings a scaled pixel extends without a new code
  std::vector<uint64_t> seen_;    // colour cache: used bit, exact colour, palette index
};

// Hundredths of a second that capture k of a recording at `fps` is shown for,
// spread so that the delays add up to the true time (at 3 fps: 33, 34, 33...).
[[nodiscard]] int FrameDelayCs(int k, int fps);

}  // namespace vk::app
