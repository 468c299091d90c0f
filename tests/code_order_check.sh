#!/bin/sh
# code_order_check.sh BINARY MAP
# The link kept the code order of hot-code.ld: the functions every command
# runs (dux::cli::Run among them, in a section of its own under g++ and
# clang alike) lie in .text.hot, ahead of the rest of .text; and most of the
# list's rules place code in this link (its map, written beside the binary).
# A list that places little names code this build no longer has: write it
# anew with scripts/hot-code.py.
set -eu
bin=$1
map=$2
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
# In the map, each rule of .text.hot (" *(...)") is followed by the input
# sections it placed ("<name> 0x<address> 0x<size> <object>", the name
# alone on the line before when it is long).
set -- $(awk '
  /^\.text\.hot / { inside = 1; next }
  inside && !/^ / { inside = 0 }
  !inside || /^ \*fill\*/ { next }
  /^ \*/ { rules++; rule = rules; next }
  rule && /^ (\.text[^ ]*)?[ ]+0x[0-9a-f]+[ ]+0x[0-9a-f]+[ ]+[^ ]/ { if (!placed[rule]++) matched++ }
  END { print matched + 0, rules + 0 }' "$map")
echo "$1 of $2 rules of hot-code.ld place code in this link"
if [ "$2" -eq 0 ] || [ $(($1 * 2)) -lt "$2" ]; then
  echo "fewer than half: write the list anew (scripts/hot-code.py)"
  exit 1
fi
