#!/usr/bin/env bash
# The pictures' rows of the benchmark table (see bench/README.md): PNG
# files and the live stream's frames against GIF frames, scale 4 against
# scale 1, GIF sizes against gifsicle -O3 (eight whole recordings, each
# capture checked against its PNG), PNG sizes against optipng -o2, a series
# on disk against the GIF, and the peak memory of the widest scaled
# recording. About four minutes.
set -euo pipefail
exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/rows.py"
