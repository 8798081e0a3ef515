#!/usr/bin/env bash
# Builds everything and runs every test: once as built, once with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
# ccache shares objects between clones in other folders: paths below the
# clone are rewritten relative to it, and the build folder is not hashed.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/duo-ccache}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --output-on-failure --timeout 300)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDUO_SANITIZE=ON -DDUO_BENCHMARKS=OFF
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest -j "$jobs" --output-on-failure --timeout 600)

# Bounded fuzz run of the SCPI lexer and parser (clang's libFuzzer).
if command -v clang++ >/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DDUO_FUZZ=ON -DDUO_BENCHMARKS=OFF
  cmake --build build-fuzz -j "$jobs" --target fuzz_qzl_scpi
  corpus=$(mktemp -d)
  build-fuzz/tests/qzl/scpi/fuzz/fuzz_qzl_scpi -max_total_time="${DUO_FUZZ_SECONDS:-60}" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 "$corpus" tests/qzl/scpi/fuzz/seeds 2>&1 | tail -n 15
  rm -rf "$corpus"
  echo "fuzz: no crash, hang or sanitizer report"
fi
