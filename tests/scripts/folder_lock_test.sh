#!/usr/bin/env bash
# Two runs that use the same build folder (scripts/lib/locks.sh, as the demo, the test command,
# the benchmarks and the fuzzing script take it): the second says which run holds the folder and
# waits for it to end, then goes on. A process that the first run left running does not keep it
# waiting. Runs that only run what the folder holds take its lock shared: they go side by side, and
# a run taking it whole waits for them.
#
#   folder_lock_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
. "$source_dir/scripts/lib/processes.sh"

work=$(mktemp -d)
# The runs still running (jobs of this shell: one already reaped is not listed) and the process the
# first run left, recorded in left.pids (ended only while it is still the one started).
cleanup() {
  local pid
  for pid in $(jobs -pr); do kill -KILL "$pid" 2>/dev/null || true; done
  end_recorded_processes "$work/left.pids" >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A run: takes the folder's lock for its whole run, as the scripts do, says that it runs, leaves a
# process running (as a demo stopped half-way leaves its status monitor) and ends when told to.
cat >"$work/run.sh" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
. "$1/scripts/lib/locks.sh"
# Runs named shared* only run what the folder holds: they take its lock shared.
case $3 in
  shared*) lock_whole_run_shared "$2/build/release" "$2/run.sh" "$@" ;;
  *) lock_whole_run "$2/build/release" "$2/run.sh" "$@" ;;
esac
echo running >"$2/$3.running"
if [ "${3#shared}" != "$3" ]; then
  for ((tries = 0; tries < 600; tries++)); do
    [ -f "$2/go-shared" ] && exit 0
    sleep 0.1
  done
  exit 1
fi
if [ "$3" = first ]; then
  sleep 300 </dev/null >/dev/null 2>&1 &
  record_process "$2/left.pids" $!
  for ((tries = 0; tries < 600; tries++)); do
    [ -f "$2/go" ] && exit 0
    sleep 0.1
  done
fi
EOF
chmod +x "$work/run.sh"

# wait_for FILE: whether FILE appears within ten seconds.
wait_for() {
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# waits_said FILE: waits up to ten seconds for a run's error output to say that it waits.
waits_said() {
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    grep -q "waiting for it to end" "$1" && return 0
    sleep 0.1
  done
  return 0
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$work/run.sh" "$source_dir" "$work" first 2>"$work/first.err" &
first=$!
wait_for "$work/first.running" || fail "the first run did not start"
"$work/run.sh" "$source_dir" "$work" second 2>"$work/second.err" &
second=$!

# The second run says that it waits, naming the first (the process that holds the lock is the one
# the first run was started as).
waits_said "$work/second.err"
grep -qF "Another run is using $work/build/release (process $first (flock" "$work/second.err" ||
  fail "the second run did not say that it waits for the first: $(cat "$work/second.err")"
sleep 1
[ -e "$work/second.running" ] && fail "the second run went on beside the first"

# The first run ends, its left process still running: the second goes on.
touch "$work/go"
wait "$first" || fail "the first run failed"
wait_for "$work/left.pids" && [ -n "$(recorded_processes_alive "$work/left.pids")" ] ||
  fail "the first run left no process running"
if wait_for "$work/second.running"; then
  wait "$second" || fail "the second run failed"
else
  fail "the second run did not go on once the first had ended"
fi

# Two runs that take the lock shared go side by side; a run that takes it whole waits for both.
"$work/run.sh" "$source_dir" "$work" shared1 2>"$work/shared1.err" &
shared1=$!
"$work/run.sh" "$source_dir" "$work" shared2 2>"$work/shared2.err" &
shared2=$!
wait_for "$work/shared1.running" && wait_for "$work/shared2.running" ||
  fail "two runs that take the lock shared did not go side by side"
"$work/run.sh" "$source_dir" "$work" whole 2>"$work/whole.err" &
whole=$!
waits_said "$work/whole.err"
sleep 1
[ -e "$work/whole.running" ] && fail "a run taking the lock whole went on beside runs holding it shared"
touch "$work/go-shared"
wait "$shared1" || fail "the first shared run failed"
wait "$shared2" || fail "the second shared run failed"
if wait_for "$work/whole.running"; then
  wait "$whole" || fail "the run taking the lock whole failed"
else
  fail "the run taking the lock whole did not go on once the shared runs had ended"
fi

[ $failures -eq 0 ] || exit 1
echo "PASS"
