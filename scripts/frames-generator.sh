#!/usr/bin/env bash
# Runs the random negotiations of the windowless scan area (TwainWindowlessFramesGenerator) for many
# seeds in the AddressSanitizer build and prints every failing seed with its steps. Seeds are split
# among parallel runs of the test program.
#
#   scripts/frames-generator.sh [first-seed] [count] [jobs]    (default 1000 2000 4)
#
# Run one seed again with
#   FRAMES_GENERATOR_SEEDS=<seed>:1 build/asan/bin/twain_tests --gtest_filter='TwainWindowlessFramesGenerator.*'
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/locks.sh
# The build's test program is run, not built: other runs of it may go alongside, a build waits.
lock_whole_run_shared build/asan "$PWD/scripts/frames-generator.sh" "$@"
first=${1:-1000}
count=${2:-2000}
jobs=${3:-4}
program=build/asan/bin/twain_tests
[ -x "$program" ] || { echo "build twain_tests in build/asan first" >&2; exit 2; }
logs=$(mktemp -d)
chunk=$(((count + jobs - 1) / jobs))
pids=()
for ((j = 0; j < jobs; j++)); do
  from=$((first + j * chunk))
  n=$((first + count - from))
  [ "$n" -gt "$chunk" ] && n=$chunk
  [ "$n" -le 0 ] && break
  FRAMES_GENERATOR_SEEDS="$from:$n" "$program" --gtest_brief=1 \
    --gtest_filter='TwainWindowlessFramesGenerator.*' >"$logs/$j.log" 2>&1 &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
# Each failing seed with its steps and first failures; a run that ended otherwise (a crash, a
# sanitizer report) shows its log's end.
cat "$logs"/*.log | sed -n '/^failing seed/,/^$/p' | grep -v '^$' || true
for f in "$logs"/*.log; do
  if ! grep -q 'failing seeds:\|PASSED' "$f"; then
    echo "== a run ended without its summary:"
    tail -n 30 "$f"
  fi
done
seeds=$({ grep -ho '^failing seed [0-9]*' "$logs"/*.log || true; } | awk '{print $3}' | sort -n | tr '\n' ' ')
rm -rf "$logs"
if [ -n "$seeds" ] || [ "$status" -ne 0 ]; then
  echo "failing seeds: ${seeds:-none named (see above)}"
  exit 1
fi
echo "no failing seed of $count from $first"
