#!/usr/bin/env bash
# Configures the checking build folder (SANITIZE_BUILD_DIR, default build-sanitize) and builds
# the targets given as arguments. Everything there is compiled by clang with AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage, so one build serves both the sanitizer
# pass of the request tests and the fuzz targets. Its QML runs from source, uncompiled.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SANITIZE_BUILD_DIR:-build-sanitize}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DYUNQUE_FUZZ=ON -DYUNQUE_BUILD_BENCH=OFF -DYUNQUE_QML_CACHEGEN=OFF \
  -DYUNQUE_FUZZ_SECONDS="${YUNQUE_FUZZ_SECONDS:-10}" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "$@"
