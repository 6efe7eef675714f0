#!/usr/bin/env bash
# Builds the seed directories of the fuzz targets from the test sources and the examples:
#   fuzz/seed-corpus.sh [OUT]   (default OUT: build-fuzz/seeds)
# OUT/assemble gets every tests/golden/*.yol and examples/*.yol (with a first line "*-pLETTERS"
# when the case's .args gives option letters) and the saved corpus; OUT/command_line gets a few
# argument vectors, NUL-separated, and its saved corpus; OUT/link gets the golden object files,
# alone and in pairs, behind a first byte of link options (see fuzz/link_fuzz_support.h).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-fuzz/seeds}"
rm -rf "$out"
mkdir -p "$out/assemble" "$out/command_line" "$out/link" "$out/disk_image" "$out/tifiles" "$out/yls" "$out/sim" "$out/load" "$out/ti99" "$out/test_file"

for src in "$root"/tests/golden/*.yol "$root"/examples/*.yol; do
  [ -f "$src" ] || continue
  name="$(basename "$(dirname "$src")")_$(basename "$src" .yol)"
  args="${src%.yol}.args"
  letters=""
  if [ -f "$args" ]; then
    letters="$(grep -m1 '^-p' "$args" || true)"
  fi
  if [ -n "$letters" ]; then
    { printf '*%s\n' "$letters"; cat "$src"; } > "$out/assemble/$name"
  else
    cp "$src" "$out/assemble/$name"
  fi
done
for dir in corpus crashes; do
  for target in assemble command_line link disk_image tifiles yls sim load ti99 test_file; do
    if [ -d "$root/fuzz/$dir/$target" ]; then
      cp "$root/fuzz/$dir/$target"/* "$out/$target/" 2>/dev/null || true
    fi
  done
done

# The language server's edit form: a first byte 1 and a source as the document.
for src in "$root"/examples/*.yol; do
  [ -f "$src" ] || continue
  { printf '\1'; cat "$src"; } > "$out/yls/example_$(basename "$src" .yol)"
done

seed() { printf -- "$2" > "$out/command_line/$1"; }
seed plain 't'
seed both '-ot\0-lt\0-ph\0t'
seed registers '-pn\0t'
seed help '--help'
seed version '--version'
seed bad_letters '-pqx\0t'
seed two_sources 'a\0b'
seed empty_names '-o\0-l\0t'
previous=""
for object in "$root"/tests/golden/*.x99; do
  name="$(basename "$object" .x99)"
  { printf '\0'; cat "$object"; } > "$out/link/$name"
  if [ -n "$previous" ]; then
    { printf '\1'; cat "$previous"; printf '\0'; cat "$object"; } > "$out/link/pair_$name"
  fi
  previous="$object"
done
echo "seeds in $out: $(ls "$out/assemble" | wc -l) sources, $(ls "$out/command_line" | wc -l) command lines, $(ls "$out/link" | wc -l) object files"
