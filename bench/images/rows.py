"""Runs vantik_images_bench and prints the pictures' rows of the table.

The frame timings are medians of the repetitions (the benchmark times the
two writers apart within the same iterations); sizes and the peak memory
are the same on every run, so they are taken from one.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.environ["VANTIK_SOURCE"], "bench"))
from gbench import medians, row  # noqa: E402

BINARY = os.path.join(os.environ["VANTIK_BUILD"], "bench", "images", "vantik_images_bench")
REPETITIONS = int(os.environ.get("VANTIK_REPETITIONS", "5"))
FIXTURES = {"0": "sign", "1": "red", "2": "screen"}


def arguments(name):
    return dict(part.split(":") for part in name.split("/")[1:] if ":" in part)


def verdict(ok):
    return "met" if ok else "missed"


def duration(us):
    return f"{us / 1000:.3g} ms" if us >= 1000 else f"{us:.3g} µs"


RECORDINGS = [
    "Length 17, LedType 1, Hello",
    "Length 333, LedType 3, 20 a second",
    "Length 1999, the screen",
    "Length 40, LedType 0, Flash at scale 3",
    "Length 17, LedType 2, Flash, 10 a second",
    "Length 333, LedType 1, the form",
    "Length 60, LedType 3, disabled",
    "Length 30, LedType 3 at scale 2, 25 a second",
]


def seconds(s):
    return f"{s:.2f} s"


def main():
    timed = medians(BINARY, "^(PngVsGif|Scale4VsScale1)/", REPETITIONS, ["--benchmark_min_time=0.3"])
    for name, run in timed.items():
        a, c = arguments(name), run.counters
        if name.startswith("PngVsGif/"):
            fixture = FIXTURES[a["fixture"]]
            ratio = c["png_over_fast"]
            row(f"PNG file's frame (smallest), {fixture}",
                f"the live stream's (the former) setting, {c['png_fast_ns_px']:.3g} ns a pixel", "≤ 2x",
                f"{c['png_ns_px']:.3g} ns a pixel = {ratio:.2f}x ({verdict(ratio <= 2)})")
            ratio = c["fast_over_gif"]
            row(f"PNG frame of the live stream, {fixture}", f"GIF frame, {c['gif_ns_px']:.3g} ns a pixel", "≤ 1x",
                f"{c['png_fast_ns_px']:.3g} ns a pixel = {ratio:.2f}x ({verdict(ratio <= 1)})")
        else:
            ratio = c["scale4_over_scale1"]
            kind = "PNG" if a["png"] == "1" else "GIF"
            row(f"{kind} frame at scale 4, {FIXTURES[a['fixture']]}",
                f"the frame at scale 1, {duration(c['scale1_us'])}", "≤ 4x",
                f"{duration(c['scale4_us'])} = {ratio:.2f}x ({verdict(ratio <= 4)})")
    once = medians(BINARY, "^(GifSizeVsGifsicle|RecordPeakMemory|GifVsGifsicle|PngVsOptipng)", 1)
    for name, run in once.items():
        a, c = arguments(name), run.counters
        if name.startswith("GifSizeVsGifsicle/"):
            ratio = c["over_gifsicle"]
            scaled = "" if a["scale"] == "1" else f" at scale {a['scale']}"
            row(f"GIF size, {FIXTURES[a['fixture']]}{scaled}", f"gifsicle -O3, {c['gifsicle_bytes']:,.0f} bytes",
                "≤ 1.05x", f"{c['bytes']:,.0f} bytes = {ratio:.3f}x ({verdict(ratio <= 1.05)})")
        elif name.startswith("GifVsGifsicle/"):
            ratio = c["over_gifsicle"]
            row(f"GIF of a recording, {RECORDINGS[int(a['recording'])]} ({c['checked']:.0f} captures, each as its PNG)",
                f"gifsicle -O3, {c['gifsicle_bytes']:,.0f} bytes", "≤ 1.00x",
                f"{c['bytes']:,.0f} bytes = {ratio:.3f}x ({verdict(ratio <= 1.0)})")
        elif name.startswith("PngVsOptipng/"):
            ratio = c["over_optipng"]
            what = "snapshot" if a["snapshot"] == "1" else f"series of {c['files']:.0f}"
            row(f"PNG {what}, {RECORDINGS[int(a['recording'])]}", f"optipng -o2, {c['optipng_bytes']:,.0f} bytes",
                "≤ 1.10x", f"{c['bytes']:,.0f} bytes = {ratio:.3f}x ({verdict(ratio <= 1.10)})")
        else:
            row("peak memory, Length 1999 screen x4 GIF", "—", "under 40 MB",
                f"{c['peak_MB']:.1f} MB ({verdict(c['peak_MB'] < 40)})")
    series = medians(BINARY, "^SeriesVsGif/", max(3, min(REPETITIONS, 5)))
    for name, run in series.items():
        a, c = arguments(name), run.counters
        ratio = c["series_over_gif"]
        kind = "LedType 1" if a["length"] == "30" else "LedType 3"
        row(f"numbered PNG series on disk, Length {a['length']} {kind}, 60 s at 20 a second ({c['files']:.0f} files)",
            f"the GIF of the same captures, {seconds(c['gif_s'])}", "≤ 1.5x",
            f"{seconds(c['series_s'])} = {ratio:.2f}x ({verdict(ratio <= 1.5)})")


if __name__ == "__main__":
    main()
