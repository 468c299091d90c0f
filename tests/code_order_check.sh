#!/bin/sh
# The link kept the code order of hot-code.ld: the functions every command
# runs (dux::cli::Run among them, in a section of its own under g++ and
# clang alike) lie in .text.hot, ahead of the rest of .text.
set -eu
bin=$1
hot=$(readelf -SW "$bin" | awk '{ for (i = 1; i < NF; i++) if ($i == ".text.hot") print $(i + 2), $(i + 4) }')
if [ -z "$hot" ]; then
  echo "$bin has no .text.hot section"
  exit 1
fi
set -- $hot
start=$((0x$1))
end=$((start + 0x$2))
addr=$(nm "$bin" | awk '$2 == "T" && $3 ~ /^_ZN3dux3cli3RunE/ { print $1; exit }')
if [ -z "$addr" ]; then
  echo "$bin has no dux::cli::Run symbol to look for"
  exit 1
fi
run=$((0x$addr))
if [ "$run" -lt "$start" ] || [ "$run" -ge "$end" ]; then
  echo "dux::cli::Run lies outside .text.hot"
  exit 1
fi
