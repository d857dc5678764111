#!/usr/bin/env bash
# vidlo-shortlist where the one command used to go wrong: wide tables (the
# antecedent narrowed to the columns most associated with the target, the
# run within a time bound, a table of more than 20 columns read whole),
# missing values (said once), empty short lists (said why, status 0) and
# bad values of --columns. Standard output, standard error, the status and
# the files written are compared exactly.
#   shortlist_tests.sh BUILD_DIR SOURCE_DIR
. "$(dirname "$0")/../support/scratch.sh" "$@"
data=$src/tests/rules/data
expected=$data/expected
shortlist=$build/rules/vidlo-shortlist
rules=$build/rules/vidlo-rules

# run DIR ARGS...: runs vidlo-shortlist ARGS in the new directory $tmp/DIR,
# into $tmp/DIR.out and $tmp/DIR.err, and sets $status. A run that takes
# more than 20 s fails the test (they take about a second; before the
# narrowing, the wide tables ran for many minutes).
run() {
  local dir=$tmp/$1 start
  shift
  mkdir "$dir"
  start=$(date +%s)
  (cd "$dir" && env -u COLUMNS timeout 60 "$shortlist" "$@" >"$dir.out" 2>"$dir.err" </dev/null)
  status=$?
  [ $(($(date +%s) - start)) -le 20 ] || fail "vidlo-shortlist $* took more than 20 s"
}

# expect DIR NAME: a run that ended with status 0, printed what
# expected/shortlist-DIR.out and .err hold, wrote the table it printed, the
# page and NAME's data files, and left nothing else.
expect() {
  local dir=$1 name=$2
  [ "$status" = 0 ] || fail "$dir: status $status: $(cat "$tmp/$dir.err")"
  cmp -s "$expected/shortlist-$dir.err" "$tmp/$dir.err" ||
    { diff "$expected/shortlist-$dir.err" "$tmp/$dir.err"; fail "$dir: standard error differs"; }
  cmp -s "$expected/shortlist-$dir.out" "$tmp/$dir.out" ||
    { diff "$expected/shortlist-$dir.out" "$tmp/$dir.out"; fail "$dir: standard output differs"; }
  cmp -s "$tmp/$dir.out" "$tmp/$dir/$name-shortlist.txt" || fail "$dir: $name-shortlist.txt is not the table shown"
  grep -q '"grouped":1' "$tmp/$dir/$name-shortlist.html" || fail "$dir: no grouped page"
  [ "$(ls -A "$tmp/$dir" | paste -sd ' ' -)" = \
    "$name-report.txt $name-shortlist.html $name-shortlist.txt $name.codes $name.dat $name.desc $name.holdout.dat" ] ||
    fail "$dir: the files written: $(ls -A "$tmp/$dir")"
}

# Wide tables. credit-g has 21 columns: vidlo's listing of them pauses
# before the 21st, which once took the first digit of the antecedent
# columns and left out checking_status, the column most associated with
# the class. vote has 16 columns besides the target, and missing values.
run credit-g "$src/examples/credit-g.csv" class
expect credit-g credit-g
# The README quotes the line that names the columns.
grep -qxF "   $(head -n 1 "$expected/shortlist-credit-g.err")" "$src/README.md" ||
  fail "README.md does not quote the line that names credit-g's columns"
run vote "$data/vote.csv" Class
expect vote vote

# The narrowing reads the mining rows only. In shortlist-holdout-only.csv
# (the rows of shortlist-reversed.csv's split) p goes with y on the mining
# rows and not on the holdout rows, q the other way round and more
# strongly, so that over the whole table q would be chosen (its best
# one-item p 0.0019 against p's 0.056).
run holdout-only --columns 1 "$data/shortlist-holdout-only.csv" y
n=shortlist-holdout-only
[ "$status" = 0 ] && [ "$(cat "$tmp/holdout-only.err")" = "$n: do antecedentu jde 1 z 2 sloupcu, ty nejvice spjate s y na radcich mimo kontrolni: p; vic jich vezme --columns N (nejvyse 16, kazdy navic hledani zdvojnasobi)
$n: nalezeno 4 pravidel, 2 s p_adjusted <= 0.05, 2 produktivnich, 0 obstalo na kontrolnich datech
$n: kratky seznam je prazdny: zadne z 2 produktivnich neobstalo na kontrolnich datech" ] ||
  fail "the narrowing looked beyond the mining rows: $(cat "$tmp/holdout-only.err")"

# --keep-missing keeps the rules on a missing value in every step: the
# count of the mining step is that of vidlo-rules --keep-missing on the
# report written.
run vote-keep --keep-missing --columns 4 "$data/vote.csv" Class
[ "$status" = 0 ] || fail "--keep-missing: status $status: $(cat "$tmp/vote-keep.err")"
grep -q 'chybejici' "$tmp/vote-keep.err" && fail "--keep-missing: $(cat "$tmp/vote-keep.err")"
v=$tmp/vote-keep/vote
all=$("$rules" -p "$v.desc" -c "$v.codes" --keep-missing -f csv "$v-report.txt" | tail -n +2 | wc -l)
grep -q "^vote: nalezeno $all pravidel, " "$tmp/vote-keep.err" ||
  fail "--keep-missing: $all rules in the report, but: $(cat "$tmp/vote-keep.err")"

# Empty short lists, one for each step that can let no rule through: the
# counts, then which step it was (@ stands for the table's name); the
# table's header and status 0.
# shortlist-reversed.csv: x=a goes with y=yes on the mining rows of
# --holdout 0.5 --seed 1 (the 20 rows that are not 1 2 5 6 7 9 12 13 15 16
# 17 21 25 27 31 32 33 35 38 40), and with y=no on those rows.
# shortlist-flat.csv: every pair of values equally often on both parts.
header="rule  antecedent  succedent  a  b  c  d  support  confidence  lift  leverage  conviction  p_value  p_adjusted  holdout_confidence  holdout_p_adjusted  productive_p"
while IFS='|' read -r dir table args err; do
  # shellcheck disable=SC2086
  run "$dir" $args "$data/shortlist-$table.csv" y
  name=shortlist-$table
  [ "$status" = 0 ] && [ "$(cat "$tmp/$dir.out")" = "$header" ] &&
    [ "$(cat "$tmp/$dir.err")" = "$(printf '%b' "${err//@/$name}")" ] ||
    fail "$dir: status $status, standard output $(cat "$tmp/$dir.out"), standard error $(cat "$tmp/$dir.err")"
  cmp -s "$tmp/$dir.out" "$tmp/$dir/$name-shortlist.txt" || fail "$dir: $name-shortlist.txt is not the table shown"
done <<'CASES'
none-mined|reversed|--support 60|@: nalezeno 0 pravidel, 0 s p_adjusted <= 0.05, 0 produktivnich, 0 obstalo na kontrolnich datech\n@: kratky seznam je prazdny: vidlo nenasel pri podpore 60 % a spolehlivosti 0 % zadne pravidlo (nizsi prah: --support, --confidence)
none-significant|flat||@: nalezeno 4 pravidel, 0 s p_adjusted <= 0.05, 0 produktivnich, 0 obstalo na kontrolnich datech\n@: kratky seznam je prazdny: zadne z 4 nalezenych nema p_adjusted <= 0.05
none-held|reversed||@: nalezeno 2 pravidel, 2 s p_adjusted <= 0.05, 2 produktivnich, 0 obstalo na kontrolnich datech\n@: kratky seznam je prazdny: zadne z 2 produktivnich neobstalo na kontrolnich datech
CASES

# Bad values of --columns are refused before anything runs.
for value in 0 17 08 x ''; do
  run "columns-$value" --columns "$value" "$src/examples/titanic.csv" Survived
  [ "$status" = 1 ] && [ ! -s "$tmp/columns-$value.out" ] && [ -z "$(ls -A "$tmp/columns-$value")" ] &&
    [ "$(cat "$tmp/columns-$value.err")" = "vidlo-shortlist: --columns chce cele cislo od 1 do 16 (productive_p se pocita nejvyse pro 16 polozek), ne $value" ] ||
    fail "--columns '$value': status $status: $(cat "$tmp/columns-$value.err")"
done

# What the user typed and the table's name are said with their control
# bytes escaped.
mkdir "$tmp/hostile" && cp "$src/examples/titanic.csv" "$tmp/hostile/t"$'\e'"[2J.csv"
run hostile-target "$tmp/hostile/t"$'\e'"[2J.csv" "Surv"$'\e]0;\a\n'"x"
[ "$status" = 1 ] && [ "$(cat "$tmp/hostile-target.err")" = \
  "vidlo-shortlist: tabulka $tmp/hostile/t\\x1b[2J.csv nema sloupec Surv\\x1b]0;\\x07\\x0ax (sloupce: Class Sex Age Survived)" ] ||
  fail "a target with control bytes: status $status: $(cat "$tmp/hostile-target.err")"
run hostile-name --columns 2 "$tmp/hostile/t"$'\e'"[2J.csv" Survived
[ "$status" = 0 ] && [ "$(head -n 1 "$tmp/hostile-name.err")" = \
  "t\\x1b[2J: do antecedentu jde 2 z 3 sloupcu, ty nejvice spjate s Survived na radcich mimo kontrolni: Class Sex; vic jich vezme --columns N (nejvyse 16, kazdy navic hledani zdvojnasobi)" ] ||
  fail "a table named with control bytes: status $status: $(cat "$tmp/hostile-name.err")"
echo "vidlo-shortlist narrows wide tables, says each thing once and explains an empty list"
