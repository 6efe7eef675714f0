#!/usr/bin/env bash
# CI fuzz step: builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers), then fuzzes each for a fixed time starting from the seeds (test sources, examples,
# saved corpus and past crashes), as many side by side as there are processors (FUZZ_JOBS). A
# crash, sanitizer report, hang or failed check fails the step; the failing input is kept in
# build-fuzz/ci-artifacts/ and shown in hex, ready to be saved under fuzz/crashes/TARGET/ as a
# regression case.
#   FUZZ_JOBS (default: the number of processors), FUZZ_REQUIRED (1: fail instead of skipping
#   without clang's libFuzzer),
#   FUZZ_SECONDS_ASSEMBLE (default 90), FUZZ_SECONDS_COMMAND_LINE (default 40),
#   FUZZ_SECONDS_LINK (default 35),
#   FUZZ_SECONDS_DISK_IMAGE (default 20), FUZZ_SECONDS_TIFILES (default 15),
#   FUZZ_SECONDS_YLS (default 30), FUZZ_SECONDS_SIM (default 30), FUZZ_SECONDS_LOAD (default 20),
#   FUZZ_SECONDS_TI99 (default 20), FUZZ_SECONDS_TEST_FILE (default 20)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
assemble_seconds="${FUZZ_SECONDS_ASSEMBLE:-90}"
command_line_seconds="${FUZZ_SECONDS_COMMAND_LINE:-40}"
link_seconds="${FUZZ_SECONDS_LINK:-35}"
disk_image_seconds="${FUZZ_SECONDS_DISK_IMAGE:-20}"
tifiles_seconds="${FUZZ_SECONDS_TIFILES:-15}"
yls_seconds="${FUZZ_SECONDS_YLS:-30}"
sim_seconds="${FUZZ_SECONDS_SIM:-30}"
load_seconds="${FUZZ_SECONDS_LOAD:-20}"
ti99_seconds="${FUZZ_SECONDS_TI99:-20}"
test_file_seconds="${FUZZ_SECONDS_TEST_FILE:-20}"

# Without clang and its libFuzzer the step is skipped, or fails when FUZZ_REQUIRED=1 (.ci/run).
skip_step() {
  if [ "${FUZZ_REQUIRED:-0}" = 1 ]; then
    echo "fuzz: $1, and the fuzz step is required"
    exit 1
  fi
  echo "fuzz: $1, fuzz step skipped"
  exit 0
}
if ! command -v clang++ >/dev/null; then
  skip_step "clang++ not found"
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
  > "$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  skip_step "clang's libFuzzer is not available"
fi

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" -DYOL_FUZZ=ON -DYOL_TESTS=OFF -DYOL_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target fuzz_assemble fuzz_command_line fuzz_link \
  fuzz_disk_image fuzz_tifiles fuzz_yls fuzz_sim fuzz_load fuzz_ti99 fuzz_test_file

"$root/fuzz/seed-corpus.sh" "$build/seeds"
artifacts="$build/ci-artifacts"
rm -rf "$artifacts"
mkdir -p "$artifacts"

# The targets run side by side, as many at a time as there are processors (FUZZ_JOBS), each on
# one of them for its seconds; the longest is listed first. Their reports follow in list order.
jobs="${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}"
targets=()
fuzz_one() {
  local target="$1" seconds="$2"
  shift 2
  local corpus="$build/ci-corpus/$target" result=0
  mkdir -p "$corpus"
  (cd "$build" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "./$target" "$corpus" "seeds/${target#fuzz_}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$artifacts/$target-" -print_final_stats=1 "$@" \
    >"$build/$target.log" 2>&1) || result=$?
  echo "$result" >"$build/$target.status"
}
run_target() {
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  echo "fuzz: $1 for ${2}s"
  rm -f "$build/$1.status"
  targets+=("$1")
  fuzz_one "$@" &
}
report_targets() {
  wait || true
  local status=0 target
  for target in "${targets[@]}"; do
    if [ "$(cat "$build/$target.status" 2>/dev/null || echo missing)" != 0 ]; then
      status=1
      echo "fuzz: $target FAILED; last lines of its log:"
      tail -n 60 "$build/$target.log"
      for f in "$artifacts/$target"-*; do
        [ -f "$f" ] || continue
        echo "fuzz: failing input $f ($(wc -c <"$f") bytes):"
        od -A d -c "$f" | head -n 40 || true
      done
    else
      grep -E '^stat::(number_of_executed_units|slowest_unit_time_sec)|^Done' "$build/$target.log" |
        sed "s/^/fuzz: $target: /"
    fi
  done
  return "$status"
}

run_target fuzz_assemble "$assemble_seconds" -dict="$root/fuzz/yol.dict" -max_len=24000 -len_control=20
run_target fuzz_command_line "$command_line_seconds" -max_len=1024
run_target fuzz_link "$link_seconds" -max_len=8192
run_target fuzz_disk_image "$disk_image_seconds" -max_len=12000
run_target fuzz_tifiles "$tifiles_seconds" -max_len=4096
run_target fuzz_yls "$yls_seconds" -max_len=8192
run_target fuzz_sim "$sim_seconds" -max_len=4096
run_target fuzz_load "$load_seconds" -max_len=20000
run_target fuzz_ti99 "$ti99_seconds" -max_len=4096
run_target fuzz_test_file "$test_file_seconds" -max_len=4096
report_targets
