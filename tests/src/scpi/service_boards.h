// The boards the service commands reach, for connection tests: the
// motherboard, the host board's two flash chips with the flash file system on
// one, and the host FPGA, so that the host processor board comes up.
#pragma once

#include "bsp/tffs_socket.h"
#include "platform/flash_amd.h"
#include "platform/fpga_host.h"
#include "platform/motherboard.h"
#include "platform/tffs_fs.h"
#include "src/hardware/hostProcessorAssembly/tffs.h"
#include "tests/support/keep_hardware.h"

// Before the hardware model is built.
inline void serviceBoardsInstall() {
    motherboardInstall();
    hostFlashInstall();
    hostFpgaInstall();
    flReset();
    sysTffsInit();
}

// Before the kernel ends.
inline void serviceBoardsRemove() {
    keepHardware();
    delete TFFS::Create("/tffs");   // the file system object holds this kernel's semaphore
    flReset();
    hostFpgaRemove();
    hostFlashRemove();
    motherboardRemove();
}
