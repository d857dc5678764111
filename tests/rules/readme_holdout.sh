#!/usr/bin/env bash
# The README's section "Rules that hold up" runs as written and prints the
# counts and the table quoted under it.
#   readme_holdout.sh BUILD_DIR SOURCE_DIR
# The commands are the sh block right before the line
# "<!-- holdout path output -->"; they run in a scratch directory where
# examples/ is the source's and build/ holds the binaries under test.
set -u
build=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

awk '
  /^```sh$/ { insh = 1; cmds = ""; next }
  insh && /^```$/ { insh = 0; last = cmds; next }
  insh { cmds = cmds $0 "\n"; next }
  /^<!-- holdout path output -->$/ { printf "%s", last > "'"$tmp"'/commands"; want = 1; next }
  want == 1 && /^```text$/ { want = 2; next }
  want == 2 && /^```$/ { want = 3; next }
  want == 2 { print > "'"$tmp"'/expected" }
' "$src/README.md"
[ -s "$tmp/commands" ] && [ -s "$tmp/expected" ] || fail "no holdout block found in README.md"

mkdir -p "$tmp/run/build/csv" "$tmp/run/build/rules"
ln -s "$src/examples" "$tmp/run/examples"
ln -s "$build/vidlo" "$tmp/run/build/vidlo"
ln -s "$build/csv/vidlo-csv" "$tmp/run/build/csv/vidlo-csv"
ln -s "$build/rules/vidlo-rules" "$tmp/run/build/rules/vidlo-rules"
(cd "$tmp/run" && bash -e "$tmp/commands" >"$tmp/got" 2>"$tmp/err" </dev/null) ||
  fail "the commands failed: $(cat "$tmp/err")"
cmp -s "$tmp/expected" "$tmp/got" || { diff "$tmp/expected" "$tmp/got"; fail "the output in README.md differs from a real run"; }
echo "the README's holdout path prints what it quotes"
