// recording_output.cpp: the names `record` takes for its output, and the
// writing of its captures.
#include "vantik/record/recording_output.h"

#include <cctype>
#include <filesystem>
#include <utility>

#include "vantik/cli.hpp"

namespace vk::app {
// Sorts an output name into a GIF, a numbered sequence or a single picture, then writes captures
// accordingly. ClassifyOutput decides the kind, and the other functions rely on a name it
// accepted. A RecordingOutput is opened, given its captures through Add, then closed: GIF frames
// go to one writer, sequence files to a series that Close commits, and a single PNG to a pending
// file that Close commits.
OutputKind ClassifyOutput(const std::string& out, std::string* why) {
  const bool image = EndsWithNoCase(out, ".png") || EndsWithNoCase(out, ".bmp");
  size_t conversions = 0;
  size_t lastConversion = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '%') continue;
    if (i + 1 < out.size() && out[i + 1] == '%') {
      ++i;
      continue;
    }
    // At most two digits are taken, so a width never passes 99: in %04d j stops on the d, in %123d
    // it stops on the 3 and the name is refused.
    size_t j = i + 1;
    while (j < out.size() && std::isdigit(static_cast<unsigned char>(out[j])) && j - i <= 2) ++j;
    if (j >= out.size() || out[j] != 'd') {
      *why = "a numbered name takes one %d (or %04d and the like) and nothing else after a %";
      return OutputKind::Bad;
    }
    ++conversions;
    lastConversion = i;
    i = j;
  }
  if (EndsWithNoCase(out, ".gif")) {
    if (conversions == 0) return OutputKind::Gif;
    *why = "a GIF holds every frame; give it a plain name such as sign.gif";
    return OutputKind::Bad;
  }
  if (!image) {
    *why = "write OUT.gif, a numbered name such as frames/%04d.png, or one .png or .bmp";
    return OutputKind::Bad;
  }
  if (conversions > 1) {
    *why = "a numbered name takes exactly one %d";
    return OutputKind::Bad;
  }
  // One folder for every capture, made before the first: a %d in a
  // folder's name would ask for a folder a capture.
  if (conversions == 1 && out.find('/', lastConversion) != std::string::npos) {
    *why = "the %d goes in the file's name, not in a folder's (write frames/%04d.png)";
    return OutputKind::Bad;
  }
  return conversions == 1 ? OutputKind::Sequence : OutputKind::Snapshot;
}

std::string SequenceFileName(const std::string& pattern, int k) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out += pattern[i];
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Needs a pattern ClassifyOutput accepted: j then stops on the d, and i = j steps over it.
    // With %04d and k = 7, three zeros go before the 7, giving 0007; 12345 is longer than the
    // width and stays whole.
    size_t j = i + 1;
    int width = 0;
    while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) width = width * 10 + (pattern[j++] - '0');
    std::string number = std::to_string(k);
    if (static_cast<int>(number.size()) < width) number.insert(0, static_cast<size_t>(width) - number.size(), '0');
    out += number;
    i = j;
  }
  return out;
}

void ScaleUp(platform::Image* image, int k) {
  if (k <= 1) return;
  // A reference, not a copy, so the result is built apart and moved in last. With k = 3, columns 0
  // to 2 all read source column 0.
  const platform::Image& in = *image;
  platform::Image out{in.width * k, in.height * k, {}};
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.pixels[static_cast<size_t>(y) * out.width + x] = in.At(x / k, y / k);
  *image = std::move(out);
}

bool RecordingOutput::Open(std::string* error) {
  if (kind_ == OutputKind::Sequence) {
    // Any number gives the same folder, since ClassifyOutput refuses a conversion before a slash;
    // 0 will do.
    const std::filesystem::path parent = std::filesystem::path(SequenceFileName(out_, 0)).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  }
  return kind_ != OutputKind::Gif || gif_.Open(out_, error);
}

bool RecordingOutput::Add(platform::Image image, size_t k, int delayCs, std::string* error) {
  if (kind_ == OutputKind::Gif) return gif_.AddFrame(image, delayCs, error, scale_);
  const bool sequence = kind_ == OutputKind::Sequence;
  const std::string path = sequence ? SequenceFileName(out_, static_cast<int>(k)) : out_;
  platform::SafeFileSeries* series = sequence ? &series_ : nullptr;
  if (EndsWithNoCase(path, ".bmp")) {
    ScaleUp(&image, scale_);
    return platform::WriteBmp(image, path, error, series);
  }
  if (!sequence) {
    // Flushed to the disk while the run ends; Close puts it in place.
    pending_ = std::make_unique<platform::SafeFile>();
    return platform::StartWritePng(image, path, pending_.get(), error, scale_);
  }
  // Encoded on the series' threads while the next captures are made. A
  // capture equal to the one before (a sign captured faster than it moves)
  // is the same file: its bytes are made once.
  if (!last_ || image != last_->image) last_ = std::make_shared<EncodedCapture>(std::move(image), scale_);
  const size_t weight = last_->image.pixels.size() * sizeof(last_->image.pixels[0]);
  // The function holds its own share of the capture, so it outlives last_ moving on to a newer
  // one.
  return series_.WriteMade(
      path, [capture = last_](std::string* bytes) { return capture->Bytes(bytes); }, weight,
      "the PNG could not be written", error);
}

bool EncodedCapture::Bytes(std::string* out) {
  // Files sharing a capture may ask from several threads; one encodes while the others wait. An
  // empty result is kept too, so each of them reports failure.
  std::call_once(once_, [this] { bytes_ = platform::EncodePngFile(image, scale_); });
  *out = bytes_;
  return !bytes_.empty();
}

bool RecordingOutput::Close(std::string* error) {
  if (kind_ == OutputKind::Gif) return gif_.Close(error);
  // Nothing is pending after a BMP, which Add wrote itself, or when no capture came; both count as
  // success.
  if (kind_ == OutputKind::Snapshot) return !pending_ || pending_->Commit(error);
  return series_.Commit(error);
}

}  // namespace vk::app
