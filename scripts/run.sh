#!/usr/bin/env bash
# Builds the firmware and starts the instrument.  Arguments go to duofw
# (see `build/duofw --help`).
set -euo pipefail
cd "$(dirname "$0")/.."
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
