#!/usr/bin/env bash
# Runs the settings salvage's random damage composer (tests/support/settings_composer.h) over many
# seeds, on both stores' files: the print side's (ui_tests, PrintSettingsComposer) and the scan
# side's (twain_tests, ScanSettingsComposer). Each seed makes a settings file of random content,
# damages it 1 to 3 times and judges the reading against the salvage's rule; every
# SALVAGE_STORE_EVERY-th seed (default 1000) also goes through the store's own start-up, notice and
# listing.
#
#   scripts/salvage-seeds.sh [count [first]]     (default: a million seeds from 1)
#
# The seeds are run in chunks of SALVAGE_CHUNK (default 5,000) on SALVAGE_JOBS processes at once
# (default: the number of processors). A chunk that fails prints its failing seeds (at most three),
# each with its damage and the bytes around each change as C++ literals; the damaged file and the
# sound one are kept in build/salvage/failed/<store>-<seed>.dat (and .sound.dat), to be made a
# fixture. The counts of each store's cases come last, with the failing seeds; the exit status is
# non-zero when any seed failed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/locks.sh
count=${1:-1000000}
first=${2:-1}
jobs=${SALVAGE_JOBS:-$(nproc)}
chunk=${SALVAGE_CHUNK:-5000}
every=${SALVAGE_STORE_EVERY:-1000}
out=build/salvage
rm -rf "$out"
mkdir -p "$out/failed" "$out/logs"

# The two test programs, built under the lock of build/asan.
scripts/install-deps.sh
locked build/asan bash -c 'cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRC_SANITIZE=ON -DRC_BUILD_TESTS=ON >/dev/null &&
  cmake --build build/asan -j "$1" --target ui_tests twain_tests' _ "$jobs"
# Then its lock taken shared for the seeds' runs: other runs of the programs may go alongside, a
# build waits for them to end.
exec {held}>"$(folder_lock_file build/asan)"
flock -s "$held"

# One chunk of one store: its log, and a line "FAILED <store> <from>" when it failed.
run_chunk() {  # run_chunk STORE FROM COUNT
  local store=$1 from=$2 n=$3 program filter
  if [ "$store" = print ]; then
    program=build/asan/bin/ui_tests filter='PrintSettingsComposer.*'
  else
    program=build/asan/bin/twain_tests filter='ScanSettingsComposer.*'
  fi
  local log="$out/logs/$store-$from.log"
  if ! RC_SALVAGE_SEEDS="$from:$n" RC_SALVAGE_STORE_EVERY="$every" RC_SALVAGE_DUMP="$PWD/$out/failed" \
    "$program" --gtest_filter="$filter" >"$log" 2>&1; then
    echo "FAILED $store $from"
  fi
}
export -f run_chunk
export out every

for store in print scan; do
  for ((from = first; from < first + count; from += chunk)); do
    n=$((first + count - from < chunk ? first + count - from : chunk))
    echo "$store $from $n"
  done
done | xargs -P "$jobs" -L 1 bash -c 'run_chunk "$@"' _ | tee "$out/failed.txt"

# What the chunks came to: cases per store and kind of damage, summed over the chunks' reports.
for store in print scan; do
  cat "$out/logs/$store"-*.log 2>/dev/null | awk -v store="$store" '
    $1 == store":" { cases += $2; store_runs += $4; intact += $11; nobytes += $NF }
    $1 ~ /^(burst|inserted|deleted|zeroed|bit|cut|line)$/ {
      kind = $1; i = 2
      if ($1 == "zeroed" || $1 == "bit" || $1 == "line") { kind = $1 " " $2; i = 3 }
      n[kind] += $(i + 1); lost[kind] += $(i + 4); named[kind] += $(i + 7); counted[kind] += $(i + 9)
      recovered[kind] += $(i + 11); aside[kind] += $(i + 14); left[kind] += $(i + 18)
    }
    END {
      printf "%s: %d cases, %d through the store, intact records lost %d, files of no bytes %d\n", store, cases, store_runs, intact, nobytes
      for (k in n)
        printf "  %-12s cases %7d  records lost %7d  told: named %7d, counted %7d, recovered %6d  set aside %5d  left as is %5d\n",
               k, n[k], lost[k], named[k], counted[k], recovered[k], aside[k], left[k]
    }'
done

if [ -s "$out/failed.txt" ]; then
  echo
  echo "Failing seeds:"
  while read -r _ store from; do
    grep -h -A 40 '^[a-z]* seed [0-9]*:' "$out/logs/$store-$from.log" | grep -v '^\.\./\|^--$' || true
  done <"$out/failed.txt"
  exit 1
fi
echo "Every seed holds."
