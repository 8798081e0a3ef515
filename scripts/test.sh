#!/usr/bin/env bash
# Checks the port rule of the includes, builds everything, checks the
# libraries' layers on the built archives and runs every test: the unit tests
# once as built, every test with AddressSanitizer and UndefinedBehaviorSanitizer, the
# threaded test programs once more with ThreadSanitizer (beside the stage
# before), then bounded fuzz runs of the SCPI parser, the telnet line
# assembly, the socket transport's input path, the RPC server's argument
# decoders and the HTTP server's input (request, form arguments, SSI).
# Any failure or sanitizer report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
# Many tests wait for a client's side (a Python script, a socket time-out)
# more than they use a core: with twice as many tests as cores, two cores
# were busy two thirds of the time; three times as many keep them busy.
test_jobs=$((3 * jobs))
. scripts/ccache.sh

stage() { printf '\n==== %s (%s)\n' "$1" "$(date +%T)"; }

stage "include check (firmware includes only the port headers of platform/)"
scripts/check_includes.sh

# The three other builds are made in the background, each while the test
# stage before its own runs: the tests wait on clients and on the instrument
# much of the time, and the build, at a lower priority, takes what they leave.
# background_build DIR [ARGS...] starts one; join_build DIR waits for it and
# fails the script with its output if it failed.
declare -A build_pids
background_build() {
  local dir=$1; shift
  setsid nice -n 10 cmake --build "$dir" -j "$jobs" "$@" >"$dir/background-build.log" 2>&1 &
  build_pids[$dir]=$!
}
# A failing stage ends the script: the builds still running end with it.
# The tests' temporary folders (an instrument's state folder holds 34 MB of
# flash stores) go into one folder the script removes at its end, also those
# of a test that a time-out ended before it could remove its own.
outer_tmp=${TMPDIR:-/tmp}
export TMPDIR
TMPDIR=$(mktemp -d -p "$outer_tmp" duo-tests-XXXXXX)
work=""
cleanup() {
  local pid
  for pid in "${build_pids[@]}"; do kill -- -"$pid" 2>/dev/null || true; done
  [ -z "$work" ] || rm -rf "$work"
  rm -rf --one-file-system "$TMPDIR"
}
trap cleanup EXIT
# build_failed DIR: the end of a failed build's output, and the verdict.
build_failed() {
  tail -n 200 "$1/background-build.log"
  echo "build of $1: FAILED"
}
join_build() {
  local dir=$1
  if ! wait "${build_pids[$dir]}"; then
    build_failed "$dir"
    exit 1
  fi
  tail -n 1 "$dir/background-build.log"
}

stage "build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
# clang builds the sanitizer tree: it compiles the test files in less than
# half of gcc's time under the sanitizers, and its UBSan also checks the
# conversion of a floating value to an integer it does not fit.
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDUO_SANITIZE=ON \
    -DDUO_BENCHMARKS=OFF >/dev/null
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUO_TSAN=ON \
    -DDUO_BENCHMARKS=OFF >/dev/null
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUO_FUZZ=ON \
    -DDUO_BENCHMARKS=OFF >/dev/null

stage "layering check (each library calls only those below it, or inside its declared group: README.md, through the calls scripts/layers_group_calls.txt lists)"
/usr/bin/python3 scripts/check_layers.py build

background_build build-asan
# The end-to-end tests run once, under the sanitizers (next stage): they
# drive the same programs, whose optimised build the unit tests check here.
stage "test (all but the end-to-end tests)"
(cd build && ctest -j "$test_jobs" -LE e2e --output-on-failure --timeout 300)

stage "AddressSanitizer and UndefinedBehaviorSanitizer (the ThreadSanitizer stage beside it)"
join_build build-asan
# The ThreadSanitizer stage runs beside this one: its programs are built
# while these tests start, and its tests run once they are made.  Many of
# the tests here wait on real time (clients, pace-1 instruments) more than
# they use a core; the ThreadSanitizer tests take the cores they leave, and
# fewer jobs of their own keep the two cores from being crowded.
tsan_jobs=$((2 * jobs))
# tsan_stage: builds the ThreadSanitizer tree's programs, then runs their
# tests while the fuzz targets are built (at a lower priority) beside them.
# Any report (data race, lock-order inversion, use after free, unsafe call in
# a signal handler) fails its test program.
tsan_stage() {
  if ! nice -n 10 cmake --build build-tsan -j "$jobs" --target threaded_tests >build-tsan/background-build.log 2>&1; then
    build_failed build-tsan
    return 1
  fi
  tail -n 1 build-tsan/background-build.log
  nice -n 10 cmake --build build-fuzz -j "$jobs" --target fuzz_qzl_scpi fuzz_qzl_telnet fuzz_qzl_control \
      fuzz_qzl_transport fuzz_qzl_rpc_args fuzz_qzl_http fuzz_platform_usb_wire >build-fuzz/background-build.log 2>&1 &
  local fuzz_build=$! status=0
  (cd build-tsan && TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1:history_size=4 \
     ctest -j "$tsan_jobs" -L threaded --output-on-failure --timeout 600) || status=1
  if ! wait "$fuzz_build"; then
    build_failed build-fuzz
    status=1
  fi
  return "$status"
}
export -f tsan_stage build_failed
export jobs tsan_jobs
setsid bash -c tsan_stage >build-tsan/stage.log 2>&1 &
build_pids[tsan-stage]=$!
# The end-to-end tests run the instrument on the simulated clock, which a
# slower build only slows: their results are the same.
lsan_suppressions=$PWD/tests/support/lsan_suppressions.txt
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$lsan_suppressions \
   UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   ctest -j "$test_jobs" --output-on-failure --timeout 900)

stage "ThreadSanitizer over the threaded test programs (begun beside the stage before)"
tsan_status=0
wait "${build_pids[tsan-stage]}" || tsan_status=$?
cat build-tsan/stage.log
[ "$tsan_status" -eq 0 ] || { echo "ThreadSanitizer stage: FAILED"; exit 1; }
tail -n 1 build-fuzz/background-build.log

stage "fuzzing the SCPI parser, the telnet line assembly, the control connection, the socket transport, the RPC decoders, the HTTP server's input and the USB cable socket's messages"
work=$(mktemp -d)
# fuzz NAME PROGRAM SECONDS SEEDS [DICT]: a crash, a hang, a leak or a UBSan
# finding ends the run with an error; the input that caused it is kept in the
# folder named in the output.  The targets run side by side (each is bounded
# by its own time) and report in order.
fuzz() {
  local name=$1 program=$2 seconds=$3 seeds=$4 dict=${5:-}
  mkdir "$work/$name"
  local crashes
  crashes=$(mktemp -d -p "$outer_tmp" "duo-fuzz-$name-XXXXXX")
  echo "$crashes" >"$work/$name.crashes"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$crashes/" ${dict:+-dict="$dict"} "$work/$name" "$seeds" >"$work/$name.log" 2>&1 &
  fuzz_pids+=("$name:$!")
}
fuzz_pids=()
fuzz scpi build-fuzz/tests/qzl/scpi/fuzz/fuzz_qzl_scpi "${DUO_FUZZ_SECONDS:-60}" tests/qzl/scpi/fuzz/seeds \
  tests/qzl/scpi/fuzz/scpi.dict
fuzz telnet build-fuzz/tests/qzl/lan/fuzz/fuzz_qzl_telnet "${DUO_FUZZ_LAN_SECONDS:-30}" tests/qzl/lan/fuzz/seeds_telnet \
  tests/qzl/lan/fuzz/telnet.dict
fuzz control build-fuzz/tests/qzl/lan/fuzz/fuzz_qzl_control "${DUO_FUZZ_LAN_SECONDS:-30}" \
  tests/qzl/lan/fuzz/seeds_control
fuzz transport build-fuzz/tests/qzl/lan/fuzz/fuzz_qzl_transport "${DUO_FUZZ_LAN_SECONDS:-30}" \
  tests/qzl/lan/fuzz/seeds_transport tests/qzl/scpi/fuzz/scpi.dict
fuzz rpc_args build-fuzz/tests/qzl/kvil_lan/fuzz/fuzz_qzl_rpc_args "${DUO_FUZZ_LAN_SECONDS:-30}" \
  tests/qzl/kvil_lan/fuzz/seeds
fuzz http build-fuzz/tests/qzl/webserver/fuzz/fuzz_qzl_http "${DUO_FUZZ_LAN_SECONDS:-30}" \
  tests/qzl/webserver/fuzz/seeds
fuzz usb_wire build-fuzz/tests/platform/usbdev/fuzz/fuzz_platform_usb_wire "${DUO_FUZZ_LAN_SECONDS:-30}" \
  tests/platform/usbdev/fuzz/seeds
fuzz_failed=0
for entry in "${fuzz_pids[@]}"; do
  name=${entry%%:*}
  crashes=$(cat "$work/$name.crashes")
  if ! wait "${entry#*:}"; then
    grep -v -E '^#[0-9]+' "$work/$name.log" || true  # all but the progress lines
    echo "fuzz $name: FAILED; the input is in $crashes"
    fuzz_failed=1
    continue
  fi
  grep -E '^stat::|Done [0-9]+ runs' "$work/$name.log" || true
  rmdir "$crashes" 2>/dev/null || true
  echo "fuzz $name: no crash, hang, leak or sanitizer report"
done
exit "$fuzz_failed"
