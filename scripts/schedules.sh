#!/usr/bin/env bash
# Runs the TWAIN source's random thread schedules (tests/twain/schedule_test.cpp) for many seeds,
# each schedule in a process of its own, and prints every seed that failed with its steps, so
# that it can be added to kFixedSeeds there. Uses the test build made by scripts/test.sh.
#
#   scripts/schedules.sh [--window] [FIRST] [COUNT] [BUILD]    # default: seeds 10000 to 12999, build/asan
#
# --window runs the schedules with the person at the scan window instead
# (tests/twain/window_schedule_test.cpp, 4 groups, at most 4 at a time, fewer when
# RC_SCHEDULE_JOBS says so: each drives windows).
# The schedules run in 16 groups (the test's chunks), RC_SCHEDULE_JOBS of them side by side (the
# number of cores unless set); a group's seeds one after the other. The exit code is 1 when a
# seed failed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/locks.sh
# The build's test program is run, not built: other runs of it may go alongside, a build waits.
if [ "${1:-}" = --window ]; then lock_whole_run_shared "${4:-build/asan}" "$PWD/scripts/schedules.sh" "$@"
else lock_whole_run_shared "${3:-build/asan}" "$PWD/scripts/schedules.sh" "$@"; fi
suite=TwainSchedules
variable=RC_SCHEDULE_SEEDS
groups=16
jobs=${RC_SCHEDULE_JOBS:-$(nproc)}
if [ "${1:-}" = --window ]; then
  shift
  suite=TwainWindowSchedules
  variable=RC_WINDOW_SCHEDULE_SEEDS
  groups=4
  [ "$jobs" -gt 4 ] && jobs=4
fi
first=${1:-10000}
count=${2:-3000}
build=${3:-build/asan}
program=$build/bin/twain_tests
if [ ! -x "$program" ]; then
  echo "no $program: build the tests first (scripts/test.sh)" >&2
  exit 2
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export "$variable=$first:$count"
echo "seeds $first to $((first + count - 1)) in $groups groups, $jobs at a time"
start=$SECONDS
seq 0 $((groups - 1)) | xargs -P "$jobs" -I{} sh -c \
  "'$program' --gtest_brief=1 --gtest_filter='Chunks/$suite.EverySeedHoldsTheRule/{}' >'$out/{}.log' 2>&1 || true"
failed=$(cat "$out"/*.log | grep -oE 'seed [0-9]+ failed.*' | sort -u -t' ' -k2,2n || true)
if [ -n "$failed" ]; then
  echo "$failed"
  echo "$(printf '%s\n' "$failed" | wc -l) of $count seeds failed ($((SECONDS - start)) s); the logs of the failures:"
  cat "$out"/*.log | grep -E 'seed [0-9]+:|ERROR: |SUMMARY: ' | sort -u | head -n 40
  exit 1
fi
echo "$count passed, 0 failed ($((SECONDS - start)) s)"
