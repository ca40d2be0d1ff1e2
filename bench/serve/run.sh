#!/usr/bin/env bash
# The server's rows of the benchmark table (see bench/README.md): 50
# WebSocket clients streaming for 60 s, the columns the sign kept, the
# server's CPU a client and the latency from paint to socket; then 32
# clients flooding each address for 60 s, the columns the sign kept and the
# frames a watching client got. About 140 s.
set -euo pipefail
exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/rows.py"
