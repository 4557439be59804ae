#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test: the unit tests in the normal build,
# then again under AddressSanitizer and UndefinedBehaviorSanitizer; between the two, clang checks the locking of
# the libraries. The desktop interface and its tests are part of all three builds. The network tests (many nodes in
# network namespaces) need root; elsewhere ctest reports them as skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

# The lock analysis: the libraries built once more with clang, whose -Wthread-safety findings are errors.
cmake -S . -B build-tsa -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWITH_GUI=ON -DBUILD_BENCH=OFF -DTHREAD_SAFETY=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-tsa -j "$jobs" --target tovalint_libraries

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWITH_GUI=ON -DBUILD_BENCH=OFF \
      -DSANITIZE=address,undefined
cmake --build build-asan -j "$jobs"
# The network tests (label network) run in the normal build only: thirty nodes under the sanitizers would take
# longer than the whole suite may.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 -LE network
