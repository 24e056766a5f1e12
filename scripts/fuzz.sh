#!/usr/bin/env bash
# `make fuzz`: builds the fuzz targets in build-fuzz and runs them side by side for a while
# (FUZZ_SECONDS each, 600 unless set). What they learn stays in build-fuzz/fuzz-runs, so the next
# run starts from there. Exits non-zero when a target finds a failing input.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-600}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOLVA_ONLY="tools;velmo/core" -DVELMO_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target velmo_fuzzers >/dev/null
bin=$build/velmo/core/fuzz/clang
if [ ! -x "$bin/scoped_path_fuzzer" ]; then
  echo "fuzz: no fuzz targets were built (they need clang++ and libclang-rt-dev)" >&2
  exit 1
fi

echo "fuzz: ${seconds}s per target"
pids=()
for name in scoped_path page_lookup; do
  velmo/core/fuzz/run.sh "$bin/${name}_fuzzer" "$seconds" "$build/fuzz-runs/$name" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit "$status"
