#!/usr/bin/env bash
# Checks the tree against the house rules: clang-format (check only), qmllint on every QML
# module and clang-tidy (.clang-tidy) on each of our C++ files that the build compiles, once.
# Runs on a configured and built build folder (default: build). Every check runs; the exit
# status says whether any of them failed.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=$(nproc)
status=0

echo "== clang-format"
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; then
  status=1
fi

echo "== qmllint"
if ! cmake --build "$build" --target all_qmllint -- -k 0; then
  status=1
fi

echo "== clang-tidy"
# Our program, service and benchmark sources, checked in batches (see the script).
if ! python3 scripts/clang-tidy-batches.py "$build" "$jobs"; then
  status=1
fi
exit $status
