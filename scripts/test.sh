#!/usr/bin/env bash
# Installs what is missing, builds everything once and runs every test under a virtual X
# server with a tray host and an unlocked credential store.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"
exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- bash scripts/run-tests-in-session.sh "$build" "$@"
