#!/usr/bin/env bash
# Runs many seeds of the settings stores' composed damage (SettingsAttack.*) in parallel chunks and
# prints each failing seed with what broke and its damaged file's bytes in hex, ready to become a
# fixture. Run after an AddressSanitizer build of ui_tests and twain_tests.
#
#   scripts/settings-attack.sh [SEEDS [JOBS [FIRST]]]     (defaults: 100000 seeds, 4 jobs, seed 1)
#   BUILD=build/asan scripts/settings-attack.sh ...
#   PROGRAMS=twain_tests scripts/settings-attack.sh ...     (one store only)
#
# Output: per failing seed, its fault lines ("seed N: kind: ...") and a block
# "SEED N FILE n BYTES" / hex / "END N"; the kinds with the first seed of each come last.
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/locks.sh
# The build's test programs are run, not built: other runs may go alongside, a build waits.
lock_whole_run_shared "${BUILD:-build/asan}" "$PWD/scripts/settings-attack.sh" "$@"
seeds=${1:-100000}
jobs=${2:-4}
first=${3:-1}
build=${BUILD:-build/asan}
chunk=${CHUNK:-200}
programs=${PROGRAMS:-ui_tests twain_tests}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export SETTINGS_ATTACK_DUMP=1 ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
run_chunk() {
  local program=$1 start=$2 count=$3
  SETTINGS_ATTACK_FIRST=$start SETTINGS_ATTACK_SEEDS=$count \
    "$build/bin/$program" --gtest_filter='SettingsAttack.*' --gtest_brief=1 2>&1 |
    grep -E '^(SEED|END|KIND|[0-9a-f]+$)|seed [0-9]+:' || true
}
export -f run_chunk
export build
for program in $programs; do
  for ((s = first; s < first + seeds; s += chunk)); do
    n=$(( first + seeds - s < chunk ? first + seeds - s : chunk ))
    echo "$program $s $n"
  done
done | xargs -P "$jobs" -L 1 bash -c 'run_chunk "$0" "$1" "$2" > "'"$out"'/$0.$1.log"'
for program in $programs; do
  echo "== $program"
  cat "$out"/$program.*.log 2>/dev/null | grep -v '^KIND'
  echo "== $program: kinds of fault, first seed of each"
  cat "$out"/$program.*.log 2>/dev/null | grep '^KIND' | sort -t$'\t' -k2,2 -k3,3n | awk -F'\t' '!seen[$2]++ { print $2 ": seed " $3 }'
done
