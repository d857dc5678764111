#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks that every file is in
# its place, and runs the installed programs and the man pages' examples.
. "$(dirname "$0")/../support/scratch.sh" "$@"

cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "cmake --install failed"; }
prefix=$tmp/prefix
bin=$prefix/bin/vidlo
man1=$prefix/share/man/man1
docdir=$prefix/share/doc/vidlo

# The programs, their man pages, the manuals and the example tables.
for program in vidlo vidlo-csv; do
  [ -x "$prefix/bin/$program" ] || fail "no executable at bin/$program"
  [ -f "$man1/$program.1" ] || fail "no man page at share/man/man1/$program.1"
  cmp -s "$man1/$program.1" "$src/docs/$program.1" ||
    fail "installed man page differs from docs/$program.1"
done
# The script of the sound path finds the installed programs beside it.
[ -x "$prefix/bin/vidlo-shortlist" ] || fail "no executable at bin/vidlo-shortlist"
mkdir "$tmp/shortlist"
(cd "$tmp/shortlist" && env -u VIDLO -u VIDLO_CSV -u VIDLO_RULES PATH=/usr/bin:/bin \
  "$prefix/bin/vidlo-shortlist" "$prefix/share/doc/vidlo/examples/titanic.csv" Survived >out 2>err) ||
  fail "the installed vidlo-shortlist failed: $(cat "$tmp/shortlist/err")"
grep -q '^Survived=Yes: base rate' "$tmp/shortlist/out" && [ -s "$tmp/shortlist/titanic-shortlist.html" ] ||
  fail "the installed vidlo-shortlist wrote no short list"
cmp -s "$docdir/README.md" "$src/README.md" || fail "no README.md in share/doc/vidlo"
cmp -s "$docdir/csv/README.md" "$src/csv/README.md" || fail "no csv/README.md in share/doc/vidlo"
diff -r "$src/examples" "$docdir/examples" >"$tmp/diff" ||
  { cat "$tmp/diff"; fail "share/doc/vidlo/examples differs from examples/"; }
# Every link of the installed manuals to a file points at an installed file.
for readme in "$docdir/README.md" "$docdir/csv/README.md"; do
  for link in $(grep -o '](\([^)#]*\))' "$readme" | sed -e 's/^](//' -e 's/)$//' | grep -v '^[a-z]*:' | sort -u); do
    [ -e "$(dirname "$readme")/$link" ] ||
      fail "${readme#$docdir/} links to $link, which is not installed"
  done
done

# The example of every installed man page runs as printed, on the installed
# programs and files (the page names the default prefix /usr/local).
for page in "$man1"/*.1; do
  name=$(basename "$page" .1)
  mkdir "$tmp/example-$name"
  awk '/^\.SH/ { inside = ($2 == "EXAMPLE") } inside && /^\.EE/ { code = 0 }
       inside && code { print } inside && /^\.EX/ { code = 1 }' "$page" |
    sed -e 's/\\(aq/\x27/g' -e 's/\\(dq/"/g' -e 's/\\-/-/g' -e 's/\\e/\\/g' \
        -e "s#/usr/local/#$prefix/#g" >"$tmp/example-$name.sh"
  [ -s "$tmp/example-$name.sh" ] || fail "$name.1: no example"
  (cd "$tmp/example-$name" && PATH="$prefix/bin:$PATH" sh -e "$tmp/example-$name.sh") \
    >"$tmp/example-$name.out" 2>"$tmp/example-$name.err" </dev/null ||
    { cat "$tmp/example-$name.sh" "$tmp/example-$name.err"; fail "$name.1: the example fails"; }
done
cmp -s "$tmp/example-vidlo/report.txt" "$src/tests/vidlo/golden/titanic-desc-tables-60-5.txt" ||
  fail "vidlo.1: the example's report differs from tests/vidlo/golden/titanic-desc-tables-60-5.txt"
grep -q ' Education=University  *Scientists can be trusted=Strongly agree ' "$tmp/example-vidlo-csv.out" ||
  fail "vidlo-csv.1: the survey example's first rule does not read in the file's labels"
grep -qx 'Jestlize plas\[1\] potom class\[1\] ' "$tmp/example-vidlo-csv/report.txt" ||
  fail "vidlo-csv.1: the rule the page explains is not in the example's report"
printf '2\tplas\t1\t<100\n9\tclass\t1\ttested_negative\n' >"$tmp/codes"
[ "$(grep -cxFf "$tmp/codes" "$tmp/example-vidlo-csv/diabetes.codes")" = 2 ] ||
  fail "vidlo-csv.1: the codebook lines the page quotes are not in the example's codebook"
printf '%s\n' 'plas: intervaly podle hranic (-c), kategorii 3, chybejicich 0' \
  'mass: intervaly se stejnym poctem hodnot (-q 4, vychozi pro desetinna cisla), kategorii 4, chybejicich 0' \
  >"$tmp/summary"
[ "$(grep -cxFf "$tmp/summary" "$tmp/example-vidlo-csv.err")" = 2 ] ||
  fail "vidlo-csv.1: the summary lines the page quotes are not on the example's standard error"
grep -Eq '^ +1  Class=1st & Sex=Female +Survived=Yes +141 +4 +570 +1486 .* 0\.9724 +3\.010 ' \
  "$tmp/example-vidlo-rules/rules.txt" ||
  fail "vidlo-rules.1: the rule the page explains is not in the example's table"
[ "$(wc -l <"$tmp/example-vidlo-rules/rules.txt")" = 5 ] ||
  fail "vidlo-rules.1: the example's table does not hold the four rules the page tells of"
grep -qx '<!DOCTYPE html>' "$tmp/example-vidlo-rules/rules.html" ||
  fail "vidlo-rules.1: the example wrote no page to rules.html"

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

# A real run from another directory on the installed example, answers piped
# in, report into a file.
cd "$tmp"
printf '2 3\n4\n50\n40\n' |
  "$bin" -t -d "$docdir/examples/titanic.dat" -p "$docdir/examples/titanic.desc" -o report.txt \
    >"$tmp/out" 2>"$tmp/err"
status=$?
[ $status -eq 0 ] || { cat "$tmp/err"; fail "run: status $status, expected 0"; }
[ "$(cat "$tmp/err")" = "Cekejte prosim, pocitam..." ] || fail "run: standard error: $(cat "$tmp/err")"
printf '\nJestlize Sex[1] potom Survived[1] \nSe spolehlivosti 78.80%% a podporou 61.97%%\n\t1364 367\n\t126 344\n' >"$tmp/expected"
printf '\nJestlize Age[2] potom Survived[1] \nSe spolehlivosti 68.74%% a podporou 65.33%%\n\t1438 654\n\t52 57\n' >>"$tmp/expected"
printf '\nJestlize Sex[1] a Age[2] potom Survived[1] \nSe spolehlivosti 79.72%% a podporou 60.38%%\n\t1329 338\n\t161 373\n' >>"$tmp/expected"
cmp -s report.txt "$tmp/expected" || { diff "$tmp/expected" report.txt; fail "run: report differs"; }
echo "installed programs, man pages, manuals and examples work"
