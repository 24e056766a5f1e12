#!/usr/bin/env bash
# Runs one fuzz target for a while: run.sh <path/to/NAME_fuzzer> <seconds> <work folder>.
# The committed seeds of NAME are read, not written; what the run learns is kept in the work folder's
# corpus, and an input that fails lands there too. Prints how many inputs were tried.
set -uo pipefail
fuzzer=$1 seconds=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
name=$(basename "$fuzzer" _fuzzer)
mkdir -p "$work/corpus"
log="$work/last.log"

args=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$work/")
[ -f "$here/$name.dict" ] && args+=(-dict="$here/$name.dict")
"$fuzzer" "${args[@]}" "$work/corpus" "$here/corpus/$name" >"$log" 2>&1
status=$?

tried=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
echo "$name: ${tried:-?} inputs tried in ${seconds}s, corpus $(ls "$work/corpus" | wc -l) inputs"
if [ "$status" -ne 0 ]; then
  echo "$name: FAILED (status $status); log $log"
  grep -v '^#\|^INFO:\|^stat::' "$log" | tail -40
fi
exit "$status"
