#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed program.
set -u
build=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "cmake --install failed"; }
bin=$tmp/prefix/bin/vidlo
page=$tmp/prefix/share/man/man1/vidlo.1
[ -x "$bin" ] || fail "no executable at bin/vidlo"
[ -f "$page" ] || fail "no man page at share/man/man1/vidlo.1"
cmp -s "$page" "$src/docs/vidlo.1" || fail "installed man page differs from docs/vidlo.1"

# -h: the usage text on standard output, nothing on standard error, status 255.
"$bin" -h >"$tmp/out" 2>"$tmp/err" </dev/null
status=$?
printf '%s' "
Program vyhledava asociace v kategorialnich datech.

Spusteni: vidlo [parametry]
Parametry:  -d <soubor>  - jmeno datoveho souboru. Je povinny.
            -o <soubor>  - vystupni soubor
            -p <soubor>  - soubor s popisy sloupcu
            -h           - vypise tuto napovedu a konci
            -t           - u nalezenych asociaci vypise i ctyrpolni tabulky

" >"$tmp/usage"
[ $status -eq 255 ] || fail "-h: status $status, expected 255"
cmp -s "$tmp/out" "$tmp/usage" || { diff "$tmp/usage" "$tmp/out"; fail "-h: usage text differs"; }
[ ! -s "$tmp/err" ] || fail "-h: unexpected standard error: $(cat "$tmp/err")"

# A real run from another directory, answers piped in, report into a file.
cd "$tmp"
printf '2 3\n4\n50\n40\n' |
  "$bin" -t -d "$src/examples/titanic.dat" -p "$src/examples/titanic.desc" -o report.txt \
    >"$tmp/out" 2>"$tmp/err"
status=$?
[ $status -eq 0 ] || { cat "$tmp/err"; fail "run: status $status, expected 0"; }
[ "$(cat "$tmp/err")" = "Cekejte prosim, pocitam..." ] || fail "run: standard error: $(cat "$tmp/err")"
printf '\nJestlize Sex[1] potom Survived[1] \nSe spolehlivosti 78.80%% a podporou 61.97%%\n\t1364 367\n\t126 344\n' >"$tmp/expected"
printf '\nJestlize Age[2] potom Survived[1] \nSe spolehlivosti 68.74%% a podporou 65.33%%\n\t1438 654\n\t52 57\n' >>"$tmp/expected"
printf '\nJestlize Sex[1] a Age[2] potom Survived[1] \nSe spolehlivosti 79.72%% a podporou 60.38%%\n\t1329 338\n\t161 373\n' >>"$tmp/expected"
cmp -s report.txt "$tmp/expected" || { diff "$tmp/expected" report.txt; fail "run: report differs"; }
echo "installed program and man page work"
