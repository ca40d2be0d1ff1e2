#!/usr/bin/env bash
# The rows of what a tick sends (see bench/README.md): the bytes a stream
# client gets and the terminal's bytes, for a sign on a form of 200 standard
# controls beside the same sign on an empty form. A few seconds (the
# virtual clock; the byte counts are the same on every run).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/rows.py"
