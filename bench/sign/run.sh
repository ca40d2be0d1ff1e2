#!/usr/bin/env bash
# The sign's rows of the benchmark table (see bench/README.md): the scroll
# tick beside its bound, instructions per tick, heap allocations per tick,
# and the live runs on the real clock. About four minutes, two of them the
# live runs.
set -euo pipefail
exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/rows.py"
