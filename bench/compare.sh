#!/bin/bash
# Side by side: a new vidlo against a baseline vidlo on every benchmark
# shape, in interleaved rounds (new, base, new, base, ...), and the median
# of the per-round ratios of wall and cpu time (user + system) with each
# run's own median figures. Also times cat writing the output-bound report.
#   bash bench/compare.sh <new vidlo> <base vidlo> [rounds, default 9]
# Needs the tables of bench/run.sh in build-bench/data (made when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
NEW=$(realpath "$1")
BASE=$(realpath "$2")
ROUNDS=${3:-9}
BUILD=build-bench
DATA=$BUILD/data
if [ ! -x "$BUILD/bench/vidlo_gen" ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVIDLO_BENCH=ON >/dev/null
  cmake --build "$BUILD" -j2 --target vidlo_gen >/dev/null
fi
mkdir -p "$DATA"
SHAPES="survey many tall allrules output unique distinct wide"
for shape in $SHAPES; do
  if [ ! -s "$DATA/$shape.dat" ] || [ "$BUILD/bench/vidlo_gen" -nt "$DATA/$shape.dat" ]; then
    "$BUILD/bench/vidlo_gen" "$shape" "$DATA/$shape.dat" "$DATA/$shape.ans"
  fi
done
python3 bench/compare.py "$NEW" "$BASE" "$DATA" "$ROUNDS" $SHAPES
