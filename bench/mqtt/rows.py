"""Runs vantik_mqtt_bench once (the group rounds, then a 60 s flood of sets)
and prints the broker's rows."""

import os
import sys

sys.path.insert(0, os.path.join(os.environ["VANTIK_SOURCE"], "bench"))
from gbench import medians, row  # noqa: E402

BINARY = os.path.join(os.environ["VANTIK_BUILD"], "bench", "mqtt", "vantik_mqtt_bench")


def main():
    (group,) = medians(BINARY, "^BM_GroupPublish20", 1).values()
    g = group.counters
    row("one group publish to 20 vantik processes, until all 20 states are back", "—", "—",
        f"median {g['p50_ms']:.2g} ms, 99th percentile {g['p99_ms']:.2g} ms")
    (flood,) = medians(BINARY, "^BM_Sign1000SetsASecond", 1).values()
    c = flood.counters
    due = c["seconds"] / 0.2
    row(f"columns of a sign taking 1,000 sets a second for {c['seconds']:g} s", f"{due:g} due", f"{due:g} ± 3",
        f"{c['columns']:.0f} ({'met' if abs(c['columns'] - due) <= 3 else 'missed'})")
    growth = c["rss_growth_kib"]
    row("that sign's memory, from 10 s to the end", "flat", "grows under 1 MiB",
        f"{c['rss_kib'] / 1024:.1f} MiB, {growth:+.0f} KiB ({'met' if growth < 1024 else 'missed'})")
    row("states it published back (the newest wins)", f"{c['sets']:.0f} sets", "—", f"{c['states']:.0f}")


if __name__ == "__main__":
    main()
