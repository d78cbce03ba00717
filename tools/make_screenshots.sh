#!/usr/bin/env bash
# Rebuilds the README's pictures from the real windows (offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target screenshots
./build/tools/screenshots examples/sample3.txt docs
