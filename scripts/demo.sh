#!/usr/bin/env bash
# The demo: installs what is missing, makes a release build, stages a fresh machine root, prints
# the sample documents on its printer through GDI and the printer driver, and turns every job the
# simulated printer received into page images.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRC_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
bin=build/release/bin
root=build/release/machine
out=build/release/demo-output
rm -rf "$root" "$out"
cp -a build/release/machine-template "$root"
echo "Machine root staged at $root (drive C: is $root/drive_c)."
# The machine's one network adapter, which the QR source-trace mark carries, staged so that no
# page shows the host's own addresses.
echo "NetworkAdapters=6,00-1A-2B-3C-4D-5E,Ethernet Adapter (demo)" >>"$root/machine.cfg"

# Paper runs out at the end of the last document: a picture of the status pop-up the monitor raises.
WINPLAT_ROOT="$root" "$bin/printdemo" --status-shots "$out/status"

# The device sheet and the printing preferences as users of each language see them (English
# last, so that the machine is left in English); each prints the colour sample page from the
# Colour page's dialog, so that its jobs are read with the others.
for lang in ar:0x0401 fr:0x040C en:0x0409; do
  name=${lang%%:*}
  for sheet in devicesheet:device preferences:preferences custompaper:custompaper colour:colour watermarks:watermarks layout:layout; do
    mkdir -p "$out/ui/$name/${sheet#*:}"
    WINPLAT_ROOT="$root" "$bin/printdemo" "${sheet%%:*}" --language "${lang#*:}" --shots "$out/ui/$name/${sheet#*:}" >/dev/null
  done
done

jobs_dir="$root/drive_c/ProgramData/SimPrinter/USB001/jobs"
shopt -s nullglob
jobs=("$jobs_dir"/*.prn)
if [ ${#jobs[@]} -eq 0 ]; then
  echo "The printer received no job." >&2
  exit 1
fi
for job in "${jobs[@]}"; do
  name=$(basename "$job" .prn)
  "$bin/kzread" --images "$out/$name" "$job" >"$out-$name.txt" 2>&1 || {
    cat "$out-$name.txt" >&2
    exit 1
  }
  mkdir -p "$out/$name"
  mv "$out-$name.txt" "$out/$name/pages.txt"
  cp "$job" "$out/$name/"
done
echo
echo "The printer received ${#jobs[@]} jobs. For each, the job stream, a listing of its pages and"
echo "bands (pages.txt) and its page images (page-NNN.png as printed, one PBM/PGM per ink) are in:"
for job in "${jobs[@]}"; do echo "  $out/$(basename "$job" .prn)/"; done
echo "Pictures of the device sheet, the printing preferences, the custom paper dialog (millimetres,"
echo "inches) and the Colour page with its dialogs in English, French and Arabic are in"
echo "  $out/ui/"
echo "A picture of the status pop-up the monitor raised when the paper ran out is in"
echo "  $out/status/"
