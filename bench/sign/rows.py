"""Runs vantik_sign_bench and prints the sign's rows of the benchmark table.

The tick and its bound (and a form of several signs in either module
state) come from one run with the repetitions interleaved
at random, so a change in the machine's load falls on both alike; the
ratio is of their medians. Instructions per tick are counted by callgrind
over a fixed number of ticks after the warm-up, which makes them the same
from run to run.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.environ["VANTIK_SOURCE"], "bench"))
from gbench import callgrind_instructions, medians, row  # noqa: E402

BINARY = os.path.join(os.environ["VANTIK_BUILD"], "bench", "sign", "vantik_sign_bench")
REPETITIONS = int(os.environ.get("VANTIK_REPETITIONS", "5"))

SIGNS = [(30, 1), (30, 0), (300, 1), (300, 0), (1999, 1), (1999, 0)]
# Most the tick may cost, as a multiple of the bound, by LedType: the large
# LEDs (1) at every Length, the small ones (0), whose copies are a third the
# size while the calls a LED takes are the same, a little more.
TARGETS = {1: 2.0, 0: 3.0}
CALLGRIND_TICKS = {30: 200, 300: 50, 1999: 20}


def duration(us):
    return f"{us / 1000:.3g} ms" if us >= 1000 else f"{us:.3g} µs"


def verdict(ok):
    return "met" if ok else "missed"


def main():
    runs = medians(BINARY, "^Tick", REPETITIONS, ["--benchmark_enable_random_interleaving=true"])
    for length, led_type in SIGNS:
        tick, bound = runs[f"Tick/{length}/{led_type}"], runs[f"Tick_Bound/{length}/{led_type}"]
        ratio = tick.time_us / bound.time_us
        target = TARGETS[led_type]
        row(f"scroll tick, Length {length}, LedType {led_type}",
            f"hand-written bound {duration(bound.time_us)}",
            f"≤ {target:g}x the bound" if target else "—",
            f"{duration(tick.time_us)} = {ratio:.2f}x" + (f" ({verdict(ratio <= target)})" if target else ""))

    # The sign among the host's standard controls: they are not repainted
    # by its tick.
    alone, among = runs["Tick_Among/controls:0"], runs["Tick_Among/controls:200"]
    ratio = among.time_us / alone.time_us
    row("scroll tick, Length 300, on a form of 200 standard controls",
        f"the sign on an empty form, {duration(alone.time_us)}", "≤ 1.1x",
        f"{duration(among.time_us)} = {ratio:.2f}x ({verdict(ratio <= 1.1)})")

    # A period of a form of several signs: each with its own copy of the
    # module's data (one copy out and one in at every switch) beside the
    # one shared state; the share of one core at five periods a second.
    for count in (1, 2, 20):
        own, shared = runs[f"Tick_Signs/signs:{count}/shared:0"], runs[f"Tick_Signs/signs:{count}/shared:1"]
        percent = own.cpu_us * 5 / 1e4
        target = count == 20
        row(f"a 200 ms period of {count} sign{'s' if count > 1 else ''}, each its own data "
            f"({own.counters['copy_bytes']:,.0f} bytes a copy)",
            f"the one shared state, {duration(shared.cpu_us)}",
            "< 2 % of one core" if target else "—",
            f"{duration(own.cpu_us)} = {own.cpu_us / shared.cpu_us:.2f}x, {percent:.3g} % of one core"
            + (f" ({verdict(percent < 2)})" if target else ""))

    for length, led_type in SIGNS:
        n = CALLGRIND_TICKS[length]
        counts = {what: callgrind_instructions([BINARY, "--callgrind", what, str(length), str(led_type), str(n)]) / n
                  for what in ("tick", "bound")}
        row(f"instructions per tick (callgrind), Length {length}, LedType {led_type}",
            f"hand-written bound {counts['bound']:,.0f}", "—",
            f"{counts['tick']:,.0f} = {counts['tick'] / counts['bound']:.2f}x")

    for length, led_type in SIGNS:
        tick = runs[f"Tick/{length}/{led_type}"]
        allocations = tick.counters["allocations_per_tick"]
        row(f"heap allocations per steady tick, Length {length}, LedType {led_type}", "—", "0",
            f"{allocations:g} ({tick.counters['bytes_per_tick']:,.0f} bytes) ({verdict(allocations == 0)})")

    live = medians(BINARY, "^Live_Run", 1)
    for prefix, what in (("Live_Run/60/0/", "idle machine"), ("Live_Run/60/1/", "a load on every core")):
        run = next(r for name, r in live.items() if name.startswith(prefix))
        columns, expected = run.counters["columns"], run.counters["expected"]
        row(f"columns in a 60 s live run on the real clock, {what}", f"{expected:g} due",
            f"{expected:g} ± 1", f"{columns:g} ({verdict(abs(columns - expected) <= 1)})")


if __name__ == "__main__":
    main()
