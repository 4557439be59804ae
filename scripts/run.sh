#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the main program. The node program (build/src/tovalintd) does not
# sync with peers yet, so there is nothing for it to show: this runs the benchmark suite, and says so before its table.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
echo "The node program build/src/tovalintd loads chains but does not sync with peers yet (see README.md)."
echo "What follows is not a running node: these are the chain engine's benchmarks"
echo "(hashing, signatures, scripts, block files and index, block templates, stake search) on test chains."
echo "Each line of the table appears when its benchmark ends; the whole run takes several minutes."
exec ./build/bench/tovalint_bench "$@"
