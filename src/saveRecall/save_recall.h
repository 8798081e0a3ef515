// Stores of saved states, cal-factor tables and frequency-dependent offset
// tables, as far as start-up and the USB-sensor channels use them, until
// persistence arrives.
#pragma once

#include <cstdint>

class ChannelCD;

class SaveRecall {
public:
    SaveRecall();
};
class CfTable {
public:
    CfTable();
    // The cal factor of user table `table` at `kHz`, in tenths of a percent
    // (1000 = 100 %; 1000 for an empty table); false for a table number out
    // of range.
    bool getCf(int table, uint32_t kHz, double* cf);
};
class FdoTable {
public:
    FdoTable();
    // Mirrors the offset tables into the USB sensor of the channel.
    void updateUSBFdoTableContent(ChannelCD* channel);
    // The name of table `selection` as the channel's USB sensor knows it
    // (a zero-terminated text of at most `size` bytes with the terminator).
    void getUsbChCDName(int selection, char* name, int size, ChannelCD* channel);
    // The offset of table `table` at `kHz` as a linear factor (1.0 for an
    // empty table); false for a table number out of range.
    bool getOffset(int table, uint32_t kHz, double* offset);
};

// The one offset-table object, made by start-up.
extern FdoTable* fdoTable;
// The one cal-factor table object, made by start-up.
extern CfTable* cfTable;
