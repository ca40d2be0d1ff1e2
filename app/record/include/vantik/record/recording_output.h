// recording_output.h: where `record` writes its captures, told from the name
// OUT: one animated GIF (sign.gif), a numbered sequence of PNG or BMP files
// (frames/%04d.png), or a single picture (sign.png, sign.bmp).
//
// Errors: a name that fits none is OutputKind::Bad, with why; an output that
// cannot be made or written fails Open, Add or Close with a message that
// names the file.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "vantik/platform.hpp"
#include "vantik/safe_file.h"
#include "vantik/record/gif_writer.h"

namespace vk::app {

// How `record` writes OUT, told from its name.
enum class OutputKind { Gif, Sequence, Snapshot, Bad };
// `why` explains a Bad name.
OutputKind ClassifyOutput(const std::string& out, std::string* why);
// The file name of capture k of a numbered pattern ("frames/%04d.png").
std::string SequenceFileName(const std::string& pattern, int k);

// Each pixel as a k x k square; a scale of 1 (or the default 0) leaves the
// capture as it is rather than copying it.
void ScaleUp(platform::Image* image, int k);

// A capture of a numbered sequence and its PNG file's bytes, made once
// on whichever of the series' threads asks first; every file of the same
// capture shares it.
class EncodedCapture {
 public:
  EncodedCapture(platform::Image captured, int scale) : image(std::move(captured)), scale_(scale) {}
  // The file's bytes into *out; false when the PNG could not be made.
  bool Bytes(std::string* out);

  const platform::Image image;

 private:
  int scale_;
  std::once_flag once_;
  std::string bytes_;
};

// The captures of one recording, written as they come. The GIF and PNG
// writers scale as they write, from the capture as it is; only a BMP is
// scaled first. A numbered sequence is one series (safe_file.h): its files
// are written as the captures come, each flushed to the disk before it is
// put in place (a file written over only by Close), so a recording that
// fails or is cut off by a crash leaves every file whole or not there and
// an old file never half-replaced.
class RecordingOutput {
 public:
  RecordingOutput(std::string out, OutputKind kind, int scale) : out_(std::move(out)), kind_(kind), scale_(scale) {}

  // Makes the folder of a sequence (what cannot be made fails the first
  // capture, with the file's name) and opens a GIF.
  [[nodiscard]] bool Open(std::string* error);
  // Capture k, shown for `delayCs` in a GIF.
  [[nodiscard]] bool Add(platform::Image image, size_t k, int delayCs, std::string* error);
  // Finishes a GIF, or puts a sequence's files or the single PNG in place
  // (a BMP is in place by then; the PNG's flush to the disk began as it was
  // written, so the caller's work meanwhile overlaps the wait). A
  // RecordingOutput destroyed unclosed leaves no new file.
  [[nodiscard]] bool Close(std::string* error);

 private:
  std::string out_;
  OutputKind kind_;
  int scale_;
  GifWriter gif_;
  platform::SafeFileSeries series_;
  std::shared_ptr<EncodedCapture> last_;  // a sequence's last PNG capture
  std::unique_ptr<platform::SafeFile> pending_;  // the single PNG, until Close
};

}  // namespace vk::app
