"""Medians of a Google Benchmark binary's runs, for the benchmark scripts.

    from gbench import medians, callgrind_instructions
    m = medians(binary, "Tick", repetitions=5)   # {"Tick/30/1": Run, ...}
    m["Tick/30/1"].time_us, m["Tick/30/1"].counters["allocations_per_tick"]

medians() runs the binary once with --benchmark_repetitions and keeps the
median aggregate of every benchmark (time in microseconds, whatever unit the
benchmark reports in, and the medians of its counters). A benchmark that
skipped with an error raises, naming it and the error.

callgrind_instructions() runs a command under callgrind with collection off
at the start (the program switches it on around the part to count) and
returns the instructions counted. (Callgrind counts each step of a
rep-prefixed copy, so the C library's large copies weigh more here than in
time.)

row(*cells) prints one row of the table: `| a | b | c | d |`.

As a command, `python3 gbench.py BINARY [FILTER] [REPETITIONS]` prints the
medians, one line each, for a quick look.
"""

import json
import os
import re
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field

_UNITS = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


@dataclass
class Run:
    time_us: float
    cpu_us: float
    counters: dict = field(default_factory=dict)


def medians(binary, filter_regex, repetitions=5, extra_args=()):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.json")
        subprocess.run(
            [binary, f"--benchmark_filter={filter_regex}", f"--benchmark_repetitions={repetitions}",
             "--benchmark_report_aggregates_only=true", f"--benchmark_out={out}",
             "--benchmark_out_format=json", *extra_args],
            check=True, stdout=sys.stderr)
        with open(out) as f:
            report = json.load(f)
    runs = {}
    for b in report["benchmarks"]:
        if b.get("error_occurred"):
            raise RuntimeError(f"{b['name']}: {b.get('error_message', 'failed')}")
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        scale = _UNITS[b.get("time_unit", "ns")]
        skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "aggregate_name",
                "aggregate_unit", "iterations", "real_time", "cpu_time", "time_unit", "family_index",
                "per_family_instance_index", "label"}
        counters = {k: v for k, v in b.items() if k not in skip and isinstance(v, (int, float))}
        runs[name] = Run(b["real_time"] * scale, b["cpu_time"] * scale, counters)
    if not runs:
        raise RuntimeError(f"{binary}: no benchmark matches {filter_regex!r}")
    return runs


def callgrind_instructions(command):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no", f"--callgrind-out-file={out}",
                        *command], check=True, stdout=sys.stderr, stderr=subprocess.PIPE)
        with open(out) as f:
            for line in f:
                m = re.match(r"(?:summary|totals):\s+(\d+)", line)
                if m:
                    return int(m.group(1))
    raise RuntimeError(f"callgrind wrote no total for {command}")


def row(*cells):
    print("| " + " | ".join(cells) + " |", flush=True)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: gbench.py BINARY [FILTER] [REPETITIONS]")
    found = medians(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else ".",
                    int(sys.argv[3]) if len(sys.argv) > 3 else 5)
    for name, run in found.items():
        extra = " ".join(f"{k}={v:g}" for k, v in run.counters.items())
        print(f"{name:32} {run.time_us:12.2f} us  {extra}")
