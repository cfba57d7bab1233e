#!/usr/bin/env bash
# Installs the Debian package made by the package test (tests/package, run by CTest) the way a
# user would, starts the installed program under a virtual X server until it has drawn its
# first frame, asks it to stop (SIGTERM, as a desktop session does at logout) and expects a
# clean exit. Removes the package again afterwards. Needs root (or sudo).
# Usage: package-install-check.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
deb=$(ls "$build"/package/yunque_*.deb 2>/dev/null | head -n1 || true)
if [ -z "$deb" ]; then
  echo "no package in $build/package: run the package test first (ctest -L package)" >&2
  exit 1
fi
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get install -y -qq "$deb" >/dev/null
trap '$SUDO apt-get purge -y -qq yunque >/dev/null || true' EXIT
test -x /usr/bin/yunque
grep -q 'x-scheme-handler/yunque=cn.yunque.canvas.desktop' /usr/share/applications/mimeinfo.cache \
  || { echo "the package did not register the yunque:// handler" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"; $SUDO apt-get purge -y -qq yunque >/dev/null || true' EXIT
cat >"$work/run.sh" <<'RUN'
set -u
YUNQUE_REPORT_FIRST_FRAME=1 QT_QUICK_BACKEND=software /usr/bin/yunque --data-dir "$1/profile" >"$1/out.log" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  grep -q first-frame "$1/out.log" && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
if ! grep -q first-frame "$1/out.log"; then
  echo "the installed program did not come up:" >&2
  cat "$1/out.log" >&2
  kill -9 $pid 2>/dev/null
  exit 1
fi
kill -TERM $pid
wait $pid
status=$?
[ $status -eq 0 ] || { echo "the installed program ended with $status:" >&2; cat "$1/out.log" >&2; }
exit $status
RUN
xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash "$work/run.sh" "$work"
echo "package installs and the installed program starts and stops cleanly"
