#!/usr/bin/env bash
# The README's section "From an SPSS, Stata or SAS file" runs as written and
# prints the summary and the rules quoted under it.
#   readme_survey.sh BUILD_DIR SOURCE_DIR
# The commands are the sh block right before the line
# "<!-- survey path output -->"; they run in a scratch directory where
# examples/ is the source's and build/ holds the binaries under test.
set -u
build=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

. "$src/tests/rules/readme_block.sh"
readme_block "survey path output"
(cd "$tmp/run" && bash -e "$tmp/commands" >"$tmp/got" 2>"$tmp/err" </dev/null) ||
  fail "the commands failed: $(cat "$tmp/err")"
cmp -s "$tmp/expected" "$tmp/got" || { diff "$tmp/expected" "$tmp/got"; fail "the output in README.md differs from a real run"; }
echo "the README's survey path prints what it quotes"
