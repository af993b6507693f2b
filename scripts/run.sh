#!/usr/bin/env bash
# Starts the client; when the relay simulator is built, it is started on loopback first and the
# client is pointed at it through a private settings folder.
set -euo pipefail
build=${1:-build}
shift || true

sim="$build/tools/relaysim/pellune-relaysim"
if [ -x "$sim" ]; then
  scenario=${PELLUNE_SCENARIO:-tools/relaysim/scenarios/demo.scenario}
  portfile=$(mktemp)
  "$sim" --address 127.0.0.1 --port 0 --scenario "$scenario" --port-file "$portfile" &
  simpid=$!
  trap 'kill $simpid 2>/dev/null || true; rm -f "$portfile"' EXIT
  for _ in $(seq 50); do [ -s "$portfile" ] && break; sleep 0.1; done
  port=$(cat "$portfile")
  export PELLUNE_BOOTSTRAP_URL="http://127.0.0.1:$port"
fi
"$build/pellune" "$@"
