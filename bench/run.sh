#!/usr/bin/env bash
# The yol benchmark: builds Release, generates a 10,000-line and a 1,000,000-line source, and
# in one run measures yol without outputs, with -o, and with -o and -l, next to two baselines
# taken in the same run on the same files: `cat FILE FILE > /dev/null` (reading the source
# twice, as the two passes do) and `wc -l FILE`. Prints, for each measure, the best wall time and
# the best CPU time (user + system) of RUNS runs, source lines per second (from the wall time),
# the ratio of each time to the read-twice baseline's, and the peak resident memory of yol.
# The -o -l runs replace the files of the run before, as in an edit-build loop; the "new files"
# row removes them before each run, untimed (some file systems, ext4 among them, write a file
# out at its close when it was truncated and written again, which the replacing runs then pay).
# The same measures are taken for yol built with profile-guided optimisation (bench/pgo-build.sh),
# after a check that it writes the same console output, object file and listing.
#
# Usage: bench/run.sh [RUNS]       RUNS timed repetitions per measure (default 5)
# Environment: YOL_BENCH_DIR       work directory (default /tmp/yol-bench)
#              YOL_BENCH_BUILD     build directory (default build-bench in the repository)
#              YOL_BENCH_CPU       CPU to pin every measured command to (default 0; empty: none)
#              YOL_BENCH_COMPARE   another yol binary (an older build, say) measured the same way
#                                  in the same run, for before/after figures
#              YOL_BENCH_LINES     the source sizes (default "10000 1000000")
#              YOL_BENCH_PGO       1 (default): also build yol with profile-guided optimisation
#                                  (GCC) in build-bench-pgo and measure it; 0: only the plain build
#              YOL_BENCH_MODULES   modules of the linking measure (default 100, at least 3)
#              YOL_BENCH_MODULE_LINES  source lines of each module (default 200)
#
# Then the linker: YOL_BENCH_MODULES generated modules (yol_gen LINES SEED MODULE COUNT), each
# REFing DEFs of others, are assembled one yol run each, as a build does it, and linked by one
# yld run into a raw image with a link map; the two times are shown side by side.
#
# It is a measuring tool, not a test: it never fails on a timing, only when a build fails, when
# yol does not assemble the generated sources cleanly, or when the two builds' outputs differ. On
# a machine shared with other work the wall times vary from run to run; the CPU times vary less,
# and the ratios to the baseline of the same run are the figures to compare between runs.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
work=${YOL_BENCH_DIR:-/tmp/yol-bench}
build=${YOL_BENCH_BUILD:-$repo/build-bench}
cpu=${YOL_BENCH_CPU-0}
compare=${YOL_BENCH_COMPARE:-}
sizes=${YOL_BENCH_LINES:-10000 1000000}
seed=1
pgo=${YOL_BENCH_PGO:-1}
modules=${YOL_BENCH_MODULES:-100}
module_lines=${YOL_BENCH_MODULE_LINES:-200}
# Each module REFs twelve DEFs of the others, six a module: checked before the long runs.
if ! [[ $modules =~ ^[0-9]+$ ]] || [ "$modules" -lt 3 ]; then
  echo "bench/run.sh: YOL_BENCH_MODULES must be a number of at least 3" >&2
  exit 2
fi

if [ ! -x /usr/bin/time ]; then
  echo "Installing GNU time (for the peak resident memory)..."
  DEBIAN_FRONTEND=noninteractive apt-get install -y time >/dev/null 2>&1 ||
    { apt-get update >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y time >/dev/null; }
fi

configure=(-DCMAKE_BUILD_TYPE=Release -DYOL_TESTS=OFF)
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then configure+=(-G Ninja); fi
cmake -S "$repo" -B "$build" "${configure[@]}" >/dev/null
cmake --build "$build" --target yol yld yol_gen -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
yol=$build/yol

# The same yol built with profile-guided optimisation (GCC; see bench/pgo-build.sh).
pgo_yol=""
if [ "$pgo" = 1 ]; then
  if "$repo/bench/pgo-build.sh" "$build-pgo" -DYOL_TESTS=OFF 2>/dev/null; then
    pgo_yol=$build-pgo/yol
  else
    echo "No profile-guided build (it needs GCC); measuring the plain build only."
  fi
fi
if [ -n "$compare" ]; then compare=$(cd "$(dirname "$compare")" && pwd)/$(basename "$compare"); fi

mkdir -p "$work"
cd "$work"

pin=()
if [ -n "$cpu" ] && command -v taskset >/dev/null && taskset -c "$cpu" true 2>/dev/null; then
  pin=(taskset -c "$cpu")
fi

# CPU time of one run in seconds: perf's task-clock where perf works, else GNU time (10 ms steps).
use_perf=0
if command -v perf >/dev/null && perf stat -e task-clock -x, -o /dev/null true 2>/dev/null; then
  use_perf=1
fi
cpu_seconds_of_run() {
  local out=$work/.cpu
  if [ "$use_perf" = 1 ]; then
    perf stat -e task-clock -x, -o "$out" "${pin[@]}" "$@" >/dev/null 2>&1
    awk -F, '/task-clock/ { printf "%.6f", $1 / 1000 }' "$out"
  else
    /usr/bin/time -f "%U %S" -o "$out" "${pin[@]}" "$@" >/dev/null 2>&1
    awk '{ printf "%.6f", $1 + $2 }' "$out"
  fi
}

min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

# Sets wall and cpu to the best wall time and the best CPU time of $runs runs, in seconds. The
# files named in $fresh (if any) are removed before each run, outside the timed part.
fresh=()
measure() {
  local start end t c
  wall="" cpu_time=""
  for ((i = 0; i < runs; i++)); do
    rm -f "${fresh[@]}"
    start=$EPOCHREALTIME
    "${pin[@]}" "$@" >/dev/null 2>&1
    end=$EPOCHREALTIME
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
    wall=$(min "$t" "$wall")
    rm -f "${fresh[@]}"
    c=$(cpu_seconds_of_run "$@")
    cpu_time=$(min "$c" "$cpu_time")
  done
}

# Peak resident set size of one run, in KiB, as GNU time reports it.
peak_rss() {
  /usr/bin/time -v "${pin[@]}" "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores," \
  "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo); $(uname -sr);" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Compiler: $(${CXX:-c++} --version | head -1); runs per measure: $runs (best kept);" \
  "pinned: ${pin[*]:-no}; CPU time from: $([ "$use_perf" = 1 ] && echo perf task-clock || echo GNU time)"
echo

for lines in $sizes; do
  src=gen$lines
  "$build/yol_gen" "$lines" "$seed" >"$src.yol"
  # The generated source must assemble cleanly, else the figures would measure error paths.
  if ! SOURCE_DATE_EPOCH=0 "$yol" -ph -o"$src" -l"$src" "$src" >"$src.console"; then
    echo "yol reported errors on $src.yol; see $work/$src.console" >&2
    exit 1
  fi
  bytes=$(stat -c %s "$src.yol")
  cat "$src.yol" "$src.yol" >/dev/null  # into the page cache

  printf '%s lines (%s bytes of source; object %s bytes, listing %s bytes)\n' "$lines" "$bytes" \
    "$(stat -c %s "$src.x99")" "$(stat -c %s "$src.l99")"
  printf '  %-30s %9s %9s %12s %8s %8s %9s\n' measure "wall s" "CPU s" "lines/s" "x wall" "x CPU" \
    "peak RSS"
  measure cat "$src.yol" "$src.yol"
  base_wall=$wall base_cpu=$cpu_time
  row() {  # name, peak RSS in KiB or empty
    awk -v name="$1" -v w="$wall" -v c="$cpu_time" -v n="$lines" -v bw="$base_wall" -v bc="$base_cpu" \
      -v rss="$2" 'BEGIN {
      rss_text = rss == "" ? "-" : sprintf("%.1f MiB", rss / 1024)
      printf "  %-30s %9.4f %9.4f %12.0f %8.1f %8.1f %9s\n", name, w, c, n / w, w / bw, c / bc, rss_text }'
  }
  row "cat FILE FILE > /dev/null" ""
  measure wc -l "$src.yol"
  row "wc -l FILE" ""
  binaries=("$yol")
  if [ -n "$pgo_yol" ]; then
    # The profile changes how fast yol is, never what it writes.
    mkdir -p check
    ln -sf "../$src.yol" "check/$src.yol"
    (cd check && SOURCE_DATE_EPOCH=0 "$pgo_yol" -ph -o"$src" -l"$src" "$src" >"$src.console") || true
    for ext in x99 l99 console; do
      if ! cmp -s "$src.$ext" "check/$src.$ext"; then
        echo "The profile-guided build wrote another $src.$ext than the plain build" >&2
        exit 1
      fi
    done
    rm -rf check
    binaries+=("$pgo_yol")
  fi
  [ -n "$compare" ] && binaries+=("$compare")
  for binary in "${binaries[@]}"; do
    label=yol
    [ "$binary" = "$pgo_yol" ] && label="yol PGO"
    [ "$binary" = "$compare" ] && label="compared yol"
    measure "$binary" -ph "$src"
    row "$label (no outputs)" "$(peak_rss "$binary" -ph "$src")"
    measure "$binary" -ph -o"$src" "$src"
    row "$label -o" "$(peak_rss "$binary" -ph -o"$src" "$src")"
    measure "$binary" -ph -o"$src" -l"$src" "$src"
    row "$label -o -l" "$(peak_rss "$binary" -ph -o"$src" -l"$src" "$src")"
    fresh=("$src.x99" "$src.l99")
    measure "$binary" -ph -o"$src" -l"$src" "$src"
    fresh=()
    row "$label -o -l, new files" ""
  done
  echo
done

# Linking the modules of a program against assembling them.
rm -rf link && mkdir link && cd link
objects=()
for ((m = 0; m < modules; m++)); do
  "$build/yol_gen" "$module_lines" "$seed" "$m" "$modules" >"m$m.yol"
  objects+=("m$m.x99")
done
# One yol run a module, as make or a script runs them.
{
  echo 'for ((m = 0; m < $1; m++)); do'
  echo '  "$2" -ph -o"m$m" "m$m" >"m$m.console" || { cat "m$m.console" >&2; exit 1; }'
  echo 'done'
} >assemble.sh
if ! bash assemble.sh "$modules" "$yol"; then
  echo "yol reported errors on a generated module; see $work/link" >&2
  exit 1
fi
# The modules take about 440 bytes each: from >2000 on they fit in the 64 KiB.
link=("$build/yld" --base '>2000' --bin program.bin --map program.map "${objects[@]}")
if ! "${link[@]}" >link.console 2>&1; then
  echo "yld failed on the generated modules; see $work/link/link.console" >&2
  exit 1
fi
printf '%s modules of %s lines (%s bytes of objects; image %s bytes)\n' "$modules" "$module_lines" \
  "$(cat "${objects[@]}" | wc -c)" "$(stat -c %s program.bin)"
printf '  %-40s %9s %9s %8s %8s\n' measure "wall s" "CPU s" "x wall" "x CPU"
measure bash assemble.sh "$modules" "$yol"
asm_wall=$wall asm_cpu=$cpu_time
link_row() {
  awk -v name="$1" -v w="$wall" -v c="$cpu_time" -v bw="$asm_wall" -v bc="$asm_cpu" 'BEGIN {
    printf "  %-40s %9.4f %9.4f %8.2f %8.2f\n", name, w, c, w / bw, c / bc }'
}
link_row "assemble: $modules yol runs"
measure "${link[@]}"
link_row "link: one yld run, --bin and --map"
