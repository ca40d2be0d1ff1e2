#!/usr/bin/env bash
# The pictures' rows of the benchmark table (see bench/README.md): PNG
# against GIF frames, scale 4 against scale 1, GIF sizes against gifsicle
# -O3 and the peak memory of the widest scaled recording. About two minutes.
set -euo pipefail
exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/rows.py"
