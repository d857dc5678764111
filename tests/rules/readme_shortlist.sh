#!/usr/bin/env bash
# The README's section "The short list in one command" runs as written and
# prints the counts and the short list quoted under it; it leaves the table
# and the page it names.
#   readme_shortlist.sh BUILD_DIR SOURCE_DIR
. "$(dirname "$0")/readme_block.sh" "$@"
readme_block "shortlist output"
[ "$(wc -l <"$tmp/commands")" -le 5 ] || fail "the README's first analyst lines are more than five"
readme_run env -u COLUMNS
# The same table in the file, without the lines of standard error, and the page.
grep -v -e '^titanic: ' -e '^\.\.\. ' "$tmp/got" | cmp -s - "$tmp/run/titanic-shortlist.txt" ||
  fail "titanic-shortlist.txt is not the table shown"
grep -q '"grouped":1' "$tmp/run/titanic-shortlist.html" || fail "no grouped page in titanic-shortlist.html"
# A target the table lacks is refused, naming the columns, and leaves
# nothing behind.
mkdir "$tmp/none" && ln -s "$tmp/run/build" "$tmp/none/build"
(cd "$tmp/none" && ./build/rules/vidlo-shortlist "$src/examples/titanic.csv" Survival >"$tmp/out" 2>"$tmp/err")
[ $? = 1 ] && [ ! -s "$tmp/out" ] &&
  [ "$(cat "$tmp/err")" = "vidlo-shortlist: tabulka $src/examples/titanic.csv nema sloupec Survival (sloupce: Class Sex Age Survived)" ] ||
  fail "an unknown target: $(cat "$tmp/err")"
[ "$(ls -A "$tmp/none")" = build ] || fail "a failed run left files: $(ls -A "$tmp/none")"
echo "the README's short list runs as written and prints what it quotes"
