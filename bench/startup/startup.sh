#!/usr/bin/env bash
# bench/startup/startup.sh [BUILD]: how long vantik takes to start, beside
# /bin/true.
#
# Installs BUILD (default build/; a Release build is what users get) into a
# temporary prefix, as a user would, and times with hyperfine, from / and
# with an empty environment:
#   vantik --version, vantik info, vantik record --for 1s -o x.png
# against /bin/true in the same run. Each figure is the median of the runs.
# The targets are at most 3 times /bin/true for --version, 3.5 for info and
# 4 for the recording. The rows are printed, in the
# form of the benchmark table (bench/README.md), which tools/bench writes
# them into through run.sh.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${VANTIK_BENCH_RUNS:-200}
command -v hyperfine >/dev/null || { echo "startup: hyperfine is missing (tools/install-deps)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" --strip >/dev/null
exe=$tmp/prefix/bin/vantik
mkdir "$tmp/out"

cd /
# hyperfine itself runs with the empty environment, so /bin/true and the
# program start alike.
env -i "$(command -v hyperfine)" -N --warmup 20 --runs "$runs" --export-json "$tmp/times.json" \
  -n true /bin/true \
  -n version "$exe --version" \
  -n info "$exe info" \
  -n record "$exe record --for 1s -o $tmp/out/x.png" >/dev/null 2>"$tmp/hyperfine.log" ||
  { cat "$tmp/hyperfine.log" >&2; exit 1; }

type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
rows=$(/usr/bin/python3 - "$tmp/times.json" "$type" "$runs" <<'PY'
import json, statistics, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
build, runs = sys.argv[2] or "default", sys.argv[3]
median = lambda name: statistics.median(results[name]["times"]) * 1e3
bound = median("true")
for name, shown, target in (("version", "vantik --version", 3), ("info", "vantik info", 3.5),
                            ("record", "vantik record --for 1s -o x.png", 4)):
    t = median(name)
    ratio = t / bound
    verdict = "met" if ratio <= target else "missed"
    print(f"| start-up: `{shown}` ({build}, median of {runs}) | `/bin/true` {bound:.2f} ms "
          f"| ≤ {target:g}x | {t:.2f} ms = {ratio:.1f}x ({verdict}) |")
PY
)
echo "$rows"
