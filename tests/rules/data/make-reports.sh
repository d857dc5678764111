#!/usr/bin/env bash
# Regenerates the vidlo reports in this directory with a real vidlo binary:
#   bash tests/rules/data/make-reports.sh build/vidlo
# (run from the top of the source tree). The expected tables in expected/
# are then checked by hand, not regenerated.
set -euo pipefail
vidlo=$(realpath "$1")
cd "$(dirname "$0")"
ex=../../../examples
sd=/work/shared/data
run() { local answers=$1; shift; printf "$answers" | "$vidlo" "$@" >/dev/null 2>&1; }
run '1 2 3\n4\n90\n1\n' -t -d $ex/titanic.dat -p $ex/titanic.desc -o titanic-desc.txt
run '1 2 3\n4\n90\n1\n' -t -d $ex/titanic.dat -o titanic-plain.txt
run '1 2 3\n4\n90\n1\n' -d $ex/titanic.dat -p $ex/titanic.desc -o titanic-no-tables.txt
run '3\n1 2\n40\n5\n' -t -d $ex/ucbadmissions.dat -p $ex/ucbadmissions.desc -o ucb-two-succedents.txt
run '1 2 3 4\n5\n75\n20\n' -t -d $ex/weather-nominal.dat -p weather-odd.desc -o weather-odd.txt
run '1 2\n3\n50\n2\n' -t -d vote-head.dat -p vote-head.desc -o vote-missing.txt
run '1 2 3\n4\n100\n100\n' -t -d $ex/titanic.dat -p $ex/titanic.desc -o no-rules.txt
# To standard output: the listing and the questions come first.
printf '1 2 3\n4\n90\n1\n' | "$vidlo" -t -d $ex/titanic.dat -p $ex/titanic.desc 2>/dev/null >titanic-stdout.txt
printf '1 2 3\n4\n100\n100\n' | "$vidlo" -t -d $ex/titanic.dat -p $ex/titanic.desc 2>/dev/null >no-rules-stdout.txt
