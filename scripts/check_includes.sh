#!/usr/bin/env bash
# The port rule: firmware code (bsp/, qzl/, src/, framework/) includes of the host layer
# only its port headers, listed below; the host layer (platform/) includes
# no firmware header.  The program's entry, which sets the host up from the
# command line, is the one exception.  Prints every include that breaks the
# rule and fails when there is one.
#
#   scripts/check_includes.sh [tree]    (default: this clone)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# The port: kernel calls, register bus, the board's devices, network, files, time.
port_headers=(
  platform/kernel.h            # tasks, semaphores, queues, events, watchdogs, ticks
  platform/kernel_mempart.h    # memory partitions
  platform/exc_lib.h           # processor exceptions of tasks: hooks, registers, call stacks
  platform/bus.h               # the register bus
  platform/board_host.h        # the host processor board: I2C, EEPROM, LM75, GPIO, time base, PCI
  platform/board_host_map.h    # the board's device addresses
  platform/mbregs_table.h      # the motherboard's register map (generated)
  platform/ext_irq.h           # connecting routines to the external interrupt lines
  platform/pci.h               # PCI configuration space, PCI interrupts
  platform/dma.h               # the processor's DMA controller and host memory seen by it
  platform/shell.h             # the target shell's function table
  platform/lcd.h               # the LCD controller
  platform/display_hal.h       # the LCD controller's HAL: frame buffer, lookup table, block transfers
  platform/iolib.h             # the I/O system: devices, file descriptors, standard streams
  platform/tty.h               # the serial channels: read, write, ioctl
  platform/io_system.h         # the I/O system's device registry: drivers, named devices, their files
  platform/host_file.h         # files of the flash replaced as a whole
  platform/tffs_fs.h           # the flash file system: DOS volume, socket and MTD registration
  platform/sys_lib.h           # boot flags, NV RAM window, flash files, the instrument's ports
  platform/net/net_stack.h     # the network stack
  platform/net/ftp_server.h    # the platform's FTP server
  platform/usb/usbd.h          # the USB host stack, its OS layer and the host controller
  platform/usb/usb_tool.h      # the USB exerciser's command table
)
program_entry=src/init/duofw_main.cpp

is_port_header() {
  local h
  for h in "${port_headers[@]}"; do [[ $1 == "$h" ]] && return 0; done
  return 1
}

bad=0
while IFS=: read -r file line text; do
  [[ $file == "$program_entry" ]] && continue
  header=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$text")
  if ! is_port_header "$header"; then
    echo "$file:$line: firmware includes the host-only header $header"
    bad=1
  fi
done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.c' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/' \
           bsp qzl src framework 2>/dev/null || true)

while IFS=: read -r file line text; do
  echo "$file:$line: the host layer includes a firmware header: $text"
  bad=1
done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.c' \
           '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(bsp|qzl|src|framework)/' platform 2>/dev/null || true)

if ((bad)); then
  echo "include check: FAILED (port headers: ${port_headers[*]})"
  exit 1
fi
echo "include check: firmware includes only the port headers of platform/"
