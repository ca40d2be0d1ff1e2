// gif_writer.h: animated GIF89a files of captured frames, written with giflib.
//
// The file loops forever (the NETSCAPE2.0 extension). Every colour goes
// through one fixed 255-colour palette: the 16 standard colours, which hold
// every LED colour exactly, a 6 x 6 x 6 colour cube and a grey ramp; other
// colours (anti-aliased text) take the nearest entry. After the first frame
// each frame stores only the bounding box of the pixels that changed, with the
// unchanged ones in it transparent, so a scrolling sign costs little.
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
  // Adds a frame shown for delayCs hundredths of a second.
  [[nodiscard]] bool AddFrame(const platform::Image& image, int delayCs, std::string* error);
  [[nodiscard]] bool Close(std::string* error);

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

  std::string path_;
  platform::SafeFile file_;
  std::string writeError_;  // why the first failed write failed
  GifFileType* gif_ = nullptr;
  int frames_ = 0;
  int canvasWidth_ = 0;
  int canvasHeight_ = 0;
  std::vector<uint8_t> canvas_;  // what a viewer shows after the last frame
};

// Hundredths of a second that capture k of a recording at `fps` is shown for,
// spread so that the delays add up to the true time (at 3 fps: 33, 34, 33...).
[[nodiscard]] int FrameDelayCs(int k, int fps);

}  // namespace vk::app
