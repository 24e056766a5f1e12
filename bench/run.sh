#!/usr/bin/env bash
# `make bench`: runs every benchmark against the build folder given and prints each figure with its
# baseline, ratio and target; the same tables are written to <build>/bench-artifacts/report.md.
# ONLY="startup memory" runs some of them; RUNS overrides every benchmark's number of runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$(cd "${1:-build}" && pwd)

# The page was built against the build's own REST base and into its own dist folder: use those.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
dist=$(cache_value OLVA_DIST_DIR)
export OLVA_PAGE_HTTP_BASE=$(cache_value OLVA_BUILD_HTTP_BASE)
export OLVA_SERVER_BIN="$build/server/olva-server"
olva="$build/src/olva-automation"
[ -x "$olva" ] || { echo "bench: $olva is missing: configure $build with -DOLVA_AUTOMATION=ON" >&2; exit 1; }

scripts/bench-deps.sh

export NO_AT_BRIDGE=1 OLVA_E2E_ARTIFACTS="$build/bench-artifacts"
export OLVA_BENCH_REPORT="$OLVA_E2E_ARTIFACTS/report.md"
mkdir -p "$OLVA_E2E_ARTIFACTS"
printf '# Benchmarks, %s\n\n' "$(date -u +%Y-%m-%d)" >"$OLVA_BENCH_REPORT"

on_display() { dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1200x24" "$@"; }
wanted() { [ -z "${ONLY:-}" ] || [[ " $ONLY " == *" $1 "* ]]; }

status=0
wanted size && { node bench/size/size.mjs "$build/tools/generated/page_snapshot.json" || status=1; }
wanted startup && { on_display node bench/startup/startup.mjs "$olva" "$build/bench/startup-baseline" "$dist" "${RUNS:-7}" || status=1; }
wanted memory && { on_display node bench/memory/memory.mjs "$olva" "$dist" "${RUNS:-5}" || status=1; }
wanted soak && { on_display node bench/memory/soak.mjs "$olva" "${RUNS:-3}" || status=1; }
wanted message && { on_display node --experimental-websocket --no-warnings bench/message/message-path.mjs "$olva" "${RUNS:-3}" || status=1; }
wanted burst && { on_display node bench/message/burst.mjs "$olva" "${RUNS:-3}" || status=1; }
wanted open && { on_display node bench/message/open-window.mjs "$olva" "${RUNS:-5}" || status=1; }
wanted history && { on_display node bench/history/history-scale.mjs "$olva" "${RUNS:-7}" || status=1; }
wanted catchup && { on_display node bench/history/catch-up.mjs "$olva" "${RUNS:-5}" || status=1; }
wanted storm && { on_display node bench/storm/presence-storm.mjs "$olva" "${RUNS:-3}" || status=1; }
wanted longtext && { on_display node bench/longtext/long-text.mjs "$olva" "${RUNS:-3}" || status=1; }
wanted sound && { on_display node --experimental-websocket --no-warnings bench/sound/sounds.mjs "$olva" "${RUNS:-3}" || status=1; }
if wanted server && [ -x "$build/bench/server/server-bench" ]; then
  "$build/bench/server/server-bench" --server "$OLVA_SERVER_BIN" || status=1
fi
echo
echo "report: $OLVA_BENCH_REPORT"
exit $status
