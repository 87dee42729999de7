#!/usr/bin/env bash
# The demo's clean-up of an earlier run (scripts/lib/processes.sh, as scripts/demo.sh calls it):
# an earlier run stopped half-way left processes running, some that the demo ran itself (through
# scripts/lib/run-recorded, which records them in the output folder's demo.pids), one started in
# its machine (recorded by the platform in the machine root's "processes"), and one that does not
# end when asked to. Beside them run processes that are not the run's own, though their command
# lines name the demo's folder: one of them has the id of a recorded process that has ended (the
# system gave that id to it since). The next run's clean-up ends the earlier run's processes, and
# only those.
#
#   demo_processes_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
. "$source_dir/scripts/lib/processes.sh"

work=$(mktemp -d)
release=$work/build/release
root=$release/machine
out=$release/demo-output
mkdir -p "$root/drive_c/Program Files/VELORN" "$out"
pids=$out/demo.pids
# Every process the test starts, recorded in $work/started: those that the clean-up under test has
# not ended are ended, and only while each is still the process started.
cleanup() {
  end_recorded_processes "$work/started" >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A process whose command line names the folder DIR, running until it is ended; its id is printed.
# It is started by a shell that ends at once, as the earlier run has ended: the processes live on
# without a parent of this test.
start() {  # start DIR COMMAND-PREFIX...
  local dir=$1
  shift
  local pid
  pid=$(bash -c '"$@" </dev/null >/dev/null 2>&1 & echo $!' _ "$@" \
    perl -e '$SIG{TERM} = "IGNORE" if $ARGV[1] eq "stubborn"; sleep 300' "$dir/program.exe" "${kind:-plain}")
  record_process "$work/started" "$pid"
  echo "$pid"
}

# The earlier run: the demo's own programs, one of them deaf to SIGTERM.
program=$(start "$root/drive_c/Program Files/VELORN" "$source_dir/scripts/lib/run-recorded" "$pids")
stubborn=$(kind=stubborn start "$root/drive_c" "$source_dir/scripts/lib/run-recorded" "$pids")
# A program started in its machine (a status monitor), which the platform lists as "PID START",
# the form of processes.sh's records.
monitor=$(start "$root/drive_c/Program Files/VELORN")
record_process "$root/processes" "$monitor"
# Processes not of the run, though their command lines name its folders.
unrelated=$(start "$root/drive_c")
reused=$(start "$out")
# A process of the earlier run that ended, its id since given to another process: recorded with
# the id the system gave to "reused" and an earlier start time.
echo "$reused $(($(process_start_time "$reused") - 1))" >>"$pids"

# The run-recorded programs have recorded themselves before they started.
for ((tries = 0; tries < 100; tries++)); do
  [ "$(grep -cE "^($program|$stubborn) " "$pids" 2>/dev/null)" = 2 ] && break
  sleep 0.1
done

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Whether process PID has ended (or is only waiting to be reaped: it has no start time then).
ended() { ! process_start_time "$1" >/dev/null; }

# The next run's clean-up.
end_recorded_processes "$pids" "$root/processes" >"$work/said"
cat "$work/said"

ended "$program" || fail "the demo's program left running was not ended"
ended "$stubborn" || fail "the demo's program that does not end when asked to was not ended"
ended "$monitor" || fail "the program started in the demo's machine was not ended"
ended "$unrelated" && fail "a process whose command line names the demo's machine was ended"
ended "$reused" && fail "a process with the id of an ended process of the earlier run was ended"
grep -qF "Ending process $program, left running (perl -e" "$work/said" ||
  fail "the clean-up did not say which process it ended"

[ $failures -eq 0 ] || exit 1
echo "PASS"
