"""Runs vantik_serve_bench's two benchmarks once (60 s each) and prints the server's rows."""

import os
import sys

sys.path.insert(0, os.path.join(os.environ["VANTIK_SOURCE"], "bench"))
from gbench import medians, row  # noqa: E402

BINARY = os.path.join(os.environ["VANTIK_BUILD"], "bench", "serve", "vantik_serve_bench")


def main():
    (run,) = medians(BINARY, "^BM_Serve50StreamingClients", 1).values()
    c = run.counters
    due = c["seconds"] / 0.2
    row(f"columns with 50 clients streaming for {c['seconds']:g} s", f"{due:g} due", f"{due:g} ± 1",
        f"{c['columns']:g} ({'met' if abs(c['columns'] - due) <= 1 else 'missed'})")
    row("frames each of 50 clients received", f"{due:g} painted", "—", f"{c['frames_per_client']:g}")
    row("server CPU a streaming client", "—", "—",
        f"{c['cpu_us_per_client_s']:.0f} µs a second ({c['cpu_us_per_client_s'] * 50 / 1e4:.2f} % of a core for 50)")
    row("latency from paint to a client's socket", "—", "—",
        f"median {c['latency_median_us'] / 1000:.2g} ms, 99th percentile {c['latency_p99_us'] / 1000:.2g} ms")

    (flood,) = medians(BINARY, "^BM_ServeFlood32EachEndpoint", 1).values()
    f = flood.counters
    due = f["seconds"] / 0.2
    row(f"columns with 32 clients flooding each address for {f['seconds']:g} s", f"{due:g} due", f"{due:g} ± 1.5",
        f"{f['columns']:g} ({'met' if abs(f['columns'] - due) <= 1.5 else 'missed'})")
    row("frames a second a watching client got under that flood", "5 painted", "5 kept",
        f"{f['observer_fps']:.2f} ({'met' if f['observer_fps'] >= 4.9 else 'missed'}); "
        f"{f['answers_per_s']:.0f} answers a second to the flood, {f['refused_per_s']:.0f} of them 429 or 503")


if __name__ == "__main__":
    main()
