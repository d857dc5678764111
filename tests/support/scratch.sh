# Sourced first by the shell tests that take BUILD_DIR SOURCE_DIR:
#   . tests/support/scratch.sh "$@"
# Sets $build and $src from them, makes the scratch directory $tmp (removed
# on exit) and fail(), which prints its message after "FAIL: " and ends the
# test with status 1. Leaves unset variables an error (set -u).
set -u
build=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
