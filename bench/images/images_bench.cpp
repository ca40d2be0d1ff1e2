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
#include <sys/wait.h>
#include <unistd.h>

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
  double encodeSeconds = 0, fileSeconds = 0, gifSeconds = 0, pixels = 0;
  size_t k = 0;
  for (auto _ : state) {
    const Image& image = frames[k];
    auto start = std::chrono::steady_clock::now();
    if (!vk::platform::internal::EncodePng(image, scale, sink, vk::platform::internal::PngEffort::Small)) return state.SkipWithError("EncodePng failed");
    encodeSeconds += Seconds(start);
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

}  // namespace
