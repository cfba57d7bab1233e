#!/usr/bin/env bash
# Installs what is missing, builds everything once and runs every test under a virtual X
# server with a tray host and an unlocked credential store. Then builds the tests that make
# service requests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them again
# (YUNQUE_SKIP_SANITIZE=1 leaves that pass out).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
sanitize_build=${SANITIZE_BUILD_DIR:-build-sanitize}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"
if [ "${YUNQUE_SKIP_SANITIZE:-0}" != 1 ]; then
  cmake -S . -B "$sanitize_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DYUNQUE_SANITIZE=address,undefined -DYUNQUE_BUILD_BENCH=OFF >/dev/null
  cmake --build "$sanitize_build" --parallel "$(nproc)" --target request_tests
else
  sanitize_build=
fi
exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  bash scripts/run-tests-in-session.sh "$build" "$sanitize_build" "$@"
