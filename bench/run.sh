#!/bin/sh
# Builds dux-cli and prints the side-by-side performance table.
#   bench/run.sh [build-dir] [bench.py options: --runs N --records N --file-mib N --only REGEX
#                                              --disk-dir DIR]
# Needs curl, jq and python3; uses hyperfine when it is installed (set
# DUX_BENCH_INSTALL=0 to keep the script from installing it, or btrfs-progs
# for the btrfs row's image, with apt-get).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
if ! command -v hyperfine >/dev/null 2>&1 && [ "${DUX_BENCH_INSTALL:-1}" = 1 ]; then
  apt-get install -y hyperfine >/dev/null 2>&1 || echo "hyperfine not installed; timing repeated runs instead" >&2
fi
if [ ! -d "$build" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDUX_BUILD_TESTS=OFF >/dev/null
fi
if ! command -v mkfs.btrfs >/dev/null 2>&1 && [ "${DUX_BENCH_INSTALL:-1}" = 1 ]; then
  apt-get install -y btrfs-progs >/dev/null 2>&1 || echo "btrfs-progs not installed; the btrfs row needs --btrfs-dir" >&2
fi
cmake --build "$build" --target dux-cli -j4 >/dev/null
exec python3 bench/bench.py --cli "$build/dux-cli" "$@"
