#!/usr/bin/env bash
# The yol benchmark: builds Release, generates a 10,000-line and a 1,000,000-line source, and
# in one run measures yol without outputs, with -o, and with -o and -l, next to two baselines
# taken in the same run on the same files: `cat FILE FILE > /dev/null` (reading the source
# twice, as the two passes do) and `wc -l FILE`. Prints source lines per second, the ratio of
# each yol time to the read-twice baseline and the peak resident memory of every yol run.
#
# Usage: bench/run.sh [RUNS]     RUNS timed repetitions per measure, the best is kept (default 5)
# Environment: YOL_BENCH_DIR     work directory (default /tmp/yol-bench)
#              YOL_BENCH_BUILD   build directory (default build-bench in the repository)
#              YOL_BENCH_CPU     CPU to pin every measured command to (default 0; empty: no pinning)
#
# It is a measuring tool, not a test: it never fails on a timing, only when the build fails or
# yol does not assemble the generated sources cleanly.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
work=${YOL_BENCH_DIR:-/tmp/yol-bench}
build=${YOL_BENCH_BUILD:-$repo/build-bench}
cpu=${YOL_BENCH_CPU-0}
seed=1

if [ ! -x /usr/bin/time ]; then
  echo "Installing GNU time (for the peak resident memory)..."
  DEBIAN_FRONTEND=noninteractive apt-get install -y time >/dev/null 2>&1 ||
    { apt-get update >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y time >/dev/null; }
fi

configure=(-DCMAKE_BUILD_TYPE=Release -DYOL_TESTS=OFF)
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then configure+=(-G Ninja); fi
cmake -S "$repo" -B "$build" "${configure[@]}" >/dev/null
cmake --build "$build" --target yol yol_gen -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
yol=$build/yol

mkdir -p "$work"
cd "$work"

pin=()
if [ -n "$cpu" ] && command -v taskset >/dev/null && taskset -c "$cpu" true 2>/dev/null; then
  pin=(taskset -c "$cpu")
fi

# Best wall time of $runs runs of the command, in seconds (bash's microsecond clock).
best_time() {
  local best="" start end t
  for ((i = 0; i < runs; i++)); do
    start=$EPOCHREALTIME
    "${pin[@]}" "$@" >/dev/null 2>&1
    end=$EPOCHREALTIME
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

# Peak resident set size of one run, in KiB, as GNU time reports it.
peak_rss() {
  /usr/bin/time -v "${pin[@]}" "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores," \
  "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo); $(uname -sr)"
echo "Compiler: $(${CXX:-c++} --version | head -1); runs per measure: $runs (best kept);" \
  "pinned: ${pin[*]:-no}"
echo

for lines in 10000 1000000; do
  src=gen$lines
  "$build/yol_gen" "$lines" "$seed" >"$src.yol"
  # The generated source must assemble cleanly, else the figures measure error paths.
  if ! SOURCE_DATE_EPOCH=0 "$yol" -ph -o"$src" -l"$src" "$src" >"$src.console"; then
    echo "yol reported errors on $src.yol; see $work/$src.console" >&2
    exit 1
  fi
  bytes=$(stat -c %s "$src.yol")
  cat "$src.yol" "$src.yol" >/dev/null  # into the page cache

  t_cat=$(best_time cat "$src.yol" "$src.yol")
  t_wc=$(best_time wc -l "$src.yol")
  t_none=$(best_time "$yol" -ph "$src")
  t_obj=$(best_time "$yol" -ph -o"$src" "$src")
  t_all=$(best_time "$yol" -ph -o"$src" -l"$src" "$src")
  m_none=$(peak_rss "$yol" -ph "$src")
  m_obj=$(peak_rss "$yol" -ph -o"$src" "$src")
  m_all=$(peak_rss "$yol" -ph -o"$src" -l"$src" "$src")

  printf '%s lines (%s bytes of source; object %s bytes, listing %s bytes)\n' "$lines" "$bytes" \
    "$(stat -c %s "$src.x99")" "$(stat -c %s "$src.l99")"
  printf '  %-28s %10s %14s %12s %12s\n' measure seconds "lines/s" "x read-twice" "peak RSS"
  row() {
    awk -v name="$1" -v t="$2" -v n="$lines" -v base="$t_cat" -v rss="$3" 'BEGIN {
      rate = t > 0 ? n / t : 0
      if (rss == "") rss_text = "-"; else rss_text = sprintf("%.1f MiB", rss / 1024)
      printf "  %-28s %10.4f %14.0f %12.2f %12s\n", name, t, rate, t / base, rss_text }'
  }
  row "cat FILE FILE > /dev/null" "$t_cat" ""
  row "wc -l FILE" "$t_wc" ""
  row "yol (no outputs)" "$t_none" "$m_none"
  row "yol -o" "$t_obj" "$m_obj"
  row "yol -o -l" "$t_all" "$m_all"
  echo
done
