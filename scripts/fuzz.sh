#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own build folder (only the libraries they need)
# and runs each for YUNQUE_FUZZ_SECONDS seconds (10 by default) from the seed corpus in
# tests/fuzz/corpus. Arguments go to CTest. A crashing input is left in
# <build>/tests/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD_DIR:-build-fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DYUNQUE_FUZZ=ON \
  -DYUNQUE_BUILD_TESTS=OFF -DYUNQUE_BUILD_BENCH=OFF \
  -DYUNQUE_FUZZ_SECONDS="${YUNQUE_FUZZ_SECONDS:-10}" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fuzz_targets
ctest --test-dir "$build" -L fuzz --output-on-failure "$@"
