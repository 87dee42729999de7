#!/usr/bin/env bash
# Installs what is missing, makes a release build and sets up the machine root of the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRC_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
root=build/release/machine
rm -rf "$root"
cp -a build/release/machine-template "$root"
echo "Machine root staged at $root (drive C: is $root/drive_c)."
echo "The print path is not built yet: nothing is printed."
