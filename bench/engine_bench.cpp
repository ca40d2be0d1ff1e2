// How long the engine's per-tick and per-caption work takes: one scroll step
// on the default 30-column sign and on the widest one, and a message build for
// the demonstration text and for the longest caption.
#include <benchmark/benchmark.h>

#include <string>

#include "vantik/engine/engine.h"

namespace {

const char* const DEMO = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

void Scroll_Step(benchmark::State& state)
{
    const auto n = static_cast<int16_t>(state.range(0));
    vfnReset_Display_State();
    vfnCreate_Matrix(DEMO);
    Text_Length = 36;
    Leds_Accross = n;
    for (auto _ : state) {
        vfnScroll_Matrix(Leds_Accross);
        benchmark::DoNotOptimize(iDisplay_Matrix[0][1]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Scroll_Step)->Arg(30)->Arg(1999);

void Create_Message(benchmark::State& state)
{
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i)
        text += DEMO[i % 36];
    vfnReset_Display_State();
    for (auto _ : state) {
        vfnCreate_Matrix(text.c_str());
        benchmark::DoNotOptimize(iMatrix[0][0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Create_Message)->Arg(36)->Arg(254);

} // namespace
