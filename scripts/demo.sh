#!/usr/bin/env bash
# The demo: installs what is missing, makes a release build, stages a fresh machine root, prints
# the sample documents on its printer through GDI and the printer driver, turns every job the
# simulated printer received into page images, and scans printed pages from the simulated
# scanner's glass and feeder through the TWAIN source.
set -euo pipefail
cd "$(dirname "$0")/.."
# The demo's pictures are drawn with the project's fonts, whatever else the machine has.
export FONTCONFIG_FILE=$PWD/scripts/fonts.conf
. scripts/lib/locks.sh
# The whole run holds the release build's lock: a second demo, or the test command's release build,
# waits for this one to end rather than building and staging in the same folders at the same time.
lock_whole_run build/release "$PWD/scripts/demo.sh" "$@"
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRC_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
bin=build/release/bin
root=build/release/machine
out=build/release/demo-output
# A program of an earlier run that was stopped half-way (its status monitor) would answer for this
# run's printer: it ends before the machine is staged afresh. Only the processes of that run end:
# the demo's own, recorded in its output folder (demo.pids: the script and the programs it ran), and
# those started in its machine, which the platform records in the machine root (processes); each
# only while it is still the process that was started (an id the system has given to another
# process since is left alone).
end_recorded_processes "$out/demo.pids" "$root/processes"
rm -rf "$root" "$out"
cp -a build/release/machine-template "$root"
pids=$out/demo.pids
record_process "$pids" $$
# The demo's programs run through run-recorded, which records each in demo.pids.
run=(scripts/lib/run-recorded "$pids")
echo "Machine root staged at $root (drive C: is $root/drive_c)."
# The machine's one network adapter, which the QR source-trace mark carries, staged so that no
# page shows the host's own addresses.
echo "NetworkAdapters=6,00-1A-2B-3C-4D-5E,Ethernet Adapter (demo)" >>"$root/machine.cfg"

# Paper runs out at the end of the last document: a picture of the status pop-up the monitor raises.
WINPLAT_ROOT="$root" "${run[@]}" "$bin/printdemo" --status-shots "$out/status"

# The device sheet and the printing preferences as users of each language see them (English
# last, so that the machine is left in English); each prints the colour sample page from the
# Colour page's dialog, so that its jobs are read with the others.
for lang in ar:0x0401 fr:0x040C en:0x0409; do
  name=${lang%%:*}
  for sheet in devicesheet:device preferences:preferences custompaper:custompaper colour:colour watermarks:watermarks layout:layout; do
    mkdir -p "$out/ui/$name/${sheet#*:}"
    WINPLAT_ROOT="$root" "${run[@]}" "$bin/printdemo" "${sheet%%:*}" --language "${lang#*:}" --shots "$out/ui/$name/${sheet#*:}" >/dev/null
  done
done

# The status monitor's windows as users of each language see them, without printing again: the
# printer is out of paper where it stands, and the monitor started for it raises its pop-up
# (English last, so that the machine is left in English; the printer's state is put back).
for lang in fr:0x040C ar:0x0401 en:0x0409; do
  WINPLAT_ROOT="$root" "${run[@]}" "$bin/printdemo" status --language "${lang#*:}" --shots "$out/status/${lang%%:*}" >/dev/null ||
    echo "  the status monitor's windows in ${lang%%:*}: not every picture was saved" >&2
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
  "${run[@]}" "$bin/kzread" --images "$out/$name" "$job" >"$out-$name.txt" 2>&1 || {
    cat "$out-$name.txt" >&2
    exit 1
  }
  mkdir -p "$out/$name"
  mv "$out-$name.txt" "$out/$name/pages.txt"
  cp "$job" "$out/$name/"
done
# Scanning: the printed colour sample page (the first job's page image, 600 dpi) lies on the
# simulated scanner's glass and the first three pages of the collated job form a stack in its
# feeder. scanapp, the TWAIN application, scans them through the data source without its window
# (the glass in colour, A4 at 150 dpi, and the stack in grey, US letter at 150 dpi) and writes each
# page it receives as page<N>.png beside its log; the demo copies them to demo-output/scan-NNNN/.
drive="$root/drive_c"
mkdir -p "$drive/ScanDemo/stack" "$drive/ProgramData/SimScanner"
cp "$out/job-0001/page-001.png" "$drive/ScanDemo/glass.png"
for n in 1 2 3; do cp "$out/job-0007/page-00$n.png" "$drive/ScanDemo/stack/side-$n.png"; done
# The scanner is attached by USB, as the machine stages it, with the still-image service running:
# the scans go there. It is also on the network at 10.0.0.5, which the last scan uses once the
# scanner's network installation has recorded that address.
cat >"$drive/ProgramData/SimScanner/scanner.ini" <<'EOF'
[Glass]
File=C:\ScanDemo\glass.png
Dpi=600
[Feeder]
Folder=C:\ScanDemo\stack
Dpi=600
[Network]
Count=1
Address1=10.0.0.5
EOF
scans=0
scan() {  # scan <NNNN> <what> <scanapp options...>
  local number=$1 what=$2
  shift 2
  mkdir -p "$drive/ScanDemo/scan-$number" "$out/scan-$number"
  # A scan that waits for a person (an error box of the source) is given up after two minutes.
  WINPLAT_ROOT="$root" timeout 120 "${run[@]}" "$bin/scanapp" --source "VELORN VL7700 TWAIN" --out "C:\\ScanDemo\\scan-$number" "$@" ||
    true
  cp -r "$drive/ScanDemo/scan-$number/." "$out/scan-$number/"
  local pages=("$out/scan-$number"/page*.png)
  if [ ${#pages[@]} -eq 0 ]; then
    echo "  scan-$number ($what): no page received; see $out/scan-$number/scanapp.log" >&2
  else
    scans=$((scans + 1))
    echo "  scan-$number ($what): ${#pages[@]} page(s)"
  fi
}
echo
echo "Scanning:"
scan 0001 "the glass without a window, A4, 150 dpi, colour" --pixeltype 2 --resolution 150 --size 1 --xfermech 0
scan 0002 "the feeder's three pages without a window, letter, 150 dpi, grey" --feeder 1 --pages 3 --pixeltype 1 \
  --resolution 150 --size 3 --xfermech 1
# Through the scan window: the test user picks colour, 150 dpi and A4 on the basic page and presses
# Scan (window.png: the window before Scan); then previews the glass, and previews it again with a
# gamma of 2.0 and a tone curve set in the advanced page's dialogs (a PNG of the window each).
scan 0003 "the glass through the scan window, A4, 150 dpi, colour" --showui 1 --xfermech 0 --drive scan \
  --shot "$out/scan-0003/window.png"
mkdir -p "$out/preview" "$drive/ScanDemo/preview"
for preview in preview adjusted; do
  WINPLAT_ROOT="$root" timeout 120 "${run[@]}" "$bin/scanapp" --source "VELORN VL7700 TWAIN" --out "C:\\ScanDemo\\preview" \
    --showui 1 --drive "$preview" --shot "$out/preview/$preview.png" || true
  if [ -f "$out/preview/$preview.png" ]; then echo "  $preview: $out/preview/$preview.png"; else echo "  $preview: no picture" >&2; fi
done
# The scan window's dialogs (About, Details, Port and those of the advanced page), each pictured
# as it opens, in the window of each language.
scan_dialogs() {  # scan_dialogs <en|fr|ar>
  mkdir -p "$out/ui/$1/scan"
  WINPLAT_ROOT="$root" timeout 120 "${run[@]}" "$bin/scanapp" --source "VELORN VL7700 TWAIN" --out "C:\\ScanDemo\\preview" \
    --showui 1 --drive dialogs --shot "$out/ui/$1/scan" || true
  echo "  the scan window's dialogs ($1): $(ls "$out/ui/$1/scan" | wc -l) pictures in $out/ui/$1/scan/"
}
scan_dialogs en
# The same preview in the French window and in the Arabic one, which is laid out right to left
# around a pane that shows the glass as it lies, and their dialogs; then the installation's
# language is English again.
for language in fr:French ar:Arabic; do
  code=${language%%:*}
  WINPLAT_ROOT="$root" "${run[@]}" "$bin/setupmachine" --scanner-language "${language#*:}"
  WINPLAT_ROOT="$root" timeout 120 "${run[@]}" "$bin/scanapp" --source "VELORN VL7700 TWAIN" --out "C:\\ScanDemo\\preview" \
    --showui 1 --drive preview --shot "$out/preview/preview-$code.png" || true
  if [ -f "$out/preview/preview-$code.png" ]; then
    echo "  preview-$code: $out/preview/preview-$code.png"
  else
    echo "  preview-$code: no picture" >&2
  fi
  scan_dialogs "$code"
done
WINPLAT_ROOT="$root" "${run[@]}" "$bin/setupmachine" --scanner-language English
# The scanner's network installation records its address (as its setup does); the source then
# opens it there: the glass once more without a window.
WINPLAT_ROOT="$root" "${run[@]}" "$bin/setupmachine" --scanner-address 10.0.0.5
scan 0004 "the glass over the network without a window, A4, 150 dpi, colour" --pixeltype 2 --resolution 150 --size 1 \
  --xfermech 0

echo
echo "The printer received ${#jobs[@]} jobs. For each, the job stream, a listing of its pages and"
echo "bands (pages.txt) and its page images (page-NNN.png as printed, one PBM/PGM per ink) are in:"
for job in "${jobs[@]}"; do echo "  $out/$(basename "$job" .prn)/"; done
echo "Pictures of the device sheet, the printing preferences, the custom paper dialog (millimetres,"
echo "inches) and the Colour page with its dialogs in English, French and Arabic are in"
echo "  $out/ui/"
echo "A picture of the status pop-up the monitor raised when the paper ran out is in"
echo "  $out/status/"
echo "The status monitor's windows in each language (popup.png: the pop-up for paper out, monitor.png: the"
echo "monitor's own window with its printer list and buttons, about.png and device-information.png: its boxes) are in"
echo "  $out/status/<en|fr|ar>/"
echo "The scan window (window.png, advanced.png) and its dialogs (about.png, details.png, port.png,"
echo "brightness-contrast.png, gamma.png, histogram.png, tone-curve.png; border.png where offered) in each language are in"
echo "  $out/ui/<en|fr|ar>/scan/"
echo "The scanned pages ($scans scans received pages) are in $out/scan-NNNN/ (page<N>.png and scanapp.log;"
echo "scan-0001 to 0003 over USB, scan-0004 over the network; scan-0003/window.png is the scan window"
echo "before Scan); the window showing a preview of the glass,"
echo "one with a gamma and a tone curve applied, and the French and Arabic windows' previews are in $out/preview/."
