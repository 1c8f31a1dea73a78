#!/bin/sh
# A packager's plain configure, on a machine without Google Benchmark: it
# must succeed, and leave the benchmarks out. With the generator of the
# build that runs the test, whose tool is installed.
# Usage: plain_configure.sh SOURCE_DIR GENERATOR
set -eu
source=$1
generator=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

fail() { echo "FAIL: $*"; exit 1; }
# CMAKE_DISABLE_FIND_PACKAGE_benchmark makes the package unfindable, as if
# it were not installed.
cmake -S "$source" -B "$work/build" -G "$generator" -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "plain configure"; }
[ -d "$work/build/CMakeFiles/kelvane.dir" ] || fail "no kelvane target"
[ ! -e "$work/build/bench" ] || fail "benchmarks configured without being asked for"
echo "PASS"
