#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the benchmark suite (build/bench/tovalint_bench) on test chains and
# wallets: hashing, signatures, scripts, block files and index, block templates, stake search and more, one table
# line per benchmark as it ends; the whole run takes about a minute and a half. Arguments go to the benchmark
# program (--benchmark_filter=<regex>, --benchmark_repetitions=<n>, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
exec ./build/bench/tovalint_bench "$@"
