#!/usr/bin/env bash
# Starts the client against the relay simulator on loopback. The run uses a profile of its own
# under the build folder (settings, database, archives, log), so a developer's real data is
# never touched; its relay address is pointed at the simulator.
set -euo pipefail
build=${1:-build}
shift || true

profile="$(cd "$build" && pwd)/run-profile"
mkdir -p "$profile/config" "$profile/documents"
chmod 700 "$profile/documents"
export PELLUNE_CONFIG_DIR="$profile/config"
export PELLUNE_DOCUMENTS_DIR="$profile/documents"

sim="$build/tools/relaysim/pellune-relaysim"
if [ -x "$sim" ]; then
  scenario=${PELLUNE_SCENARIO:-tools/relaysim/scenarios/demo.scenario}
  portfile=$(mktemp)
  "$sim" --address 127.0.0.1 --port 0 --scenario "$scenario" --port-file "$portfile" >/dev/null &
  simpid=$!
  trap 'kill $simpid 2>/dev/null || true; rm -f "$portfile"' EXIT
  for _ in $(seq 100); do [ -s "$portfile" ] && break; sleep 0.1; done
  port=$(cat "$portfile")
  python3 - "$PELLUNE_CONFIG_DIR/UserDefaults.json" "http://127.0.0.1:$port" <<'PY'
import json, os, sys
path, url = sys.argv[1], sys.argv[2]
values = {}
if os.path.exists(path):
    try:
        with open(path) as f:
            values = json.load(f)
    except ValueError:
        values = {}
values["bootstrapUrl"] = url
# The run profile logs what the session does, unless the developer chose a level.
values.setdefault("logLevel", "1")
with open(path, "w") as f:
    json.dump(values, f, indent=2)
PY
  echo "relay simulator on 127.0.0.1:$port (scenario $scenario)"
  # The demo scenario's account, written by the client itself, so the client signs it on at
  # launch (the account screens come later).
  if [ -z "${PELLUNE_SCENARIO:-}" ]; then
    echo demo | "$build/pellune" --add-account aim:demo
  fi
fi
"$build/pellune" "$@"
