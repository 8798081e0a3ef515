// Stores of saved states, cal-factor tables and frequency-dependent offset
// tables, as far as start-up and the USB-sensor channels use them, until
// persistence arrives.
#pragma once

class ChannelCD;

class SaveRecall {
public:
    SaveRecall();
};
class CfTable {
public:
    CfTable();
};
class FdoTable {
public:
    FdoTable();
    // Mirrors the offset tables into the USB sensor of the channel.
    void updateUSBFdoTableContent(ChannelCD* channel);
    // The name of table `selection` as the channel's USB sensor knows it
    // (a zero-terminated text of at most `size` bytes with the terminator).
    void getUsbChCDName(int selection, char* name, int size, ChannelCD* channel);
};

// The one offset-table object, made by start-up.
extern FdoTable* fdoTable;
