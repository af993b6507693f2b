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
  # The simulator outlives the client, so a client that quit detached re-attaches to its session
  # on the next run. One simulator per profile and scenario; a new scenario starts a new one.
  simdir="$profile/relaysim"
  mkdir -p "$simdir"
  simpid=$(cat "$simdir/pid" 2>/dev/null || true)
  port=$(cat "$simdir/port" 2>/dev/null || true)
  # The recorded process is still our simulator (not a later process given the same id).
  running() { [ -n "$simpid" ] && tr '\0' ' ' <"/proc/$simpid/cmdline" 2>/dev/null | grep -q pellune-relaysim; }
  if running && [ -n "$port" ] && [ "$(cat "$simdir/scenario" 2>/dev/null)" = "$scenario" ]; then
    echo "relay simulator still on 127.0.0.1:$port (pid $simpid, scenario $scenario)"
  else
    if running; then kill "$simpid" || true; fi
    rm -f "$simdir/port" "$simdir/pid"
    # A new simulator knows no session: the one the profile saved would be tried, refused, for
    # minutes before the client signs on afresh.
    rm -f "$profile/documents/pelluneIMNetwork"
    nohup "$sim" --address 127.0.0.1 --port 0 --scenario "$scenario" --port-file "$simdir/port" \
      >"$simdir/log" 2>&1 </dev/null &
    simpid=$!
    echo "$simpid" >"$simdir/pid"
    echo "$scenario" >"$simdir/scenario"
    for _ in $(seq 100); do [ -s "$simdir/port" ] && break; sleep 0.1; done
    port=$(cat "$simdir/port")
    echo "relay simulator on 127.0.0.1:$port (pid $simpid, scenario $scenario); it keeps running for the"
    echo "next run, which re-attaches to the session a detached client left (stop it: kill $simpid)"
  fi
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
# Facebook's sign-in and Graph API are the simulator's made-up ones.
values["facebookLoginUrl"] = url + "/fb/dialog/oauth"
values["facebookRedirectUrl"] = url + "/fb/connect/login_success.html"
values["facebookGraphUrl"] = url + "/fb/graph"
values["facebookApiUrl"] = url + "/fb/api"
# The run profile logs what the session does, unless the developer chose a level.
values.setdefault("logLevel", "1")
with open(path, "w") as f:
    json.dump(values, f, indent=2)
PY
  # The demo scenario's account, written by the client itself, so the client signs it on at
  # launch (the account screens come later).
  if [ -z "${PELLUNE_SCENARIO:-}" ]; then
    echo demo | "$build/pellune" --add-account aim:demo
  fi
fi
"$build/pellune" "$@"
