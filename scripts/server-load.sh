#!/usr/bin/env bash
# The long server load run: 200 clients x 100 messages each through a child olva-server, with 20
# workers connecting and disconnecting and two strangers pushing bad frames and requests the whole
# time. OLVA_LOAD_CLIENTS, OLVA_LOAD_MESSAGES and OLVA_LOAD_CHURN change its size. Built in
# LOAD_BUILD (build-load unless set); prints the figures and exits non-zero on any fault.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${LOAD_BUILD:-build-load}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOLVA_ONLY="server" >/dev/null
cmake --build "$build" -j "$(nproc)" --target olva_server_load_test >/dev/null
OLVA_LOAD_CLIENTS=${OLVA_LOAD_CLIENTS:-200} OLVA_LOAD_MESSAGES=${OLVA_LOAD_MESSAGES:-100} OLVA_LOAD_CHURN=${OLVA_LOAD_CHURN:-20} \
  "$build/server/olva_server_load_test" --gtest_brief=1
