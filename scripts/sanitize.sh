#!/usr/bin/env bash
# `make sanitize`: the tree built with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan,
# then its native tests. Any report fails the test it happens in.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ASAN_BUILD:-build-asan}
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

# The fuzz targets are sanitized builds of their own, run by `make test` and `make fuzz`.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOLVA_AUTOMATION=ON -DVELMO_FUZZ=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"

# Font and JavaScript-engine caches that those libraries keep until exit, with none of our frames.
cat >lsan.supp <<'SUPP'
leak:libfontconfig.so
leak:libjavascriptcoregtk-4.1.so
SUPP
export LSAN_OPTIONS="suppressions=$PWD/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
ctest -L native --output-on-failure
