#!/usr/bin/env bash
# The start-up rows of the benchmark table (see bench/README.md), from
# startup.sh on the benchmark build. About 10 s.
set -euo pipefail
exec bash "$(dirname "${BASH_SOURCE[0]}")/startup.sh" "$VANTIK_BUILD"
