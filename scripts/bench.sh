#!/usr/bin/env bash
# Installs what is missing, makes a release build with the benchmarks and runs every benchmark
# program. Extra arguments go to each program (for example --benchmark_filter=text).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/locks.sh
# The whole run holds the release build's lock: the demo or the test command's release build waits
# for it, rather than rebuilding the programs under measurement.
lock_whole_run build/release "$PWD/scripts/bench.sh" "$@"
# Ghostscript is the peer of the whole print path.
scripts/install-deps.sh ghostscript
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRC_BUILD_TESTS=OFF -DRC_BUILD_BENCH=ON >/dev/null
cmake --build build/release -j "$(nproc)" --target benchmarks stage
for program in build/release/bin/*_bench; do
  echo "== $(basename "$program")"
  "$program" "$@"
done
