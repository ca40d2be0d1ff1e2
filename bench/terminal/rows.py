"""Runs vantik_terminal_bench and prints the terminal's rows of the table.

The byte counts are the same on every run (the virtual clock), so one run
of them is enough; each live view is one 30 s run, a mean over its time.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.environ["VANTIK_SOURCE"], "bench"))
from gbench import medians, row  # noqa: E402

BINARY = os.path.join(os.environ["VANTIK_BUILD"], "bench", "terminal", "vantik_terminal_bench")
CELLS = {0: "default (LEDs)", 1: "pixels", 2: "LEDs"}
COLOURS = {0: "24-bit", 1: "256 colours", 2: "no colour"}


def size(n):
    return f"{n / 1e6:.4g} MB" if n >= 1e6 else f"{n / 1e3:.3g} KB"


def arguments(name):
    return dict(part.split(":") for part in name.split("/")[1:] if ":" in part)


def main():
    for name, run in medians(BINARY, "^TerminalBytes", 1).items():
        a = arguments(name)
        ratio = run.counters["ratio"]
        row(f"terminal bytes over 1,000 frames, {a['cols']} x {a['rows']}, {CELLS[int(a['cells'])]}, "
            f"{COLOURS[int(a['colour'])]}",
            f"minimal encoder, {size(run.counters['bytes_minimal'])}", "≤ 1.1x",
            f"{size(run.counters['bytes_ours'])} = {ratio:.2f}x ({'met' if ratio <= 1.1 else 'missed'})")
    for name, run in medians(BINARY, "^LiveCpu", 1).items():
        a = arguments(name)
        cpu = run.counters["cpu_percent_of_a_core"]
        row(f"CPU of the live terminal view, {a['cols']} x {a['rows']}, {a['seconds']} s", "one core", "≤ 1 %",
            f"{cpu:.2f} % ({'met' if cpu <= 1 else 'missed'})")


if __name__ == "__main__":
    main()
