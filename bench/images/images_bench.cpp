// What pictures cost: a PNG frame against a GIF frame of the same capture,
// a frame at scale 4 against one at scale 1, the GIF's size against
// gifsicle -O3 of the same file, and the peak memory of the longest sign
// recorded from the whole screen at scale 4.
//
// The frames are real ones: the program records them once, as numbered PNG
// files, into a scratch folder that the run removes again. Ratios are taken
// side by side in the same iterations, so a busy machine moves both halves.
//
//   sign   --length 30 --led-type 1 (210 x 56), 50 frames
//   red    --length 300 --led-type 3, 20 frames
//   screen --length 1999 --capture screen (2192 x 480), 10 frames
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "vantik/record/gif_writer.h"
#include "internal.h"
#include "vantik/platform.hpp"

namespace {

namespace fs = std::filesystem;
using vk::platform::Image;

struct Fixture {
  const char* name;
  std::vector<std::string> args;
};

const Fixture kFixtures[] = {
    {"sign", {"--length", "30", "--led-type", "1", "--for", "10s"}},
    {"red", {"--length", "300", "--led-type", "3", "--for", "4s"}},
    {"screen", {"--length", "1999", "--capture", "screen", "--for", "2s"}},
};

// Runs a program and waits for it; its exit status (-1 if it could not run).
int RunChild(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> a;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    if (!std::freopen("/dev/null", "w", stderr)) _exit(126);
    execv(a[0], a.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Scratch {
 public:
  Scratch() : dir_(fs::temp_directory_path() / ("vantik_images_bench_" + std::to_string(getpid()))) {
    fs::create_directories(dir_);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

Scratch& Dir() {
  static Scratch scratch;
  return scratch;
}

// The frames of one fixture, recorded on first use; empty if the program
// could not make them.
const std::vector<Image>& Frames(int fixture) {
  static std::map<int, std::vector<Image>> cache;
  auto it = cache.find(fixture);
  if (it != cache.end()) return it->second;
  std::vector<Image>& frames = cache[fixture];
  const fs::path folder = Dir().dir() / kFixtures[fixture].name;
  std::vector<std::string> argv = {VANTIK_EXE, "record"};
  for (const std::string& a : kFixtures[fixture].args) argv.push_back(a);
  argv.push_back("-o");
  argv.push_back((folder / "%04d.png").string());
  if (RunChild(argv) != 0) return frames;
  for (int k = 0;; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", k);
    Image image;
    if (!vk::platform::ReadPng((folder / name).string(), &image)) break;
    frames.push_back(std::move(image));
  }
  return frames;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A GIF writer that starts a new file after every pass over the frames, so
// the scratch folder stays small however long the run.
class GifSink {
 public:
  explicit GifSink(std::string path) : path_(std::move(path)) {}
  ~GifSink() {
    std::string error;
    if (open_) (void)gif_.Close(&error);
  }
  bool Add(const Image& image, int scale, bool restart) {
    std::string error;
    if (restart && open_) {
      (void)gif_.Close(&error);
      open_ = false;
    }
    if (!open_) open_ = gif_.Open(path_, &error);
    return open_ && gif_.AddFrame(image, 20, &error, scale);
  }

 private:
  std::string path_;
  vk::app::GifWriter gif_;
  bool open_ = false;
};

// Each capture as a PNG and as a GIF frame, timed apart, in ns a captured
// pixel: the PNG encoded into an open stream (what the encoder costs, as the
// GIF writer writes into its one open file) and as a file of its own (what
// a numbered frame costs, with the file's creation and rename), and the
// encoder's time over the GIF's (the bound is 1).
void PngVsGif(benchmark::State& state) {
  const int fixture = static_cast<int>(state.range(0));
  const int scale = static_cast<int>(state.range(1));
  const std::vector<Image>& frames = Frames(fixture);
  if (frames.empty()) return state.SkipWithError("the program did not record the frames");
  const std::string png = (Dir().dir() / "frame.png").string();
  std::FILE* sink = std::fopen("/dev/null", "wb");
  if (!sink) return state.SkipWithError("cannot open /dev/null");
  GifSink gif((Dir().dir() / "frames.gif").string());
  double encodeSeconds = 0, fastSeconds = 0, fileSeconds = 0, gifSeconds = 0, pixels = 0;
  size_t k = 0;
  for (auto _ : state) {
    const Image& image = frames[k];
    auto start = std::chrono::steady_clock::now();
    if (!vk::platform::internal::EncodePng(image, scale, sink, vk::platform::internal::PngEffort::Small))
      return state.SkipWithError("EncodePng failed");
    encodeSeconds += Seconds(start);
    start = std::chrono::steady_clock::now();
    if (!vk::platform::internal::EncodePng(image, scale, sink, vk::platform::internal::PngEffort::Fast))
      return state.SkipWithError("EncodePng failed");
    fastSeconds += Seconds(start);
    start = std::chrono::steady_clock::now();
    if (!vk::platform::WritePng(image, png, nullptr, scale)) return state.SkipWithError("WritePng failed");
    fileSeconds += Seconds(start);
    start = std::chrono::steady_clock::now();
    if (!gif.Add(image, scale, k == 0)) return state.SkipWithError("AddFrame failed");
    gifSeconds += Seconds(start);
    pixels += static_cast<double>(image.pixels.size());
    k = (k + 1) % frames.size();
  }
  std::fclose(sink);
  state.counters["png_ns_px"] = encodeSeconds * 1e9 / pixels;
  state.counters["png_fast_ns_px"] = fastSeconds * 1e9 / pixels;
  state.counters["png_over_fast"] = encodeSeconds / fastSeconds;
  state.counters["fast_over_gif"] = fastSeconds / gifSeconds;
  state.counters["png_file_ns_px"] = fileSeconds * 1e9 / pixels;
  state.counters["gif_ns_px"] = gifSeconds * 1e9 / pixels;
  state.counters["png_over_gif"] = encodeSeconds / gifSeconds;
  state.counters["png_bytes"] = static_cast<double>(fs::file_size(png));
}
BENCHMARK(PngVsGif)
    ->ArgNames({"fixture", "scale"})
    ->ArgsProduct({{0, 1, 2}, {1}})
    ->Unit(benchmark::kMicrosecond);

// The same captures written at scale 4 and at scale 1, as GIF frames and as
// PNGs encoded into a stream; the time of a scale-4 frame over that of a scale-1 frame.
void Scale4VsScale1(benchmark::State& state) {
  const int fixture = static_cast<int>(state.range(0));
  const bool asPng = state.range(1) != 0;
  const std::vector<Image>& frames = Frames(fixture);
  if (frames.empty()) return state.SkipWithError("the program did not record the frames");
  std::FILE* sink = std::fopen("/dev/null", "wb");
  if (!sink) return state.SkipWithError("cannot open /dev/null");
  GifSink one((Dir().dir() / "one.gif").string()), four((Dir().dir() / "four.gif").string());
  double seconds[2] = {0, 0};
  size_t k = 0;
  for (auto _ : state) {
    const Image& image = frames[k];
    for (int i = 0; i < 2; ++i) {
      const int scale = i == 0 ? 1 : 4;
      const auto start = std::chrono::steady_clock::now();
      const bool ok = asPng ? vk::platform::internal::EncodePng(image, scale, sink, vk::platform::internal::PngEffort::Small) : (i == 0 ? one : four).Add(image, scale, k == 0);
      seconds[i] += Seconds(start);
      if (!ok) return state.SkipWithError("writing a frame failed");
    }
    k = (k + 1) % frames.size();
  }
  std::fclose(sink);
  const double n = static_cast<double>(state.iterations());
  state.counters["scale1_us"] = seconds[0] * 1e6 / n;
  state.counters["scale4_us"] = seconds[1] * 1e6 / n;
  state.counters["scale4_over_scale1"] = seconds[1] / seconds[0];
}
BENCHMARK(Scale4VsScale1)
    ->ArgNames({"fixture", "png"})
    ->ArgsProduct({{0, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// A whole recording as one GIF, then the same file through gifsicle -O3;
// the bytes of each and ours over gifsicle's (the bound is 1.05).
void GifSizeVsGifsicle(benchmark::State& state) {
  const int fixture = static_cast<int>(state.range(0));
  const int scale = static_cast<int>(state.range(1));
  const std::vector<Image>& frames = Frames(fixture);
  if (frames.empty()) return state.SkipWithError("the program did not record the frames");
  const std::string ours = (Dir().dir() / "whole.gif").string();
  const std::string peer = (Dir().dir() / "whole-O3.gif").string();
  for (auto _ : state) {
    vk::app::GifWriter gif;
    std::string error;
    bool ok = gif.Open(ours, &error);
    for (size_t k = 0; ok && k < frames.size(); ++k) ok = gif.AddFrame(frames[k], vk::app::FrameDelayCs(static_cast<int>(k), 5), &error, scale);
    if (!ok || !gif.Close(&error)) return state.SkipWithError(error.c_str());
  }
  if (RunChild({GIFSICLE_EXE, "-O3", ours, "-o", peer}) != 0) return state.SkipWithError("gifsicle -O3 failed");
  const double a = static_cast<double>(fs::file_size(ours)), b = static_cast<double>(fs::file_size(peer));
  state.counters["bytes"] = a;
  state.counters["gifsicle_bytes"] = b;
  state.counters["over_gifsicle"] = a / b;
}
BENCHMARK(GifSizeVsGifsicle)
    ->ArgNames({"fixture", "scale"})
    ->Args({0, 1})
    ->Args({0, 4})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({2, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The program recording the widest sign from the whole screen at scale 4
// (8768 x 1920 pixels a frame): its peak resident size (the bound is 40 MB),
// as /usr/bin/time reports it. time runs the program itself, so the figure
// is the program's alone and not this process's, which a child forked from
// here would carry until its exec.
void RecordPeakMemory(benchmark::State& state) {
  const std::string out = (Dir().dir() / "peak.gif").string();
  const std::string report = (Dir().dir() / "peak.txt").string();
  for (auto _ : state) {
    if (RunChild({TIME_EXE, "-f", "%M", "-o", report, VANTIK_EXE, "record", "--length", "1999", "--capture", "screen",
                  "--scale", "4", "--for", "10s", "-o", out}) != 0)
      return state.SkipWithError("vantik record failed");
  }
  long peakKb = 0;
  if (std::FILE* f = std::fopen(report.c_str(), "r")) {
    if (std::fscanf(f, "%ld", &peakKb) != 1) peakKb = 0;
    std::fclose(f);
  }
  if (peakKb <= 0) return state.SkipWithError("time reported no peak");
  state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
  state.counters["gif_bytes"] = static_cast<double>(fs::file_size(out));
}
BENCHMARK(RecordPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- Whole recordings, as the program writes them ---------------------------
//
// Eight recordings that differ in caption, Length, LedType, Flash, what is
// captured and the scale; some capture faster than the sign moves, so
// captures repeat, and one flashes at scale 3.
struct Recording {
  const char* name;
  std::vector<std::string> args;
};
const Recording kRecordings[] = {
    {"Length 17, LedType 1, Hello", {"--length", "17", "--led-type", "1", "--caption", "Hello", "--for", "6s"}},
    {"Length 333, LedType 3, 20 a second", {"--length", "333", "--led-type", "3", "--caption", "Open 9 to 5", "--fps", "20", "--for", "4s"}},
    {"Length 1999, the screen", {"--length", "1999", "--capture", "screen", "--for", "2s"}},
    {"Length 40, LedType 0, Flash at scale 3", {"--length", "40", "--led-type", "0", "--flash", "--scale", "3", "--for", "4s"}},
    {"Length 17, LedType 2, Flash, 10 a second", {"--length", "17", "--led-type", "2", "--flash", "--fps", "10", "--for", "6s"}},
    {"Length 333, LedType 1, the form", {"--length", "333", "--led-type", "1", "--capture", "form", "--for", "3s"}},
    {"Length 60, LedType 3, disabled", {"--length", "60", "--led-type", "3", "--disabled", "--for", "3s"}},
    {"Length 30, LedType 3 at scale 2, 25 a second", {"--length", "30", "--led-type", "3", "--caption", "vantik", "--scale", "2", "--fps", "25", "--for", "4s"}},
};

// Records recording r into `out` (a GIF, a numbered pattern or one picture),
// with `more` arguments; true if the program succeeded.
bool RecordTo(int r, const std::string& out, const std::vector<std::string>& more = {}) {
  std::vector<std::string> argv = {VANTIK_EXE, "record"};
  for (const std::string& a : kRecordings[r].args) argv.push_back(a);
  for (const std::string& a : more) argv.push_back(a);
  argv.push_back("-o");
  argv.push_back(out);
  return RunChild(argv) == 0;
}

// The numbered PNG files in a folder, in order.
std::vector<fs::path> Numbered(const fs::path& folder) {
  std::vector<fs::path> files;
  for (int k = 0;; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", k);
    if (!fs::exists(folder / name)) break;
    files.push_back(folder / name);
  }
  return files;
}

// A GIF as a viewer shows it: the canvas after each frame, repeated for as
// many captures as the frame's delay lasts (`captureCs` hundredths each, the
// last capture of a frame taking what is left of a delay that does not
// divide). False with `why` when the file cannot be read.
bool ShownCaptures(const std::string& path, const std::vector<int>& delaysCs, std::vector<Image>* shown,
                   std::string* why) {
  int err = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
  if (!gif || DGifSlurp(gif) != GIF_OK) {
    *why = "the GIF cannot be read";
    if (gif) DGifCloseFile(gif, &err);
    return false;
  }
  Image canvas{gif->SWidth, gif->SHeight, std::vector<uint32_t>(static_cast<size_t>(gif->SWidth) * gif->SHeight, 0)};
  size_t capture = 0;
  for (int i = 0; i < gif->ImageCount; ++i) {
    GraphicsControlBlock gcb{};
    DGifSavedExtensionToGCB(gif, i, &gcb);
    const SavedImage& f = gif->SavedImages[i];
    const ColorMapObject* map = f.ImageDesc.ColorMap ? f.ImageDesc.ColorMap : gif->SColorMap;
    for (int y = 0; y < f.ImageDesc.Height; ++y)
      for (int x = 0; x < f.ImageDesc.Width; ++x) {
        const int index = f.RasterBits[y * f.ImageDesc.Width + x];
        if (index == gcb.TransparentColor) continue;
        const GifColorType c = map->Colors[index];
        canvas.pixels[static_cast<size_t>(f.ImageDesc.Top + y) * canvas.width + f.ImageDesc.Left + x] =
            static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue;
      }
    // The frame stands for the captures whose delays add up to its own.
    int left = gcb.DelayTime;
    do {
      shown->push_back(canvas);
      left -= capture < delaysCs.size() ? delaysCs[capture] : left;
      ++capture;
    } while (left > 0);
  }
  DGifCloseFile(gif, &err);
  return true;
}

// Recording r as one GIF and as numbered PNGs: the GIF's bytes against
// gifsicle -O3 of the same file, after checking that every capture the GIF
// shows is the PNG of that capture, pixel for pixel (`checked`, the
// captures compared).
void GifVsGifsicle(benchmark::State& state) {
  const int r = static_cast<int>(state.range(0));
  const fs::path folder = Dir().dir() / ("recording" + std::to_string(r));
  const std::string gif = (folder / "all.gif").string(), peer = (folder / "all-O3.gif").string();
  for (auto _ : state) {
    fs::remove_all(folder);
    fs::create_directories(folder / "png");
    if (!RecordTo(r, gif) || !RecordTo(r, (folder / "png" / "%04d.png").string()))
      return state.SkipWithError("vantik record failed");
  }
  if (RunChild({GIFSICLE_EXE, "-O3", gif, "-o", peer}) != 0) return state.SkipWithError("gifsicle -O3 failed");
  const std::vector<fs::path> pngs = Numbered(folder / "png");
  std::vector<int> delays;
  // Captures at --fps (5 unless given), shown FrameDelayCs each.
  int fps = 5;
  const auto& args = kRecordings[r].args;
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--fps") fps = std::stoi(args[i + 1]);
  for (size_t k = 0; k < pngs.size(); ++k) delays.push_back(vk::app::FrameDelayCs(static_cast<int>(k % fps), fps));
  std::vector<Image> shown;
  std::string why;
  if (!ShownCaptures(gif, delays, &shown, &why)) return state.SkipWithError(why.c_str());
  if (shown.size() != pngs.size()) return state.SkipWithError("the GIF shows another number of captures than were taken");
  for (size_t k = 0; k < pngs.size(); ++k) {
    Image png;
    if (!vk::platform::ReadPng(pngs[k].string(), &png)) return state.SkipWithError("a PNG cannot be read");
    const Image& g = shown[k];
    if (g.width != png.width || g.height != png.height)
      return state.SkipWithError("a GIF frame has another size than its capture");
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x)
        if (g.At(x, y) != (png.At(x, y) & 0xFFFFFF))
          return state.SkipWithError(("capture " + std::to_string(k) + " differs from its PNG").c_str());
  }
  const double a = static_cast<double>(fs::file_size(gif)), b = static_cast<double>(fs::file_size(peer));
  state.counters["bytes"] = a;
  state.counters["gifsicle_bytes"] = b;
  state.counters["over_gifsicle"] = a / b;
  state.counters["checked"] = static_cast<double>(pngs.size());
}
BENCHMARK(GifVsGifsicle)->ArgName("recording")->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(1);

// Recording r as the program writes it, a numbered series (snapshot 0) or
// one picture at its start (snapshot 1), against optipng -o2 of the same
// files: the bytes of each.
void PngVsOptipng(benchmark::State& state) {
  const int r = static_cast<int>(state.range(0));
  const bool snapshot = state.range(1) != 0;
  const fs::path folder = Dir().dir() / ("optipng" + std::to_string(r));
  std::vector<fs::path> files;
  for (auto _ : state) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string out = (folder / (snapshot ? "0000.png" : "%04d.png")).string();
    if (!RecordTo(r, out)) return state.SkipWithError("vantik record failed");
  }
  files = Numbered(folder);
  if (files.empty()) return state.SkipWithError("no PNG was written");
  double ours = 0, peer = 0;
  for (const fs::path& f : files) {
    const fs::path copy = fs::path(f).replace_extension(".o2.png");
    fs::copy_file(f, copy, fs::copy_options::overwrite_existing);
    if (RunChild({OPTIPNG_EXE, "-quiet", "-o2", copy.string()}) != 0) return state.SkipWithError("optipng -o2 failed");
    ours += static_cast<double>(fs::file_size(f));
    peer += static_cast<double>(fs::file_size(copy));
  }
  state.counters["bytes"] = ours;
  state.counters["optipng_bytes"] = peer;
  state.counters["over_optipng"] = ours / peer;
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(PngVsOptipng)
    ->ArgNames({"recording", "snapshot"})
    ->Args({0, 0})
    ->Args({3, 0})
    ->Args({1, 0})
    ->Args({2, 1})
    ->Args({5, 1})
    ->Args({7, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The wall time of `vantik record` writing 60 s at 20 captures a second as
// numbered PNG files on a disk, against the same recording as one GIF, each
// run in turn within an iteration: a sign of Length 30 (LedType 1) and of
// Length 300 (LedType 3). The files go beside the scratch folder, on the
// file system of the temporary folder.
void SeriesVsGif(benchmark::State& state) {
  const std::string length = std::to_string(state.range(0)), type = state.range(0) == 30 ? "1" : "3";
  const fs::path folder = Dir().dir() / ("series" + length);
  double seriesSeconds = 0, gifSeconds = 0;
  for (auto _ : state) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int i = 0; i < 2; ++i) {
      const std::string out = (folder / (i == 0 ? "%04d.png" : "all.gif")).string();
      const auto start = std::chrono::steady_clock::now();
      if (RunChild({VANTIK_EXE, "record", "--length", length, "--led-type", type, "--fps", "20", "--for", "60s", "-o", out}) != 0)
        return state.SkipWithError("vantik record failed");
      (i == 0 ? seriesSeconds : gifSeconds) += Seconds(start);
    }
  }
  state.counters["files"] = static_cast<double>(Numbered(folder).size());
  state.counters["series_s"] = seriesSeconds / static_cast<double>(state.iterations());
  state.counters["gif_s"] = gifSeconds / static_cast<double>(state.iterations());
  state.counters["series_over_gif"] = seriesSeconds / gifSeconds;
}
BENCHMARK(SeriesVsGif)->ArgName("length")->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
