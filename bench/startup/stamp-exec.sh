#!/bin/sh
# Records the wall-clock time (ns) of the moment the measured program is exec'ed, then becomes it.
date +%s%N > "$OLVA_BENCH_STAMP"
exec "$@"
