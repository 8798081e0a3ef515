#!/usr/bin/env bash
# Builds the firmware and starts the instrument.  Arguments go to duofw
# (see `build/duofw --help`).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# ccache shares objects between clones in other folders: paths below the
# clone are rewritten relative to it, and the build folder is not hashed.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/duo-ccache}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target duofw
. scripts/portmapper.sh
start_portmapper
if [ -z "$portmapper_pid" ]; then
  exec build/duofw "$@"
fi
build/duofw "$@"
