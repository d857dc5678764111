#!/bin/bash
# Counting rules on data files: vidlo-rules --holdout and --data on a report
# of over 10^5 rules and two data files of 10^6 rows (10 columns, 4 levels),
# side by side with reading the same report alone and with cat of the same
# bytes. Builds a Release tree in build-bench/ and generates the tables once.
#   bash bench/holdout.sh [runs, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-5}
BUILD=build-bench
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVIDLO_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)" >/dev/null
DATA=$BUILD/holdout
mkdir -p "$DATA"
if [ ! -s "$DATA/h.dat" ] || [ "$BUILD/bench/vidlo_holdout_gen" -nt "$DATA/h.dat" ]; then
  "$BUILD/bench/vidlo_holdout_gen" 1000000 10 4 "$DATA/m.dat" "$DATA/h.dat"
fi
if [ ! -s "$DATA/r.txt" ] || [ "$DATA/m.dat" -nt "$DATA/r.txt" ]; then
  # Antecedent columns 1-6, succedent 7 and 8, confidence 0 %, support 0.01 %.
  printf '1 2 3 4 5 6\n7 8\n0\n0.01\n' | "$BUILD/vidlo" -t -d "$DATA/m.dat" -o "$DATA/r.txt" >/dev/null 2>&1
fi
echo "report: $(grep -c '^Jestlize' "$DATA/r.txt") rules, $(stat -c %s "$DATA/r.txt") bytes;" \
     "data files: $(stat -c %s "$DATA/m.dat") bytes each"
R=$BUILD/rules/vidlo-rules
run() {  # label, command...: the median wall time of RUNS runs and the peak memory
  local label=$1; shift
  local times=() peak=0
  for _ in $(seq "$RUNS"); do
    local t0 t1
    t0=$(date +%s.%N)
    /usr/bin/time -f %M -o "$DATA/rss" "$@" >/dev/null
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc)")
    local m; m=$(cat "$DATA/rss"); [ "$m" -gt "$peak" ] && peak=$m
  done
  local median; median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(( (RUNS + 1) / 2 ))p")
  printf '%-44s %7.2f s  %7d KB\n' "$label" "$median" "$peak"
}
run "cat report + both data files" cat "$DATA/r.txt" "$DATA/m.dat" "$DATA/h.dat"
run "vidlo-rules -f csv (report only)" "$R" -f csv -o "$DATA/out.csv" "$DATA/r.txt"
run "vidlo-rules --holdout h.dat" "$R" --holdout "$DATA/h.dat" -f csv -o "$DATA/out.csv" "$DATA/r.txt"
run "vidlo-rules --data m.dat" "$R" --data "$DATA/m.dat" -f csv -o "$DATA/out.csv" "$DATA/r.txt"
run "vidlo-rules --data m.dat --holdout h.dat" "$R" --data "$DATA/m.dat" --holdout "$DATA/h.dat" -f csv -o "$DATA/out.csv" "$DATA/r.txt"
