#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when missing
# (libclang-rt-dev: clang's ThreadSanitizer and libFuzzer run-time libraries,
# only recommended by clang; lld: the linker, several times faster than
# the default one on programs of this size; flex and bison: the 652/653
# scanner and parser are made at build time; chromium: the web pages' tests
# drive it headless).
set -euo pipefail
pkgs=(cmake ninja-build g++ clang libclang-rt-dev lld ccache flex bison libgtest-dev libgmock-dev libbenchmark-dev libpng-dev zlib1g-dev
      pkg-config python3 rpcbind libtirpc-dev rpcsvc-proto python3-pyvisa python3-pyvisa-py python3-usb python3-pil chromium pngcheck netcat-openbsd dnsmasq-base iproute2 curl libxml2-utils tmux)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
