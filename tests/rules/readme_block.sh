# Sourced by the README checks, with their arguments BUILD_DIR SOURCE_DIR:
#   . tests/rules/readme_block.sh "$@"
# Sets up what tests/support/scratch.sh sets up ($build, $src, $tmp, fail).
#
# readme_block MARKER: takes the sh block right before the line
# "<!-- MARKER -->" of README.md and the text block after it, and lays out
# a scratch directory in which the block runs as a reader would run it.
# Leaves $tmp/commands, $tmp/expected and $tmp/run, where examples/ is the
# source's and build/ holds the binaries under test.
. "$(dirname "${BASH_SOURCE[0]}")/../support/scratch.sh" "$@"

readme_block() {
  local marker=$1
  awk -v marker="<!-- $marker -->" -v out="$tmp" '
    /^```sh$/ { insh = 1; cmds = ""; next }
    insh && /^```$/ { insh = 0; last = cmds; next }
    insh { cmds = cmds $0 "\n"; next }
    $0 == marker { printf "%s", last > (out "/commands"); want = 1; next }
    want == 1 && /^```text$/ { want = 2; next }
    want == 2 && /^```$/ { want = 3; next }
    want == 2 { print > (out "/expected") }
  ' "$src/README.md"
  [ -s "$tmp/commands" ] && [ -s "$tmp/expected" ] || fail "no block before <!-- $marker --> in README.md"

  mkdir -p "$tmp/run/build/csv" "$tmp/run/build/rules"
  ln -s "$src/examples" "$tmp/run/examples"
  ln -s "$build/vidlo" "$tmp/run/build/vidlo"
  ln -s "$build/csv/vidlo-csv" "$tmp/run/build/csv/vidlo-csv"
  ln -s "$build/rules/vidlo-rules" "$tmp/run/build/rules/vidlo-rules"
  ln -s "$build/rules/vidlo-shortlist" "$tmp/run/build/rules/vidlo-shortlist"
}

# readme_run [COMMAND...]: runs $tmp/commands in $tmp/run (under COMMAND,
# e.g. env -u COLUMNS, when given), standard input empty, into $tmp/got and
# $tmp/err, and fails when a command fails or the output is not $tmp/expected.
readme_run() {
  (cd "$tmp/run" && "$@" bash -e "$tmp/commands" >"$tmp/got" 2>"$tmp/err" </dev/null) ||
    fail "the commands failed: $(cat "$tmp/err")"
  cmp -s "$tmp/expected" "$tmp/got" || { diff "$tmp/expected" "$tmp/got"; fail "the output in README.md differs from a real run"; }
}
