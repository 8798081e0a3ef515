// The image numbers of the diagnostic update commands, as the updating
// program sends them, and the board that takes each.
#pragma once

enum DiagUpdateImage {
    HOST_PRIMARY_APP = 0,   // host processor board
    HOST_RECOVERY_APP = 1,
    HOST_BOOTROM = 2,
    DAP1_DSP_APP = 3,       // first acquisition board
    DAP1_BOOTROM = 4,
    DAP1_FPGA_APP = 5,
    DAP1_FPGA_REC = 6,
    DAP2_DSP_APP = 7,       // second acquisition board
    DAP2_BOOTROM = 8,
    DAP2_FPGA_APP = 9,
    DAP2_FPGA_REC = 10,
    FPA_APP = 11,           // front-panel interface
    MBA_APP = 12,           // motherboard
};
