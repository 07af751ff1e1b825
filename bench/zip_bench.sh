#!/usr/bin/env bash
# Benchmark of the ZIP payload writer and reader against Info-ZIP, in one run on one payload.
#
#   bench/zip_bench.sh            (RUNS=5 by default; QH_BENCH_DIR=/tmp/qh-zip-bench)
#
# Builds bench/zip_bench_tool with g++ -O2, assembles a ~200 MB payload once (large Windows
# DLLs, thousands of C headers, already-compressed .gz/.png files), then times, each RUNS times
# with the median kept:
#   writer: zip_bench_tool create (all cores)  vs  zip -r -6 -q
#   reader: zip_bench_tool extract             vs  unzip -q -o   (both on our archive)
# and prints the ratios. The page cache is warmed by one untimed run of each command first, and
# each timed command starts after a sync.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$here/.."
work="${QH_BENCH_DIR:-/tmp/qh-zip-bench}"
runs="${RUNS:-5}"
payload="$work/payload"
tool="$work/zip_bench_tool"
mkdir -p "$work"

for cmd in g++ zip unzip; do
  command -v "$cmd" >/dev/null || { echo "zip_bench: $cmd is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

g++ -std=c++20 -O2 -I"$root/src" "$here/zip_bench_tool.cpp" "$root"/src/archive/zip_{writer,reader,io}.cpp \
  "$root"/src/base/{text,native_file}.cpp -lz -pthread -o "$tool"

# take LIMIT_MB DEST < list of files: copies files in list order until LIMIT_MB is reached,
# keeping their relative folders so names stay apart.
take() {
  local limit=$(($1 * 1024 * 1024)) dest="$2" total=0 f size
  while IFS= read -r f; do
    size=$(stat -c %s "$f")
    [ $((total + size)) -le "$limit" ] || continue
    mkdir -p "$dest/$(dirname "${f#/}")"
    cp -p "$f" "$dest/${f#/}"
    total=$((total + size))
  done
}

if [ ! -f "$payload/.complete" ]; then
  rm -rf "$payload"
  mkdir -p "$payload"
  # A few large binaries: Windows DLLs, largest first.
  dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
  [ -d "$dlls" ] || dlls=/usr/lib/x86_64-linux-gnu
  find "$dlls" -maxdepth 1 -type f -size +2M -printf '%s %p\n' | sort -rn | cut -d' ' -f2- | take 110 "$payload/bin"
  # Thousands of small text files.
  find /usr/include -type f -name '*.h' | sort | take 62 "$payload/text"
  # Files that are already compressed.
  { find /usr/share/doc -type f -name '*.gz' | sort; find /usr/share -type f -name '*.png' | sort; } |
    take 28 "$payload/packed"
  touch "$payload/.complete"
fi
files=$(find "$payload" -type f ! -name .complete | wc -l)
bytes=$(find "$payload" -type f ! -name .complete -printf '%s\n' | awk '{s += $1} END {print s}')

calc() { awk "BEGIN { print $1 }"; }
median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
# timed NAME COMMAND...: runs the command, appends its wall time to $work/NAME.times and its
# processor time (user + system) to $work/NAME.cpu
timed() {
  local name="$1" t
  shift
  t=$( { TIMEFORMAT="%R %U %S"; time "$@" >/dev/null 2>>"$work/bench.log"; } 2>&1 )
  echo "$t" | awk '{print $1}' >>"$work/$name.times"
  echo "$t" | awk '{print $2 + $3}' >>"$work/$name.cpu"
}

ours_write() { rm -f "$work/ours.zip"; "$tool" create "$work/ours.zip" "$payload"; }
zip_write() { rm -f "$work/zip.zip"; (cd "$payload" && zip -r -6 -q "$work/zip.zip" . -x .complete); }
ours_read() { "$tool" extract "$work/ours.zip" "$work/out-ours"; }
unzip_read() { unzip -q -o "$work/ours.zip" -d "$work/out-unzip"; }
clean_out() { rm -rf "$work/out-ours" "$work/out-unzip"; }

load=$(cut -d' ' -f1-3 /proc/loadavg)
rm -f "$work"/*.times "$work"/*.cpu
ours_write; zip_write; clean_out; ours_read; unzip_read; clean_out   # warm-up, untimed
# Every timed command starts after a sync with no extracted files left, so no write-back of an
# earlier command's output runs during it.
settle() { clean_out; sync; }
for i in $(seq "$runs"); do
  if [ $((i % 2)) -eq 1 ]; then order="ours_write zip_write ours_read unzip_read";
  else order="zip_write ours_write unzip_read ours_read"; fi
  for step in $order; do
    settle
    timed "$step" "$step"
  done
done
clean_out

unzip -tq "$work/ours.zip" >/dev/null || { echo "zip_bench: unzip -t rejects our archive" >&2; exit 1; }
tw=$(median <"$work/ours_write.times"); zw=$(median <"$work/zip_write.times")
cw=$(median <"$work/ours_write.cpu"); cz=$(median <"$work/zip_write.cpu")
cr=$(median <"$work/ours_read.cpu"); cu=$(median <"$work/unzip_read.cpu")
tr=$(median <"$work/ours_read.times"); ur=$(median <"$work/unzip_read.times")
so=$(stat -c %s "$work/ours.zip"); sz=$(stat -c %s "$work/zip.zip")
printf 'payload: %d files, %.1f MB; %d cores; median of %d runs; load average before: %s\n' "$files" \
  "$(calc "$bytes / 1000000")" "$(nproc)" "$runs" "$load"
printf 'writer: ours %.2f s, zip -r -6 %.2f s  -> speed %.2fx zip\n' "$tw" "$zw" "$(calc "$zw / $tw")"
printf 'size:   ours %d B, zip -r -6 %d B  -> %.4f of zip\n' "$so" "$sz" "$(calc "$so / $sz")"
printf 'reader: ours %.2f s, unzip %.2f s  -> time %.2fx unzip\n' "$tr" "$ur" "$(calc "$tr / $ur")"
printf 'processor time (user + system): writer ours %.2f s, zip %.2f s; reader ours %.2f s, unzip %.2f s\n' \
  "$cw" "$cz" "$cr" "$cu"
