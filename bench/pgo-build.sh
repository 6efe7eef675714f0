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

# The build's own output is kept in a log, shown only when a step fails.
log=$build/pgo-build.log
: >"$log"
quiet() {
  if ! "$@" >>"$log" 2>&1; then
    cat "$log" >&2
    echo "pgo-build: failed: $*" >&2
    exit 1
  fi
}

configure=(-DCMAKE_BUILD_TYPE=Release "$@")
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then configure+=(-G Ninja); fi

quiet cmake -S "$repo" -B "$build" "${configure[@]}" -DYOL_PGO=GENERATE
rm -rf "$build/pgo"
quiet cmake --build "$build" --target yol yol_gen -j"$jobs"

# A training source of its own size and seed: the benchmark measures other ones.
train=$build/pgo-train
mkdir -p "$train"
"$build/yol_gen" 20000 2 >"$train/train.yol"
for outputs in "" "-otrain" "-otrain -ltrain"; do
  # shellcheck disable=SC2086
  (cd "$train" && "$build/yol" -ph $outputs train >/dev/null)
done

quiet cmake -S "$repo" -B "$build" "${configure[@]}" -DYOL_PGO=USE
quiet cmake --build "$build" -j"$jobs"
