#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the benchmarks need.
# Safe to run again: when every package is installed already it does nothing and says nothing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libssl-dev libsecp256k1-dev libdb5.3++-dev libleveldb-dev libsnappy-dev
  libboost-dev libboost-filesystem-dev libboost-system-dev libboost-thread-dev
  libboost-program-options-dev libboost-iostreams-dev libboost-date-time-dev
  nlohmann-json3-dev libminiupnpc-dev libqrencode-dev liblz4-dev libxxhash-dev
  qtbase5-dev qttools5-dev qttools5-dev-tools qt5-image-formats-plugins librsvg2-bin imagemagick dbus-daemon
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool fonts-dejavu-core python3 openssl
  db5.3-util locales zbar-tools
  iproute2 nftables vde2
)

# The JSON writer's test runs under a German locale (decimal comma), which Debian does not generate by default.
TEST_LOCALE=de_DE.UTF-8

say() { echo "install-deps.sh: $*" >&2; }

if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then
  say "this needs Debian 12 (apt-get and dpkg-query were not found)."
  say "Install these packages, or what your system calls them, yourself: ${PACKAGES[*]}"
  exit 1
fi

locale_missing() { ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; }

missing=()
for package in "${PACKAGES[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ] && ! locale_missing; then exit 0; fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    [ ${#missing[@]} -eq 0 ] && { say "the test locale $TEST_LOCALE is missing; as root: localedef -i de_DE -f UTF-8 $TEST_LOCALE"; exit 0; }
    say "these packages are missing: ${missing[*]}"
    say "Installing them needs root, and this user is not root and has no sudo. Do one of these:"
    say "  - run this script as root;"
    say "  - as root, install sudo (apt-get install sudo) and give this user the right to use it, then run it again;"
    say "  - as root, install the packages yourself: apt-get update && apt-get install ${missing[*]}"
    exit 1
  fi
  SUDO=(sudo)
fi

apt_install() {
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

if [ ${#missing[@]} -gt 0 ]; then
  # A machine that never fetched the package lists has none; fetch them before the first install.
  if [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v -e lock -e partial)" ]; then
    "${SUDO[@]}" apt-get update
    apt_install
  elif ! apt_install; then
    # Lists that are there may be out of date (a package moved to a newer version that the mirror now serves).
    say "the install failed; refreshing the package lists and trying once more."
    "${SUDO[@]}" apt-get update
    apt_install
  fi
fi

# A second or so; idempotent, and the test skips itself where the locale cannot be made.
if locale_missing; then
  "${SUDO[@]}" localedef -i de_DE -f UTF-8 "$TEST_LOCALE" || say "could not generate the locale $TEST_LOCALE; its test will be skipped."
fi
