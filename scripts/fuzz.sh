#!/usr/bin/env bash
# Builds the fuzzers (fuzz/) with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# in build/fuzz and runs each one for the given number of seconds (default 60), starting from its
# corpus (fuzz/corpus/<harness>/). New inputs go to build/fuzz/corpus/<harness>/; every input that
# fails is kept in build/fuzz/artifacts/<harness>/ and the run goes on with the next harness.
#
#   scripts/fuzz.sh [seconds] [harness ...]
#   scripts/fuzz.sh --build-only      (builds the fuzzers without optimisation in build/fuzz-check and
#                                      runs none: CI keeps them building)
#
# Extra libFuzzer options can be given in FUZZ_OPTIONS (for example "-jobs=2 -workers=2"); FUZZ_BUILD_JOBS
# sets the build's parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/locks.sh
arguments=("$@")

build_only=false
if [ "${1:-}" = "--build-only" ]; then
  build_only=true
  shift
fi
seconds=${1:-60}
shift || true

# The build-only check runs nothing: it compiles without optimisation or debug information, in a
# folder of its own so that the fuzzing build keeps its objects.
build=build/fuzz
optimize=-O1
debug=-gline-tables-only
if $build_only; then
  build=build/fuzz-check
  optimize=-O0
  debug=-g0
fi
# The whole run holds its build folder's lock: a second run waits for this one to end.
lock_whole_run "$build" "$PWD/scripts/fuzz.sh" "${arguments[@]}"

# clang and its runtimes (libFuzzer, the sanitizers) are among the project's packages.
scripts/install-deps.sh

CC=${FUZZ_CC:-clang}
CXX=${FUZZ_CXX:-clang++}
# The platform modules and DLLs are shared objects linked with --no-undefined: they take the
# sanitizer runtime as a shared library, found through the run path.
asan_so=$("$CXX" -print-file-name=libclang_rt.asan-x86_64.so)
rtdir=$(dirname "$asan_so")
# Coverage for every object of the tree; GCC's warning switches that clang does not know are not errors.
cflags="-fsanitize=fuzzer-no-link -Wno-unknown-warning-option"
ldflags="-shared-libsan -Wl,-rpath,$rtdir"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRC_SANITIZE_OPTIMIZE="$optimize" -DRC_SANITIZE_DEBUG="$debug" \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DRC_SANITIZE=ON -DRC_BUILD_TESTS=OFF -DRC_FUZZ=ON \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
# The staged machine, which some harnesses copy, is needed only to run them. Staging runs programs
# of the tree; built with clang, they see the heap blocks of the libraries they unloaded as leaks,
# since the blocks' owners went with the libraries: the build does not look for leaks.
targets=(fuzzers)
$build_only || targets+=(stage)
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-$(nproc)}" --target "${targets[@]}"
$build_only && exit 0

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for d in fuzz/corpus/*/; do harnesses+=("$(basename "$d")"); done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for h in "${harnesses[@]}"; do
  program=build/fuzz/bin/fuzz_$h
  [ -x "$program" ] || { echo "no fuzzer $h" >&2; exit 2; }
  work=build/fuzz/corpus/$h
  artifacts=build/fuzz/artifacts/$h
  mkdir -p "$work" "$artifacts"
  echo "== $h for ${seconds}s"
  # Fork mode with the crashes ignored: the run lasts its time and keeps every failing input.
  status=0
  # The sanitizer runtime must be the first library of the process; libFuzzer's link puts the C++
  # library ahead of it, so it is preloaded.
  # shellcheck disable=SC2086
  LD_PRELOAD="$asan_so" "$program" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 -timeout=25 \
    -max_total_time="$seconds" -artifact_prefix="$artifacts/" ${FUZZ_OPTIONS:-} \
    "$work" "fuzz/corpus/$h" >"build/fuzz/$h.log" 2>&1 || status=$?
  tail -n 3 "build/fuzz/$h.log"
  if [ "$status" -ne 0 ] || compgen -G "$artifacts/*" >/dev/null; then failed+=("$h"); fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "failures in: ${failed[*]} (logs: build/fuzz/<harness>.log; inputs: build/fuzz/artifacts/<harness>/;"
  echo "run one again with LD_PRELOAD=$asan_so build/fuzz/bin/fuzz_<harness> <file>)"
  exit 1
fi
echo "no failing input"
