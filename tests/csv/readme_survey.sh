#!/usr/bin/env bash
# The README's section "From an SPSS, Stata or SAS file" runs as written and
# prints the summary and the rules quoted under it.
#   readme_survey.sh BUILD_DIR SOURCE_DIR
# The commands are the sh block right before the line
# "<!-- survey path output -->"; they run in a scratch directory where
# examples/ is the source's and build/ holds the binaries under test.
. "$(dirname "$0")/../rules/readme_block.sh" "$@"
readme_block "survey path output"
readme_run
echo "the README's survey path prints what it quotes"
