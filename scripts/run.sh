#!/usr/bin/env bash
# `make run`: starts the bundled olva-server (when built) and the client against it.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "olva: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); run it from a desktop session" >&2
  exit 1
fi

client="$build/src/olva"
server="$build/server/olva-server"
[ -x "$client" ] || { echo "olva: $client is missing; the build did not produce it" >&2; exit 1; }

server_pid=
stop_server() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null; true; }
trap stop_server EXIT

if [ -x "$server" ]; then
  data="${OLVA_SERVER_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/olva-server}"
  log="$build/olva-server.log"
  "$server" --listen 127.0.0.1:3001 --data "$data" >"$log" 2>&1 &
  server_pid=$!
  for _ in $(seq 50); do
    grep -q '^listening on ' "$log" 2>/dev/null && break
    kill -0 "$server_pid" 2>/dev/null || { echo "olva-server did not start; see $log" >&2; cat "$log" >&2; exit 1; }
    sleep 0.1
  done
  echo "olva-server: $(grep -m1 '^listening on ' "$log" | sed 's/^listening on //') (log: $log, data: $data)"
  echo "invite code for a new account: $("$server" invite --data "$data")"
fi

"$client"
