#!/usr/bin/env bash
# Builds the firmware and starts the instrument.  Arguments go to duofw
# (see `build/duofw --help`).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/duo-ccache}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target duofw
exec build/duofw "$@"
