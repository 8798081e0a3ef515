#!/usr/bin/env bash
# The include check on small trees: it passes on port headers and the
# program's entry, and fails on a host-only header included by firmware code
# and on a firmware header included by the host layer.
#   check_includes_test.sh <scripts/check_includes.sh>
set -uo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

expect() {  # expect pass|fail <what>
  local want=$1 what=$2 out rc
  out=$("$check" "$tree" 2>&1); rc=$?
  if [[ $want == pass && $rc -ne 0 ]] || [[ $want == fail && $rc -eq 0 ]]; then
    echo "FAIL: $what: expected $want, exit $rc"; echo "$out"; failures=$((failures + 1))
  elif [[ $want == fail ]] && ! grep -q "$3" <<<"$out"; then
    echo "FAIL: $what: the report does not name $3"; echo "$out"; failures=$((failures + 1))
  fi
}

mkdir -p "$tree"/platform/net "$tree"/src/init "$tree"/src/utils "$tree"/qzl/core "$tree"/bsp
touch "$tree"/platform/kernel.h "$tree"/platform/host_config.h "$tree"/platform/net/net_stack.h
printf '#include "platform/kernel.h"\n#include "platform/net/net_stack.h"\n' >"$tree"/src/utils/timebase.cpp
printf '#include "platform/host_config.h"\n' >"$tree"/src/init/duofw_main.cpp
printf '#include "platform/host_config.h"\n#include "platform/kernel.h"\n' >"$tree"/platform/sys_lib.cpp
expect pass "port headers, and the program's entry setting the host up"

printf '#include "platform/kernel.h"\n#  include "platform/host_config.h"\n' >"$tree"/qzl/core/nvram.cpp
expect fail "a firmware file including a host-only header" "qzl/core/nvram.cpp:2"
rm "$tree"/qzl/core/nvram.cpp

printf '#pragma once\n#include "platform/net/net_memory.h"\n' >"$tree"/bsp/lan.h
expect fail "a firmware header including a host-only header" "bsp/lan.h:2"
rm "$tree"/bsp/lan.h

printf '#include "src/utils/logging.h"\n' >"$tree"/platform/board.cpp
expect fail "the host layer including a firmware header" "platform/board.cpp:1"
rm "$tree"/platform/board.cpp
expect pass "the tree mended"

exit $((failures > 0))
