"""Runs vantik_script_bench and prints the long script's rows of the table.

"In proportion" is taken as: the million costs at most twice 100 times the
10,000, which a cost that grows with n log n or a little cache trouble
stays under and a cost that grows with n squared is far beyond.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.environ["VANTIK_SOURCE"], "bench"))
from gbench import medians, row  # noqa: E402

BINARY = os.path.join(os.environ["VANTIK_BUILD"], "bench", "script", "vantik_script_bench")
REPETITIONS = int(os.environ.get("VANTIK_REPETITIONS", "5"))


def duration(us):
    return f"{us / 1e6:.3g} s" if us >= 1e6 else f"{us / 1000:.3g} ms"


def main():
    runs = medians(BINARY, "^(Script_ReadAndCheck|Loop_Events)/(10000|1000000)$", REPETITIONS)
    for name, what, limit in (("Script_ReadAndCheck", "read and check 1,000,000 script lines", 2e6),
                              ("Loop_Events", "the loop takes 1,000,000 program events", None)):
        small, large = runs[f"{name}/10000"].time_us, runs[f"{name}/1000000"].time_us
        proportion = large / (100 * small)
        ok = proportion <= 2 and (limit is None or large < limit)
        row(what, f"10,000 of them {duration(small)}",
            ("under 2 s, " if limit else "") + "in proportion",
            f"{duration(large)} = {proportion:.2f}x 100 times the 10,000 ({'met' if ok else 'missed'})")


if __name__ == "__main__":
    main()
