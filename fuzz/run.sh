#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for the given number of
# seconds, one after the other, from its seed corpus in fuzz/corpus/<name>
# (and with the tokens of fuzz/<name>.dict, where there is one).
#
#   fuzz/run.sh [seconds-per-target] [target...]
#
# New inputs are kept in $BUILD_DIR/corpus/<name>; a crashing input is written
# to $BUILD_DIR/artifacts/ and the script stops with the fuzzer's status.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(json envelope records flags config readers fastexact)
build_dir="${BUILD_DIR:-build-fuzz}"

# libFuzzer comes with clang's runtime libraries, a package of their own.
if ! command -v clang++ >/dev/null 2>&1 || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a >/dev/null 2>&1; then
  echo "fuzz: needs clang and its runtime libraries: apt-get install clang libclang-rt-dev" >&2
  exit 1
fi

cmake -S . -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDUX_FUZZ=ON -DDUX_BUILD_TESTS=OFF ${CMAKE_ARGS:-}
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" --target fuzzers

for t in "${targets[@]}"; do
  corpus="$build_dir/corpus/$t"
  mkdir -p "$corpus" "$build_dir/artifacts"
  dict=()
  [ ! -f "fuzz/$t.dict" ] || dict=(-dict="fuzz/$t.dict")
  echo "== fuzz_$t for ${seconds}s"
  "$build_dir/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=60 -rss_limit_mb=2048 \
    "${dict[@]}" -artifact_prefix="$build_dir/artifacts/$t-" "$corpus" "fuzz/corpus/$t"
done
