#!/usr/bin/env bash
# Installs what the build and every test need (Debian packages only), then
# configures and builds. Safe to run again: installed packages are skipped.
#
#   BUILD_DIR   the build directory (default build)
#   BUILD_TYPE  the CMake build type (default RelWithDebInfo)
#   CMAKE_ARGS  further CMake options; naming clang++ installs clang too
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  libprotobuf-dev protobuf-compiler
  libcurl4-openssl-dev
  libcpp-httplib-dev
  nlohmann-json3-dev
  libgtest-dev libgmock-dev
  # Tools the tests run: /usr/bin/time measures peak memory, openssl makes
  # the TLS tests' certificates and serves them, node serves HTTP/2,
  # setpriv (util-linux) runs a test as another user.
  time openssl nodejs util-linux
  # The file systems the replacement of a file is tested on, each made in
  # an image of the test's own: mkfs.btrfs and the btrfs command (quota
  # groups, subvolumes, snapshots), mkfs.xfs, mkfs.ext3 and mkfs.ext4.
  btrfs-progs xfsprogs e2fsprogs
)
case "${CMAKE_ARGS:-}" in *clang++*) packages+=(clang) ;; esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup: these packages are missing and this user cannot install them (not root, no sudo):" >&2
      echo "  apt-get install ${missing[*]}" >&2
      echo "setup: run that as root, then run $0 again." >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build_dir="${BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_ARGS:-}
cmake --build "$build_dir" -j "$(nproc)"
