#!/usr/bin/env bash
# Runs every fuzz target for SECONDS on a scratch copy of its committed
# corpus (new inputs are not written back). Fails on the first crash or
# broken invariant; the crash input is left in the build directory.
# Usage: fuzz/run.sh BUILD_DIR SECONDS [extra libFuzzer flags...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"  # absolute: the whole-run targets change directory
seconds="$2"
shift 2
for target in fuzz_parser fuzz_descfile fuzz_dialogue fuzz_csv fuzz_report fuzz_codebook fuzz_rowsets \
    fuzz_csv_run fuzz_rules_run fuzz_inputfile fuzz_statfile; do
  scratch="$build/corpus-run/$target"
  log="$build/$target.log"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  cp "$here/corpus/$target"/* "$scratch"/
  echo "== $target: $seconds s"
  dict=()
  if [ -f "$here/dict/$target.dict" ]; then dict=(-dict="$here/dict/$target.dict"); fi
  # A SAS file is made of pages of 16 KiB at least.
  max_len=4096
  if [ "$target" = fuzz_statfile ]; then max_len=20000; fi
  rc=0
  "$build/$target" "${dict[@]}" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 \
    -artifact_prefix="$build/$target-" -print_final_stats=1 "$@" "$scratch" >"$log" 2>&1 || rc=$?
  grep -E '^#[0-9]+.*(INITED|DONE)|^stat::number_of_executed_units' "$log" || true
  if [ "$rc" -ne 0 ]; then
    tail -n 60 "$log"
    exit "$rc"
  fi
done
