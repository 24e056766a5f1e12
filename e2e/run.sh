#!/usr/bin/env bash
# Runs the end-to-end suite: the real program under Xvfb, driven through WebKitWebDriver.
# Node's own WebSocket stands in for a buddy's client where a scenario needs one.
# Env: OLVA_BIN (automation build), OLVA_SERVER_BIN, OLVA_E2E_ARTIFACTS. Extra args go to node --test.
set -euo pipefail
cd "$(dirname "$0")/.."
: "${OLVA_BIN:?OLVA_BIN must name the automation build}"
export OLVA_E2E_ARTIFACTS=${OLVA_E2E_ARTIFACTS:-$PWD/build/e2e-artifacts}
mkdir -p "$OLVA_E2E_ARTIFACTS"
export NO_AT_BRIDGE=1  # no accessibility bus: nothing here needs it and it slows every start
files=("$@"); [ ${#files[@]} -gt 0 ] || files=(e2e/tests/*.e2e.mjs)
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1200x24" \
  node --experimental-websocket --test --test-concurrency=1 --test-reporter=spec "${files[@]}"
