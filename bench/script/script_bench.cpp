// How long a long script takes: reading a script of up to a million lines,
// checking each of its lines against the control's class (names, keys and
// values) as run and record do before they start, and the loop taking that
// many program events from its store (each event a script action would be).
// Each must grow in proportion to the script; a million-line script is read
// and checked in well under two seconds.
#include <benchmark/benchmark.h>

#include <string>

#include "vantik/cli/script.h"
#include "vantik/session/session.h"
#include "vantik/host.hpp"
#include "vantik/platform.hpp"

namespace {

std::string Lines(int64_t n) {
  std::string text;
  text.reserve(static_cast<size_t>(n) * 28);
  const char* actions[] = {"Caption = Good morning", "Flash = True", "LedType = 3", "about", "key Enter"};
  for (int64_t i = 0; i < n; ++i) text += "+5ms " + std::string(actions[i % 5]) + "\n";
  return text;
}

void Script_Read(benchmark::State& state) {
  const std::string text = Lines(state.range(0));
  for (auto _ : state) {
    vk::app::Script script = vk::app::ParseScript(text, "long.vts");
    benchmark::DoNotOptimize(script.actions.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Script_Read)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Read and checked, as the program does before a run.
void Script_ReadAndCheck(benchmark::State& state) {
  const std::string text = Lines(state.range(0));
  vk::platform::UseClock(vk::platform::ClockKind::Virtual, 0);
  vk::app::Session session;
  std::string error;
  if (!session.Start(vk::app::Options{}, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    vk::app::Script script = vk::app::ParseScript(text, "long.vts");
    const std::vector<std::string> errors = session.CheckScript(script);
    if (!script.ok() || !errors.empty()) state.SkipWithError("the script has errors");
    benchmark::DoNotOptimize(errors.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  vk::host::Reset();
  vk::platform::Reset();
}
BENCHMARK(Script_ReadAndCheck)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Every event scheduled up front, as a script's are, then run on the
// virtual clock; some share an instant, as lines at the same time do.
void Loop_Events(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    vk::platform::UseClock(vk::platform::ClockKind::Virtual, 0);
    int64_t ran = 0;
    for (int64_t i = 0; i < n; ++i) (void)vk::platform::ScheduleAt(static_cast<uint32_t>(i / 4), [&ran] { ++ran; });
    (void)vk::platform::RunUntil(static_cast<uint32_t>(n));
    benchmark::DoNotOptimize(ran);
    vk::platform::Reset();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(Loop_Events)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
