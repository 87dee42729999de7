#!/usr/bin/env bash
# Installs what is missing, builds everything under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test; builds the release configuration of the demo (warnings are errors there
# too, so a warning that only the optimiser finds fails here rather than in the demo) and the
# fuzzers with clang (build only); then runs the rasteriser's tests (band worker threads) and the
# scanner wrapper's threaded tests once more under ThreadSanitizer. CTest's summary of the whole
# suite comes last, followed only by the lines of the times.
#
# Each step ends with a line of its elapsed and processor time (user and system, its child
# processes included), and the run with its totals: the processor time is the figure to compare
# between machines, since it does not depend on how many cores there are or on other load.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/locks.sh
# The whole run holds the lock of build/asan (and so of build/tsan, which only this command uses):
# a second test command waits for this one to end. The release build, which the demo and the
# benchmarks share, is built under its own lock.
lock_whole_run build/asan "$PWD/scripts/test.sh" "$@"
scripts/install-deps.sh
jobs=$(nproc)
step() {
  local name=$1
  shift
  local TIMEFORMAT="== $name: %0R s elapsed, %0U s user, %0S s system"
  time "$@"
}
asan_build() {
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRC_SANITIZE=ON -DRC_BUILD_TESTS=ON >/dev/null
  cmake --build build/asan -j "$jobs"
}
step "build under AddressSanitizer" asan_build
# The demo's own build: the same directory and configuration as scripts/demo.sh.
# Configured and built under one hold of its lock, so that no other run changes it in between.
release_build() {
  locked build/release bash -c 'cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRC_BUILD_TESTS=OFF >/dev/null &&
    cmake --build build/release -j "$1"' _ "$jobs"
}
step "release build" release_build
# The fuzzers with clang and libFuzzer, built only (their corpora are replayed by the tests above),
# so that a change that clang refuses is seen here and not at the next fuzzing run.
step "fuzzers built with clang" scripts/fuzz.sh --build-only

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The band workers and the scanner wrapper's locks under ThreadSanitizer: only the rasteriser's
# test programs and the wrapper's threaded tests (cancels during reads and closes, the simulated
# scanner's driver thread calling back), the data source's scan thread with its progress poller,
# the scan window's errors from the scan thread (in process: the module's whole window paints too
# slowly under this sanitizer for a test run), a second thread's calls carried out on the thread
# that opened the source, a sample of the source's random thread schedules (the fixed seeds and
# 16 others; scripts/schedules.sh runs thousands under AddressSanitizer), the connection dialog's
# search and
# check threads and the status animation's thread (drawing,
# stopping, reloading), in a build of their own.
tsan_tests=(render_raster_tests render_rasgraf_tests)
twain_filter='LLDSimulated.*:LLDFeeder.*:*LLDGlass.AFlatbed*:TwainFeeder.TheUsersCancel*:TwainFeeder.AJam*:TwainFeeder.AManualDuplex*:TwainFeeder.AnAppManualDuplex*:TwainTransfers.MspHosts*:TwainTransfers.RowsLonger*:PortDialog.Search*:PortDialog.Ok*:PortDialog.AFull*:WindowScan.ErrorsThatEndAScan*:*TwainSecondThread.*:Chunks/TwainSchedules.*:TwainSchedulesFixed.*'
preview_filter='PreviewScanTest.*'
picture_filter='PictureEx.*'
# The suites a gtest filter names (the part before each pattern's dot), as a CMake list.
suites_of() {
  local patterns suites=() p
  IFS=: read -ra patterns <<<"$1"
  for p in "${patterns[@]}"; do
    p=${p%%.*}
    suites+=("${p##*[*/]}")
  done
  local IFS=';'
  echo "${suites[*]}"
}
# The programs run in part are built from the sources of the suites they run (tests/CMakeLists.txt).
tsan_build() {
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRC_TSAN=ON -DRC_BUILD_TESTS=ON \
    "-DRC_TSAN_SUITES_twain_tests=$(suites_of "$twain_filter:$preview_filter")" \
    "-DRC_TSAN_SUITES_sm_tests=$(suites_of "$picture_filter")" >/dev/null
  cmake --build build/tsan -j "$jobs" --target "${tsan_tests[@]}" twain_tests sm_tests
}
step "build under ThreadSanitizer" tsan_build
tsan_options=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
tsan_run() {
  for t in "${tsan_tests[@]}"; do
    echo "== $t under ThreadSanitizer"
    TSAN_OPTIONS=$tsan_options build/tsan/bin/$t --gtest_brief=1
  done
  echo "== the scanner wrapper's threads under ThreadSanitizer"
  TSAN_OPTIONS=$tsan_options RC_SCHEDULE_SEEDS=${RC_TSAN_SCHEDULE_SEEDS:-5001:16} \
    build/tsan/bin/twain_tests --gtest_brief=1 --gtest_filter="$twain_filter"
  echo "== the scan window's preview workers under ThreadSanitizer"
  TSAN_OPTIONS=$tsan_options build/tsan/bin/twain_tests --gtest_brief=1 --gtest_filter="$preview_filter"
  echo "== the status animation's thread under ThreadSanitizer"
  TSAN_OPTIONS=$tsan_options build/tsan/bin/sm_tests --gtest_brief=1 --gtest_filter="$picture_filter"
}
step "tests under ThreadSanitizer" tsan_run

# Most tests spend much of their time waiting for other processes of their machine: two of them
# run on each core.
status=0
step "every test under AddressSanitizer" \
  ctest --test-dir build/asan --output-on-failure -j "$((2 * jobs))" --timeout 600 || status=$?
echo "== the whole run: $SECONDS s elapsed; processor time, user and system, of the script itself and of every step:"
times
exit $status
