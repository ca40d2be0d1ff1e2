"""Runs vantik_changes_bench and prints the rows of what a tick sends.

The byte counts are the same on every run (the virtual clock), so one run
is enough; each row sets the form of 200 standard controls beside the same
sign on an empty form of the same size.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.environ["VANTIK_SOURCE"], "bench"))
from gbench import medians, row  # noqa: E402

BINARY = os.path.join(os.environ["VANTIK_BUILD"], "bench", "changes", "vantik_changes_bench")
WHAT = {
    "stream_delta": "stream bytes a tick (`?delta=1`)",
    "terminal_pixels": "terminal bytes a tick, 200 x 50, pixels",
    "terminal_auto": "terminal bytes a tick, 200 x 50, default (LEDs)",
}


def size(n):
    return f"{n:,.0f} bytes" if n < 1e4 else f"{n / 1e3:.3g} KB"


def main():
    runs = medians(BINARY, "^TickBytes", 1)
    alone, among = runs["TickBytes/controls:0/iterations:1"].counters, runs["TickBytes/controls:200/iterations:1"].counters
    for counter, what in WHAT.items():
        ratio = among[counter] / alone[counter]
        row(f"{what}, a sign among 200 standard controls",
            f"the sign on an empty form, {size(alone[counter])}", "≤ 1.1x",
            f"{size(among[counter])} = {ratio:.2f}x ({'met' if ratio <= 1.1 else 'missed'})")
    row("stream bytes a tick as whole frames, a sign among 200 standard controls",
        f"its changes (`?delta=1`), {size(among['stream_delta'])}", "—",
        f"{size(among['stream_whole'])} = {among['stream_whole'] / among['stream_delta']:.1f}x")


if __name__ == "__main__":
    main()
