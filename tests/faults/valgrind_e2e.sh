#!/usr/bin/env bash
# Runs the program's end-to-end invocations under valgrind memcheck: every
# normal path and every fatal end. Any memory error, or memory definitely
# lost, fails the run (valgrind exits 99); the program's own exit status is
# whatever that case gives (a signal, status 129-191, also fails it).
# Usage: tests/faults/valgrind_e2e.sh BUILD_DIR
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
vidlo="$(cd "$1" && pwd)/vidlo"
fx="$root/tests/faults/fixtures"
ex="$root/examples"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
printf 'Kratky\n3 2\n1 5\n2 5\n' >"$tmp/short.dat"
printf 'Class\nSex\n' >"$tmp/short.desc"
printf 'Obri\n2000000000 2000000000\n' >"$tmp/huge.dat"

# One case a line: the arguments, a tab, the console answers (printf format).
cases=$(cat <<CASES
-d $ex/titanic.dat -p $ex/titanic.desc -t -o $tmp/r	1 2 3\n4\n50\n5\n
-d $ex/titanic.dat	1 2 3\n4\n0\n0\n
-d $ex/titanic.dat -t	1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18\n1 2\n3 4\n\n0\n9 9\n2 02\n1\n2 3\nabc\n150\n60\n5\n
-d $fx/wide.dat -p $fx/wide.desc -o $tmp/r	1 2 3 4 5 6 7\n8\n60\n15\n
-d $fx/wide.dat -o $tmp/r	1 2 3 4\n5 6 7 8\n0\n0\n
-d $fx/cols45.dat -p $fx/cols45.desc -o $tmp/r	\n\n1 2\n3\n10\n10\n
-d $fx/cols45.dat -p $fx/cols45.desc	\n\n1\n2\n50\n
-d $ex/titanic.dat -o /dev/full	1 2 3\n4\n0\n0\n
-d $ex/titanic.dat -o $tmp/nodir/r	
-d $tmp/missing.dat	
-d $tmp/short.dat	
-d $tmp/huge.dat	
-d $ex/titanic.dat -p $tmp/short.desc	
-d $ex/titanic.dat -p $ex/titanic.desc -o $ex/titanic.desc	
-h	
-d	
-x	
CASES
)

failed=0
count=0
while IFS=$'\t' read -r args input; do
  [ -z "$args" ] && continue
  count=$((count + 1))
  # shellcheck disable=SC2086
  printf "$input" | valgrind -q --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite "$vidlo" $args >"$tmp/out" 2>"$tmp/err"
  rc=$?
  if [ "$rc" -eq 99 ] || { [ "$rc" -gt 128 ] && [ "$rc" -lt 192 ]; }; then
    echo "FAILED (status $rc): vidlo $args"
    cat "$tmp/err"
    failed=$((failed + 1))
  fi
done <<<"$cases"
echo "valgrind: $((count - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
