#!/bin/sh
# A packager's plain configure, on a machine without Google Benchmark: it
# must succeed, and leave the benchmarks out.
# Usage: plain_configure.sh SOURCE_DIR
set -eu
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }
# CMAKE_DISABLE_FIND_PACKAGE_benchmark makes the package unfindable, as if
# it were not installed.
cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "plain configure"; }
grep -q "build kelvane:" "$work/build/build.ninja" || fail "no kelvane target"
! grep -q "build bench/" "$work/build/build.ninja" || fail "benchmarks configured without being asked for"
echo "PASS"
