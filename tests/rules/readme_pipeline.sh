#!/usr/bin/env bash
# The README's pipeline, CSV -> vidlo-csv -> vidlo -> vidlo-rules, runs as
# written and prints the table quoted under it; and cmake --install puts
# vidlo-rules and its man page in place.
#   readme_pipeline.sh BUILD_DIR SOURCE_DIR
# The commands are the sh block right before the line "<!-- pipeline output -->";
# they run in a scratch directory where examples/ is the source's and build/
# holds the binaries under test. The table is what the last command prints.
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
  /^<!-- pipeline output -->$/ { printf "%s", last > "'"$tmp"'/commands"; want = 1; next }
  want == 1 && /^```text$/ { want = 2; next }
  want == 2 && /^```$/ { want = 3; next }
  want == 2 { print > "'"$tmp"'/expected" }
' "$src/README.md"
[ -s "$tmp/commands" ] && [ -s "$tmp/expected" ] || fail "no pipeline block found in README.md"

mkdir -p "$tmp/run/build/csv" "$tmp/run/build/rules"
ln -s "$src/examples" "$tmp/run/examples"
ln -s "$build/vidlo" "$tmp/run/build/vidlo"
ln -s "$build/csv/vidlo-csv" "$tmp/run/build/csv/vidlo-csv"
ln -s "$build/rules/vidlo-rules" "$tmp/run/build/rules/vidlo-rules"
head -n -1 "$tmp/commands" >"$tmp/setup"
tail -n 1 "$tmp/commands" >"$tmp/last"
(cd "$tmp/run" && bash -e "$tmp/setup" >/dev/null 2>&1 </dev/null) || fail "the pipeline's first commands failed"
(cd "$tmp/run" && bash -e "$tmp/last" >"$tmp/got" 2>"$tmp/err" </dev/null) || fail "vidlo-rules failed: $(cat "$tmp/err")"
[ ! -s "$tmp/err" ] || fail "vidlo-rules wrote to standard error: $(cat "$tmp/err")"
cmp -s "$tmp/expected" "$tmp/got" || { diff "$tmp/expected" "$tmp/got"; fail "the table in README.md differs from a real run"; }

cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "cmake --install failed"; }
[ -x "$tmp/prefix/bin/vidlo-rules" ] || fail "no executable at bin/vidlo-rules"
cmp -s "$tmp/prefix/share/man/man1/vidlo-rules.1" "$src/docs/vidlo-rules.1" ||
  fail "installed man page differs from docs/vidlo-rules.1"
"$tmp/prefix/bin/vidlo-rules" -p "$tmp/run/titanic.desc" -c "$tmp/run/titanic.codes" \
  --non-redundant --top 10 "$tmp/run/titanic-report.txt" >"$tmp/got2" 2>&1 || fail "installed vidlo-rules failed"
cmp -s "$tmp/expected" "$tmp/got2" || fail "installed vidlo-rules prints another table"
echo "pipeline and install ok"
