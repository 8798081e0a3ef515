#!/usr/bin/env bash
# Builds the firmware and starts the instrument.  Arguments go to duofw
# (see `build/duofw --help`).
set -euo pipefail
cd "$(dirname "$0")/.."
# The help is duofw's list of options, printed at once: nothing is built for it.
for arg in "$@"; do
  if [ "$arg" = --help ] || [ "$arg" = -h ]; then
    echo "usage: scripts/run.sh [options]   (builds duofw and starts it with them)"
    cat src/init/duofw_options.txt
    exit 0
  fi
done
scripts/deps.sh
. scripts/ccache.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target duofw
. scripts/portmapper.sh
start_portmapper
if [ -z "$portmapper_pid" ]; then
  exec build/duofw "$@"
fi
build/duofw "$@"
