#!/usr/bin/env bash
# Runs inside the X and D-Bus session made by test.sh: unlocks a keyring, starts a tray
# host, then CTest.
set -uo pipefail
build=$1
shift
printf 'yunque\n' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 28 >/dev/null 2>&1 &
tray=$!
trap 'kill $tray 2>/dev/null' EXIT
sleep 1
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
