#!/usr/bin/env bash
# Builds yol with profile-guided optimisation (GCC), in two stages in one build directory: an
# instrumented yol records a profile while it assembles a generated training source, then every
# target is built again from that profile. The profile changes how fast yol is, never what it
# writes (CI runs the test suite on such a build).
#
# Usage: bench/pgo-build.sh [BUILD_DIR [CMAKE_ARGS...]]   (default build directory: build-pgo)
# The result is BUILD_DIR/yol. CMAKE_ARGS go to both configurations (-DYOL_TESTS=OFF, say).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build-pgo}
[ $# -gt 0 ] && shift
mkdir -p "$build"
build=$(cd "$build" && pwd)  # the training runs in a directory of its own
jobs=$(nproc 2>/dev/null || echo 2)

configure=(-DCMAKE_BUILD_TYPE=Release "$@")
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then configure+=(-G Ninja); fi

cmake -S "$repo" -B "$build" "${configure[@]}" -DYOL_PGO=GENERATE >/dev/null
rm -rf "$build/pgo"
cmake --build "$build" --target yol yol_gen -j"$jobs" >/dev/null

# A training source of its own size and seed: the benchmark measures other ones.
train=$build/pgo-train
mkdir -p "$train"
"$build/yol_gen" 20000 2 >"$train/train.yol"
for outputs in "" "-otrain" "-otrain -ltrain"; do
  # shellcheck disable=SC2086
  (cd "$train" && "$build/yol" -ph $outputs train >/dev/null)
done

cmake -S "$repo" -B "$build" "${configure[@]}" -DYOL_PGO=USE >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
