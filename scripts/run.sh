#!/usr/bin/env bash
# Installs what is missing, builds the program and yunque-service, starts the service on a
# free loopback port, runs the program against it and stops the service when the program
# ends. Arguments go to the program. With YUNQUE_CENTRAL_URL already set, the program talks
# to that service instead and none is started.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target yunque yunque-service

if [ -n "${YUNQUE_CENTRAL_URL:-}" ]; then
  exec "$build/src/shell/yunque" "$@"
fi

service_data="${XDG_DATA_HOME:-$HOME/.local/share}/cn.yunque.canvas-service"
mkdir -p "$service_data"
service_output=$(mktemp)
"$build/service/yunque-service" --port 0 --data-dir "$service_data" >"$service_output" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; rm -f "$service_output"' EXIT

url=
for _ in $(seq 200); do
  url=$(sed -n 's/^yunque-service listening on //p' "$service_output")
  [ -n "$url" ] && break
  kill -0 "$service_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$url" ]; then
  echo "yunque-service did not start" >&2
  exit 1
fi
# The service's lines, among them the "scan" and "pay" addresses to open in a browser.
tail -n +1 -f --pid="$service_pid" "$service_output" &

status=0
YUNQUE_CENTRAL_URL="$url" "$build/src/shell/yunque" "$@" || status=$?
exit "$status"
