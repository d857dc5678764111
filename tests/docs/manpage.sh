#!/usr/bin/env bash
# Renders the man page with every groff warning enabled; any diagnostic fails.
set -u
page=$1
command -v groff >/dev/null || { echo "groff is not installed"; exit 1; }
diag=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
status=$?
if [ $status -ne 0 ] || [ -n "$diag" ]; then
  echo "groff status $status:"
  printf '%s\n' "$diag"
  exit 1
fi
# man itself must accept the file too (it adds preprocessors and its own checks).
if command -v man >/dev/null; then
  diag=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$diag" ]; then
    echo "man -l warns:"
    printf '%s\n' "$diag"
    exit 1
  fi
fi
