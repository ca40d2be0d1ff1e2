#!/usr/bin/env bash
# The long script's rows of the benchmark table (see bench/README.md):
# reading and checking a million lines, and the loop taking a million
# events, each beside its 10,000 for proportion. Under a minute.
set -euo pipefail
exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/rows.py"
