#!/usr/bin/env bash
# Line coverage of the readers and decoders by the fuzz targets: builds the
# targets for coverage (clang's source-based coverage, no sanitizers) in
# BUILD_DIR, replays the committed corpora (and, per target, CORPUS_DIR/<target>
# when given, e.g. a long run's corpora), and prints one line per unit: lines,
# lines missed, line coverage. Exits 1 when a unit is below GOAL percent.
# Usage: fuzz/coverage.sh [BUILD_DIR [CORPUS_DIR]]   (GOAL=90 by default)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build-cov}"
extra="${2:-}"
goal="${GOAL:-90}"
targets="fuzz_parser fuzz_descfile fuzz_dialogue fuzz_csv fuzz_report fuzz_codebook fuzz_rowsets
  fuzz_csv_run fuzz_rules_run fuzz_inputfile fuzz_statfile"
units="src/Parser src/DescFile src/TUI csv/CsvReader csv/Coder csv/Binning csv/TextEncoding
  rules/ReportReader rules/RuleLineSplitter tools/Codebook rules/RowSets rules/RuleCounter
  tools/InputFile csv/StatFile"

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DVIDLO_FUZZ=ON -DVIDLO_FUZZ_COVERAGE=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz >/dev/null
build="$(cd "$build" && pwd)"
profiles="$build/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for t in $targets; do
  dirs=("$here/corpus/$t")
  if [ -n "$extra" ] && [ -d "$extra/$t" ]; then dirs+=("$(cd "$extra/$t" && pwd)"); fi
  LLVM_PROFILE_FILE="$profiles/$t.profraw" "$build/fuzz/$t" -runs=0 -max_len=1048576 \
    -rss_limit_mb=4096 "${dirs[@]}" >"$profiles/$t.log" 2>&1 || {
    tail -n 30 "$profiles/$t.log"
    exit 2
  }
  objects+=(-object "$build/fuzz/$t")
done
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
files=()
for u in $units; do files+=("$root/$u.cpp"); done
llvm-cov export -summary-only -instr-profile="$profiles/all.profdata" "${objects[@]:1}" "${files[@]}" \
  >"$profiles/summary.json"
python3 - "$profiles/summary.json" "$root" "$goal" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
root, goal = sys.argv[2] + "/", float(sys.argv[3])
below = 0
print(f"{'unit':<28}{'lines':>7}{'missed':>8}{'cover':>9}")
for f in data["data"][0]["files"]:
    lines = f["summary"]["lines"]
    name = f["filename"].replace(root, "")
    pct = 100.0 * lines["covered"] / lines["count"] if lines["count"] else 100.0
    below += pct < goal
    print(f"{name:<28}{lines['count']:>7}{lines['count'] - lines['covered']:>8}{pct:>8.1f}%")
sys.exit(1 if below else 0)
PY
