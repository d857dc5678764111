#!/bin/bash
# Builds a Release vidlo with the benchmark tools in build-bench/, generates
# the benchmark tables (once) and prints the timing table and the kernel ratio.
#   bash bench/run.sh [runs per shape, default 7]
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-7}
BUILD=build-bench
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVIDLO_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)" >/dev/null
DATA=$BUILD/data
mkdir -p "$DATA"
for shape in survey many tall allrules output unique distinct wide; do
  # The generator is deterministic: a table once written is kept.
  if [ ! -s "$DATA/$shape.dat" ] || [ "$BUILD/bench/vidlo_gen" -nt "$DATA/$shape.dat" ]; then
    "$BUILD/bench/vidlo_gen" "$shape" "$DATA/$shape.dat" "$DATA/$shape.ans"
  fi
done
python3 bench/measure.py "$BUILD" "$DATA" "$RUNS"
if [ -x "$BUILD/bench/vidlo_kernel" ]; then
  echo
  "$BUILD/bench/vidlo_kernel" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
fi
