#!/usr/bin/env bash
# `make bench`: runs every benchmark against the build folder given and prints each figure with its baseline.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export NO_AT_BRIDGE=1 OLVA_E2E_ARTIFACTS="$root/$build/bench-artifacts"
mkdir -p "$OLVA_E2E_ARTIFACTS"
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1200x24" \
  node bench/startup/startup.mjs "$build/src/olva-automation" "$build/bench/startup-baseline" "${OLVA_DIST_DIR:-$root/dist}" "${RUNS:-7}"
if [ -x "$build/bench/server/server-bench" ]; then
  "$build/bench/server/server-bench" --server "$build/server/olva-server"
fi
