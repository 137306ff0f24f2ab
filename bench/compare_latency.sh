#!/usr/bin/env bash
# Sequential round trips against one simulator: tornvale-cli latency and a plain blocking client, taking turns
# so that both see the same machine. Usage: bench/compare_latency.sh [build dir] [count] [rounds]
set -euo pipefail
build="${1:-build}"
count="${2:-2000}"
rounds="${3:-5}"
log="$(mktemp)"
TORNVALE_SIM_PASSWORD=bench "$build/tools/routersim/tornvale-routersim" --port 0 --user bench >"$log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 1 100); do
  port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log")"
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "${port:-}" ] || { echo "the simulator did not start" >&2; exit 1; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for _ in $(seq 1 "$rounds"); do
  TORNVALE_PASSWORD=bench "$build/src/cli/tornvale-cli" latency --host 127.0.0.1 --port "$port" --user bench \
    --count "$count" 2>/dev/null
  python3 "$here/plain_api_client.py" 127.0.0.1 "$port" bench bench "$count"
done
