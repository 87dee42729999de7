#!/usr/bin/env bash
# The whole print path as whole processes: printbench prints N pages of the empty, sample, text,
# image and dense documents on the printer of a staged machine root, and Ghostscript rasterises the
# same pages (the same paper, shapes placed and scaled as in our printable area, pictures with the
# same pixels, plain RGB to CMYK so that primaries are not screened) to 1-bit CMYK at 600 dpi, written nowhere. hyperfine times a short
# and a long run of each on one CPU (taskset) and on all; a page costs the difference of the two
# medians over the difference of their pages, so start-up drops out.
#
#   scripts/wholeprocess-bench.sh            SHORT=4 LONG=16 RUNS=5 by default (environment);
#                                            DOCS="empty sample" for some of the documents only
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/locks.sh
# The whole run holds the release build's lock: the demo or the test command's release build waits
# for it, rather than rebuilding the programs under measurement.
lock_whole_run build/release "$PWD/scripts/wholeprocess-bench.sh" "$@"
scripts/install-deps.sh ghostscript hyperfine python3
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRC_BUILD_TESTS=OFF -DRC_BUILD_BENCH=ON >/dev/null
cmake --build build/release -j "$(nproc)" --target printbench stage >/dev/null

short=${SHORT:-4}
long=${LONG:-16}
runs=${RUNS:-5}
bin=$PWD/build/release/bin
work=$(mktemp -d)
# The programs the runs started in the machine (which the platform records there) end with it.
trap 'end_recorded_processes "$work/machine/processes"; rm -rf "$work"' EXIT
cp -a build/release/machine-template "$work/machine"
export WINPLAT_ROOT=$work/machine
jobs=$WINPLAT_ROOT/drive_c/ProgramData/SimPrinter/USB001/jobs
gs="gs -q -dNOPAUSE -dBATCH -dSAFER -dUseFastColor=true -sDEVICE=bitcmyk -r600 -sOutputFile=/dev/null"

read -r -a docs <<<"${DOCS:-empty sample text image dense}"
for doc in "${docs[@]}"; do
  for n in "$short" "$long"; do "$bin/printbench" "$doc" "$n" --ps "$work/$doc-$n.ps"; done
done

for cpus in 1 all; do
  pin=""
  [ "$cpus" = 1 ] && pin="taskset -c 0"
  for doc in "${docs[@]}"; do
    commands=("$pin $bin/printbench $doc $short" "$pin $bin/printbench $doc $long"
              "$pin $gs $work/$doc-$short.ps" "$pin $gs $work/$doc-$long.ps")
    echo "== $doc, $cpus CPU(s)"
    hyperfine --style basic --warmup 1 --runs "$runs" --prepare "rm -f $jobs/*" \
      --export-json "$work/$doc-$cpus.json" "${commands[@]}" >/dev/null
  done
done

python3 - "$work" "$short" "$long" "${docs[@]}" <<'PY'
import json, sys
work, short, long = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def per_page(results, i):
    return (results[i + 1]["median"] - results[i]["median"]) / (long - short) * 1e3
def cpu_per_page(results, i):
    cpu = [r["user"] + r["system"] for r in results[i:i + 2]]
    return (cpu[1] - cpu[0]) / (long - short) * 1e3
def table(title, measure):
    print(title)
    print("| page | ours, 1 CPU | Ghostscript, 1 CPU | ratio | ours, all CPUs | Ghostscript, all CPUs | ratio |")
    print("|---|---|---|---|---|---|---|")
    for doc in sys.argv[4:]:
        row = [doc]
        for cpus in ("1", "all"):
            r = json.load(open("%s/%s-%s.json" % (work, doc, cpus)))["results"]
            ours = measure(r, 0)
            row.append("%.1f" % ours)
            if len(r) == 4:
                peer = measure(r, 2)
                row += ["%.1f" % peer, "%.2f" % (ours / peer) if peer > 0 else "-"]
            else:
                row += ["-", "-"]
        print("| " + " | ".join(row) + " |")
table("\nms per page (difference of the medians of %d and %d pages)\n" % (short, long), per_page)
# On a loaded machine the processor time (user + system, mean of the runs) says more than the
# elapsed time; on all CPUs it is the work of every thread together.
table("\nCPU ms per page (user + system, difference of the means of %d and %d pages)\n" % (short, long),
      cpu_per_page)
PY
