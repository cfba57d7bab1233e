#!/usr/bin/env bash
# Builds the fuzz targets in the checking build folder (scripts/sanitize-build.sh) and runs each
# for YUNQUE_FUZZ_SECONDS seconds (10 by default) from the seed corpus in tests/fuzz/corpus.
# Arguments go to CTest. A crashing input is left in <build>/tests/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SANITIZE_BUILD_DIR:-build-sanitize}
bash scripts/sanitize-build.sh fuzz_targets
ctest --test-dir "$build" -L fuzz --output-on-failure --parallel "$(nproc)" "$@"
