#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when any is missing, and any
# further packages named as arguments (the benchmarks add their peers' tools).
# Runs apt-get update once and only when something must be installed.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libjbig-dev
  libpng-dev libgif-dev librsvg2-dev libcairo2-dev
  libopencv-core-dev libopencv-imgproc-dev
  libqrencode-dev libzbar-dev zbar-tools
  libfreetype-dev libfontconfig-dev libharfbuzz-dev libfribidi-dev
  fonts-liberation2 fonts-wqy-zenhei fonts-dejavu-core fonts-noto-ui-core
  binutils-mingw-w64-x86-64 ccache mold
  clang libclang-rt-14-dev
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
