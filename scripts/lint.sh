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
# Our program, service and benchmark sources in the compile database; generated sources (moc,
# resources, QML type registration) live in the build folder and are left out, as are the tests.
files=$(python3 - "$build" <<'PY'
import json, os, sys
root = os.getcwd()
build = os.path.realpath(sys.argv[1])
seen = set()
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(build + os.sep) or not path.startswith(root + os.sep):
        continue
    rel = os.path.relpath(path, root)
    if rel.split(os.sep)[0] in ("src", "service", "bench") and path.endswith(".cpp") and path not in seen:
        seen.add(path)
        print(path)
PY
)
# clang-tidy's count of suppressed diagnostics in system headers is noise.
if ! printf '%s\n' $files | xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet \
  2> >(grep -v -E '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$' >&2); then
  status=1
fi
exit $status
