#!/usr/bin/env bash
# The README's section "Rules that hold up" runs as written and prints the
# counts and the table quoted under it.
#   readme_holdout.sh BUILD_DIR SOURCE_DIR
# The commands are the sh block right before the line
# "<!-- holdout path output -->"; they run in a scratch directory where
# examples/ is the source's and build/ holds the binaries under test.
. "$(dirname "$0")/readme_block.sh" "$@"
readme_block "holdout path output"
readme_run
echo "the README's holdout path prints what it quotes"
