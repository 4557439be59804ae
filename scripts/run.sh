#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the benchmark suite. The node program (build/src/tovalintd) is a full
# node, but on its own, with no seed nodes to find peers through, it has nothing to show: README.md says how to run
# two nodes on the development network instead. This says so before the benchmarks' table.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
echo "The node program build/src/tovalintd is built; README.md shows how to run two nodes on the development network."
echo "What follows is not a running node: these are the chain engine's benchmarks"
echo "(hashing, signatures, scripts, block files and index, block templates, stake search) on test chains."
echo "Each line of the table appears when its benchmark ends; the whole run takes about a minute and a half."
exec ./build/bench/tovalint_bench "$@"
