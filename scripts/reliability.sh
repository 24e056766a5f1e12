#!/usr/bin/env bash
# The long reliability run: the end-to-end reliability scenarios with the program killed during
# writes OLVA_KILL_ROUNDS times (100 unless set) instead of the suite's 10. Builds the automation
# program in RELIABILITY_BUILD (build-rel unless set) with its page talking to a server on
# 127.0.0.1:RELIABILITY_PORT (3401 unless set); prints the figures and exits non-zero on any fault.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${RELIABILITY_BUILD:-build-rel}
base=http://127.0.0.1:${RELIABILITY_PORT:-3401}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOLVA_AUTOMATION=ON -DOLVA_BUILD_HTTP_BASE="$base" \
  -DOLVA_DIST_DIR="$PWD/$build/dist" -DOLVA_ONLY="tools;velmo;src;server;e2e" >/dev/null
cmake --build "$build" -j "$(nproc)" --target olva-automation olva-server >/dev/null
OLVA_KILL_ROUNDS=${OLVA_KILL_ROUNDS:-100} OLVA_BIN="$PWD/$build/src/olva-automation" \
  OLVA_SERVER_BIN="$PWD/$build/server/olva-server" OLVA_PAGE_HTTP_BASE="$base" \
  OLVA_E2E_ARTIFACTS="$PWD/$build/e2e-artifacts" e2e/run.sh e2e/tests/reliability.e2e.mjs
