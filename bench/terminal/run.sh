#!/usr/bin/env bash
# The terminal's rows of the benchmark table (see bench/README.md): bytes
# over 1,000 frames against the minimal encoder, and the CPU of the live
# view. About 65 s, 60 of them the two live views.
set -euo pipefail
exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/rows.py"
