#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the main program. Until the node program exists this runs
# the benchmark suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
exec ./build/bench/tovalint_bench "$@"
