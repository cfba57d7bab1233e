#!/usr/bin/env bash
# Installs what is missing, builds everything once (warnings are errors), runs the linters
# (scripts/lint.sh; YUNQUE_SKIP_LINT=1 leaves them out) and every test under a virtual X
# server with a tray host and an unlocked credential store. Then the tests that make service
# requests run again from the checking build (scripts/sanitize-build.sh: AddressSanitizer and
# UndefinedBehaviorSanitizer), which also builds the fuzz targets (YUNQUE_SKIP_SANITIZE=1 leaves
# that pass out). Then the Debian package is installed and started
# (scripts/package-install-check.sh). Last, the fuzz targets run for a short fixed time each
# (scripts/fuzz.sh; YUNQUE_SKIP_FUZZ=1 leaves them out).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
sanitize_build=${SANITIZE_BUILD_DIR:-build-sanitize}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYUNQUE_WERROR=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"
lint=0
if [ "${YUNQUE_SKIP_LINT:-0}" != 1 ]; then
  bash scripts/lint.sh "$build" || lint=1
fi
if [ "${YUNQUE_SKIP_SANITIZE:-0}" != 1 ]; then
  targets=(request_tests)
  if [ $# -eq 0 ] && [ "${YUNQUE_SKIP_FUZZ:-0}" != 1 ]; then
    targets+=(fuzz_targets)
  fi
  SANITIZE_BUILD_DIR=$sanitize_build bash scripts/sanitize-build.sh "${targets[@]}"
else
  sanitize_build=
fi
status=0
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  bash scripts/run-tests-in-session.sh "$build" "$sanitize_build" "$@" || status=$?
# The package made by the package test is installed and started, when every test runs and the
# package test passed (YUNQUE_SKIP_PACKAGE=1 leaves it out).
if [ $# -eq 0 ] && [ "${YUNQUE_SKIP_PACKAGE:-0}" != 1 ] && [ $status -eq 0 ]; then
  bash scripts/package-install-check.sh "$build" || status=$?
fi
# The fuzz targets run when every test runs (no arguments), unless YUNQUE_SKIP_FUZZ=1.
if [ $# -eq 0 ] && [ "${YUNQUE_SKIP_FUZZ:-0}" != 1 ]; then
  SANITIZE_BUILD_DIR=$sanitize_build bash scripts/fuzz.sh || status=$?
fi
if [ $lint -ne 0 ]; then
  echo "The linters found problems (see the lint output above)." >&2
  [ $status -eq 0 ] && status=1
fi
exit $status
