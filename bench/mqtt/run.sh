#!/usr/bin/env bash
# The broker's rows of the benchmark table (see bench/README.md): 20 vantik
# processes in one group on a local mosquitto, the time until one group
# publish comes back from all of them (200 rounds); and a sign taking 1,000
# sets a second for 60 s, the columns it kept and its memory. About 130 s.
set -euo pipefail
exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/rows.py"
