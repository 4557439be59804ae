#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the benchmarks need.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v -e lock -e partial)" ]; then
    $SUDO apt-get update
fi

$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev \
  libssl-dev libsecp256k1-dev libdb5.3++-dev libleveldb-dev libsnappy-dev \
  libboost-dev libboost-filesystem-dev libboost-system-dev libboost-thread-dev \
  libboost-program-options-dev libboost-iostreams-dev libboost-date-time-dev \
  nlohmann-json3-dev libminiupnpc-dev libqrencode-dev liblz4-dev libxxhash-dev \
  qtbase5-dev qttools5-dev qttools5-dev-tools \
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth fonts-dejavu-core python3
