#!/usr/bin/env bash
# Writes the grid board (2,000 text and picture nodes on a grid, 2,000 connections, 50 distinct
# 1024 x 1024 pictures) as a board bundle the program imports, for measuring the same board in
# another program: bench/boards/grid-2000.zip unless a path is given. Needs the built benchmarks
# (BUILD_DIR, default build). Then: canvas_view_bench --bundle <file> --size 1600x1000.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
out=$(realpath -m "${1:-bench/boards/grid-2000.zip}")
mkdir -p "$(dirname "$out")"
QT_QPA_PLATFORM=offscreen "$build/bench/canvas_view_bench" --write-bundle "$out"
