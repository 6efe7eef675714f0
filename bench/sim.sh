#!/usr/bin/env bash
# The simulator's benchmark: builds ysim_bench in Release (in build-bench-sim) and runs it pinned
# to one CPU. It prints simulated instructions per second, simulated cycles per second divided by
# 3,000,000 (the ratio to a real console) and the cost of the profile's counters; see
# docs/performance.md. A measuring tool, not a test: it fails only when the build or the
# program fails.
#
# Usage: bench/sim.sh [ITERATIONS [RUNS]]   (defaults 10000 and 5)
# Environment: YOL_BENCH_SIM_BUILD  build directory (default build-bench-sim in the repository)
#              YOL_BENCH_CPU        CPU to pin to (default 0; empty: none)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${YOL_BENCH_SIM_BUILD:-$repo/build-bench-sim}
cpu=${YOL_BENCH_CPU-0}
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DYOL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target ysim_bench >/dev/null
pin=()
if [ -n "$cpu" ] && command -v taskset >/dev/null; then pin=(taskset -c "$cpu"); fi
"${pin[@]}" "$build/ysim_bench" "${1:-10000}" "${2:-5}"
