// What one scroll tick of a Lumaro sign costs, and whether the sign keeps
// time: the whole tick through the real loop, host, control module and
// platform, beside a hand-written bound that does the same copies directly;
// a period of a form with 1, 2 and 20 signs, each with its own copy of the
// module's data or with the one shared state;
// the heap allocations of a steady tick, counted by a counting allocator;
// and a live run on the real clock, with and without a load on every core.
//
// The bound does what a tick must do at the least: one scroll step of the
// engine, one copy of the lit or dark picture per visible LED (memcpy of
// each picture row) into a frame of the sign's size made once beforehand,
// and one copy of that frame into a window buffer of the control window's
// size. The tick and the bound run in the same binary and the same run, so
// their ratio is taken side by side.
//
// Besides the Google Benchmark command line, the binary takes
//   --callgrind tick|bound LENGTH LEDTYPE TICKS
// which runs TICKS ticks (after a warm-up) with callgrind's collection
// switched on around them only, for instructions per tick under
// `valgrind --tool=callgrind --collect-atstart=no`.
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vantik/engine/engine.h"
#include "vantik/host.hpp"
#include "vantik/platform.hpp"

// ---- The counting allocator ---------------------------------------------
//
// Every allocation of the process goes through malloc and its siblings
// (operator new of the C++ library calls malloc), and the program's own
// definitions take the place of the C library's in every shared library,
// the dynamically loaded control module included. They count while
// `gCounting` is set and hand on to the C library's allocator.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

std::atomic<bool> gCounting{false};
std::atomic<uint64_t> gAllocations{0};
std::atomic<uint64_t> gAllocatedBytes{0};

void CountAllocation(size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    gAllocatedBytes.fetch_add(size, std::memory_order_relaxed);
  }
}

}  // namespace

extern "C" {
void* malloc(size_t size) {
  CountAllocation(size);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  CountAllocation(count * size);
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  CountAllocation(size);
  return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t alignment, size_t size) {
  CountAllocation(size);
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  CountAllocation(size);
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  CountAllocation(size);
  void* p = __libc_memalign(alignment, size);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}

namespace {

// Counts the frames the platform presents: one per scroll tick, as only a
// scroll tick draws into the control window.
class FrameCounter : public vk::platform::DisplayDriver {
 public:
  void Present() override { ++frames; }
  void Poll(int timeoutMs) override { std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs)); }
  int64_t frames = 0;
};

FrameCounter gFrames;

// A form with one Lumaro control of the given Length and LedType (or
// `count` of them, each with its own copy of the module's data or all with
// the one shared state), as wide as the host lets a control be (32767
// twips) and as high as its sign, on the virtual clock; a few ticks have
// run, so whatever the first ticks set up is in place.
class Sign {
 public:
  Sign(int length, int ledType, int count = 1,
       vk::platform::ModuleState state = vk::platform::ModuleState::PerControl, int others = 0) {
    vk::host::Reset();
    vk::platform::Reset();
    if (!vk::platform::SetModuleState(state)) Fail("the module state cannot be chosen");
    vk::platform::UseClock(vk::platform::ClockKind::Virtual, 0);
    vk::platform::SetModulePath({VANTIK_MODULE_DIR});
    if (const vk::host::Status s = vk::host::LoadControlModule("VANTIK"); !s) Fail(s.message);
    const vk::host::FormId form = vk::host::NewForm();
    for (int i = 0; i < count; ++i) {
      hctl_ = vk::host::AddControl(form, "Lumaro");
      if (!hctl_) Fail("no Lumaro control");
      Set("Width", "32767");
      Set("Height", std::to_string(15 * 8 * 7));
      Set("Length", std::to_string(length));
      Set("LedType", std::to_string(ledType));
    }
    // The host's standard controls around the sign, below it in rows of
    // twenty: labels, buttons, text boxes, check boxes and option buttons.
    static const char* const kClasses[] = {"Label", "CommandButton", "TextBox", "CheckBox", "OptionButton"};
    for (int i = 0; i < others; ++i) {
      const HCTL c = vk::host::AddControl(form, kClasses[i % 5]);
      if (!c) Fail(std::string("no ") + kClasses[i % 5]);
      for (const auto& [name, value] : {std::pair<const char*, std::string>{"Left", std::to_string(120 + 1200 * (i % 20))},
                                        {"Top", std::to_string(15 * 8 * 7 + 240 + 360 * (i / 20))},
                                        {"Width", "1100"},
                                        {"Height", "300"},
                                        {"Caption", "Control " + std::to_string(i)}})
        if (name != std::string("Caption") || i % 5 != 2)
          if (const vk::host::Status st = vk::host::SetProperty(c, name, value); !st) Fail(st.message);
    }
    copyBytes_ = vk::platform::ModuleInstanceSize(GetModuleHandle("VANTIK"));
    vk::platform::SetDisplayDriver(&gFrames);
    time_ = vk::platform::Now();
    for (int i = 0; i < 10; ++i) Tick();
  }
  ~Sign() {
    vk::platform::SetDisplayDriver(nullptr);
    vk::host::Reset();
    vk::platform::Reset();
  }
  Sign(const Sign&) = delete;
  Sign& operator=(const Sign&) = delete;

  // One scroll tick of every sign through the loop: the clock moves one
  // period on.
  void Tick() {
    time_ += 200;
    (void)vk::platform::RunUntil(time_);
  }
  // What one copy of the module's data holds.
  [[nodiscard]] size_t CopyBytes() const { return copyBytes_; }
  [[nodiscard]] RECT Client() const {
    RECT r{};
    GetClientRect(vk::host::ControlWindow(hctl_), &r);
    return r;
  }

 private:
  [[noreturn]] static void Fail(const std::string& why) {
    std::fprintf(stderr, "sign_bench: %s\n", why.c_str());
    std::exit(1);
  }
  void Set(const std::string& name, const std::string& value) {
    if (const vk::host::Status s = vk::host::SetProperty(hctl_, name, value); !s) Fail(s.message);
  }
  HCTL hctl_ = 0;  // the last one made
  uint32_t time_ = 0;
  size_t copyBytes_ = 0;
};

// The hand-written bound of one tick on a window of `windowWidth` x
// `windowHeight` pixels. The picture size is a constant of each look's
// copy, so every picture row is a copy of a known size the compiler makes
// a few moves of, as a hand-written copy of one known picture would be.
class Bound {
 public:
  Bound(int length, int ledType, int windowWidth, int windowHeight)
      : small_(ledType == 0 || ledType == 2),
        across_(length),
        w_(small_ ? 4 : 7),
        h_(small_ ? 5 : 8),
        on_(static_cast<size_t>(w_) * h_, 0xC0C0C0),
        off_(static_cast<size_t>(w_) * h_, 0x808080),
        frameWidth_(w_ * length),
        frameHeight_(h_ * 7),
        frame_(static_cast<size_t>(frameWidth_) * frameHeight_),
        windowWidth_(windowWidth),
        windowHeight_(windowHeight),
        window_(static_cast<size_t>(windowWidth) * windowHeight) {
    vfnReset_Display_State();
    vfnCreate_Matrix("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    Text_Length = 36;
    Leds_Accross = static_cast<int16_t>(length);
    Leds_Down = 6;
    for (int i = 0; i < 10; ++i) Tick();
  }

  void Tick() {
    vfnScroll_Matrix(Leds_Accross);
    if (small_)
      Paint<4, 5>();
    else
      Paint<7, 8>();
    const int width = std::min(frameWidth_, windowWidth_);
    const int height = std::min(frameHeight_, windowHeight_);
    for (int y = 0; y < height; ++y)
      std::memcpy(window_.data() + static_cast<size_t>(y) * windowWidth_,
                  frame_.data() + static_cast<size_t>(y) * frameWidth_, static_cast<size_t>(width) * sizeof(uint32_t));
    benchmark::DoNotOptimize(window_.data());
    benchmark::ClobberMemory();
  }

 private:
  template <int W, int H>
  void Paint() {
    for (int c = 0; c < across_; ++c)
      for (int r = 0; r < 7; ++r) {
        const int16_t v = iDisplay_Matrix[c][r];
        const bool lit = bInverse == 1 ? v == 0 : v == 1;
        const uint32_t* from = (lit ? on_ : off_).data();
        uint32_t* to = frame_.data() + static_cast<size_t>(r) * H * frameWidth_ + static_cast<size_t>(c) * W;
        for (int y = 0; y < H; ++y)
          std::memcpy(to + static_cast<size_t>(y) * frameWidth_, from + y * W, W * sizeof(uint32_t));
      }
  }

  bool small_;
  int across_, w_, h_;
  std::vector<uint32_t> on_, off_;
  int frameWidth_, frameHeight_;
  std::vector<uint32_t> frame_;
  int windowWidth_, windowHeight_;
  std::vector<uint32_t> window_;
};

Bound MakeBound(int length, int ledType) {
  RECT client{};
  {
    const Sign sign(length, ledType);
    client = sign.Client();
  }
  return Bound(length, ledType, client.right, client.bottom);
}

void Tick(benchmark::State& state) {
  Sign sign(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int64_t framesBefore = gFrames.frames;
  const uint64_t allocationsBefore = gAllocations.load();
  const uint64_t bytesBefore = gAllocatedBytes.load();
  gCounting = true;
  for (auto _ : state) sign.Tick();
  gCounting = false;
  const auto ticks = static_cast<double>(state.iterations());
  if (gFrames.frames - framesBefore != state.iterations())
    state.SkipWithError("the control did not paint exactly once a tick");
  state.counters["allocations_per_tick"] = static_cast<double>(gAllocations.load() - allocationsBefore) / ticks;
  state.counters["bytes_per_tick"] = static_cast<double>(gAllocatedBytes.load() - bytesBefore) / ticks;
}

void Tick_Bound(benchmark::State& state) {
  Bound bound = MakeBound(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) bound.Tick();
}

// Length, LedType: the default sign, a wide one and the widest, in the
// large look (1) and the small one (0).
void Signs(benchmark::internal::Benchmark* b) {
  for (int length : {30, 300, 1999})
    for (int type : {1, 0}) b->Args({length, type});
}
BENCHMARK(Tick)->Apply(Signs)->Unit(benchmark::kMicrosecond);
BENCHMARK(Tick_Bound)->Apply(Signs)->Unit(benchmark::kMicrosecond);

// The tick of a sign (Length 300, LedType 1) on a form with range 0 of the
// host's standard controls around it: the controls are not repainted by
// the sign's tick, so it costs what the sign alone costs.
void Tick_Among(benchmark::State& state) {
  Sign sign(300, 1, 1, vk::platform::ModuleState::PerControl, static_cast<int>(state.range(0)));
  const int64_t framesBefore = gFrames.frames;
  for (auto _ : state) sign.Tick();
  if (gFrames.frames - framesBefore != state.iterations())
    state.SkipWithError("the form did not present exactly once a tick");
}
BENCHMARK(Tick_Among)->Arg(0)->Arg(200)->ArgName("controls")->Unit(benchmark::kMicrosecond);

// One 200 ms period of a form with range 0 signs, range 1 = 0 each with its
// own data (every tick but a lone sign's puts that sign's copy in place and
// keeps the previous one's), 1 with the one shared state. copy_bytes: what
// one copy of the module's data holds.
void Tick_Signs(benchmark::State& state) {
  Sign signs(30, 1, static_cast<int>(state.range(0)),
             state.range(1) == 0 ? vk::platform::ModuleState::PerControl : vk::platform::ModuleState::Shared);
  for (auto _ : state) signs.Tick();
  state.counters["copy_bytes"] = static_cast<double>(signs.CopyBytes());
}
BENCHMARK(Tick_Signs)
    ->ArgsProduct({{1, 2, 20}, {0, 1}})
    ->ArgNames({"signs", "shared"})
    ->Unit(benchmark::kMicrosecond);

// A load on every core for as long as it lives: one thread per core, each
// stirring a buffer of its own (256 KB, so caches and memory are busy too)
// until it is told to stop. Bounded in threads, memory and time.
class CoreLoad {
 public:
  CoreLoad() {
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
      threads_.emplace_back([this] {
        std::vector<uint32_t> buffer(64 * 1024, 1);
        uint32_t x = 1;
        while (!stop_.load(std::memory_order_relaxed))
          for (uint32_t& v : buffer) v = x = x * 1664525u + 1013904223u + v;
        benchmark::DoNotOptimize(x);
      });
  }
  ~CoreLoad() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  CoreLoad(const CoreLoad&) = delete;
  CoreLoad& operator=(const CoreLoad&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// The default sign on the real clock for a given time (range 0, seconds),
// with a load on every core when range 1 is 1: the columns it moved in that
// time (one frame presented per column).
void Live_Run(benchmark::State& state) {
  const uint32_t ms = static_cast<uint32_t>(state.range(0)) * 1000;
  for (auto _ : state) {
    Sign sign(30, 1);
    std::unique_ptr<CoreLoad> load;
    if (state.range(1) == 1) load = std::make_unique<CoreLoad>();
    vk::platform::UseClock(vk::platform::ClockKind::Real);
    const int64_t before = gFrames.frames;
    (void)vk::platform::RunUntil(vk::platform::Now() + ms);
    state.counters["columns"] = static_cast<double>(gFrames.frames - before);
    state.counters["expected"] = ms / 200.0;
  }
}
BENCHMARK(Live_Run)->Args({60, 0})->Args({60, 1})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int CallgrindRun(const std::string& what, int length, int ledType, int ticks) {
  if (what == "tick") {
    Sign sign(length, ledType);
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < ticks; ++i) sign.Tick();
    CALLGRIND_TOGGLE_COLLECT;
    return 0;
  }
  if (what == "bound") {
    Bound bound = MakeBound(length, ledType);
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < ticks; ++i) bound.Tick();
    CALLGRIND_TOGGLE_COLLECT;
    return 0;
  }
  std::fprintf(stderr, "sign_bench: --callgrind takes tick or bound, not %s\n", what.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--callgrind") == 0) {
    if (argc != 6) {
      std::fprintf(stderr, "usage: %s --callgrind tick|bound LENGTH LEDTYPE TICKS\n", argv[0]);
      return 2;
    }
    return CallgrindRun(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
