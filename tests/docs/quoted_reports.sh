#!/usr/bin/env bash
# Every report quoted in the manuals must be what its command really writes.
#
# In a markdown file, a quoted report is marked like this:
#   ```sh                       <- the command, one line, writing -o NAME
#   printf '...' | ./build/vidlo ... -o NAME
#   ```
#   <!-- report: NAME -->
#   ```text                     <- the whole content of NAME
#   ...
#   ```
# The command runs in a scratch directory where examples/ is the source's
# examples directory and ./build/vidlo is the binary under test (and
# ./build/csv/vidlo-csv the converter named by VIDLO_CSV, when it is set).
set -u
bin=$1
src=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/build"
ln -s "$src/examples" "$tmp/examples"
ln -s "$bin" "$tmp/build/vidlo"
if [ -n "${VIDLO_CSV:-}" ]; then
  mkdir "$tmp/build/csv"
  ln -s "$VIDLO_CSV" "$tmp/build/csv/vidlo-csv"
fi

failures=0
checked=0
for doc in "$@"; do
  lastcmd=""
  want=""
  block=""
  inblock=0
  lineno=0
  while IFS= read -r line || [ -n "$line" ]; do
    lineno=$((lineno + 1))
    if [ $inblock -eq 0 ]; then
      case $line in
        '```sh') inblock=1; block=""; kind=sh ;;
        '```text') inblock=1; block=""; kind=text ;;
        '```'*) inblock=1; block=""; kind=other ;;
        '<!-- report: '*' -->')
          want=${line#<!-- report: }
          want=${want% -->}
          wantline=$lineno ;;
      esac
      continue
    fi
    if [ "$line" = '```' ]; then
      inblock=0
      if [ $kind = sh ]; then
        lastcmd=$block
      elif [ $kind = text ] && [ -n "$want" ]; then
        checked=$((checked + 1))
        rm -f "$tmp/$want"
        (cd "$tmp" && bash -c "$lastcmd" >/dev/null 2>&1 </dev/null)
        printf '%s' "$block" >"$tmp/expected"
        if ! cmp -s "$tmp/expected" "$tmp/$want"; then
          echo "$doc:$wantline: the report quoted for this command differs from a real run:"
          echo "  $lastcmd"
          diff "$tmp/expected" "$tmp/$want" | sed 's/^/  /'
          failures=$((failures + 1))
        fi
        want=""
      fi
      continue
    fi
    block+="$line"$'\n'
  done <"$doc"
done
[ $checked -gt 0 ] || { echo "no quoted report found"; exit 1; }
[ $failures -eq 0 ]
