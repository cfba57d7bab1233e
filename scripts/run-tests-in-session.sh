#!/usr/bin/env bash
# Runs inside the X and D-Bus session made by test.sh: unlocks a keyring, starts a tray
# host, then CTest on the main build and, when one is given, on the sanitizer build's
# request tests.
set -uo pipefail
build=$1
sanitize_build=$2
shift 2
printf 'yunque\n' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 28 >/dev/null 2>&1 &
tray=$!
trap 'kill $tray 2>/dev/null' EXIT
sleep 1
# The pointer rests in the corner under the tray, away from the test windows: windows that the
# tests running beside them map and unmap under it would otherwise send the tests' windows real
# pointer enter and leave events, moving or ending the hover a test has set up.
xdotool mousemove 1599 999 >/dev/null 2>&1 || true
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
status=$?
if [ -n "$sanitize_build" ]; then
  # Leaks are not judged: Qt keeps process-wide objects until exit.
  ASAN_OPTIONS=detect_stack_use_after_return=1:detect_leaks=0:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$sanitize_build" --output-on-failure --parallel "$(nproc)" -L requests "$@"
  sanitized=$?
  [ $status -eq 0 ] && status=$sanitized
fi
exit $status
