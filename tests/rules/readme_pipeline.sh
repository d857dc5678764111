#!/usr/bin/env bash
# The README's pipeline, CSV -> vidlo-csv -> vidlo -> vidlo-rules, runs as
# written and prints the table quoted under it; and cmake --install puts
# vidlo-rules and its man page in place.
#   readme_pipeline.sh BUILD_DIR SOURCE_DIR
# The commands are the sh block right before the line "<!-- pipeline output -->";
# they run in a scratch directory where examples/ is the source's and build/
# holds the binaries under test. The table is what the last command prints.
. "$(dirname "$0")/readme_block.sh" "$@"
readme_block "pipeline output"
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
