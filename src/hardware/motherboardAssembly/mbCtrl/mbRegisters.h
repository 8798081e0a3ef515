// Register objects of the motherboard window (MB_WINDOW): a 16-bit register
// at a window offset (mbreg:: names them), and its whole-register and field
// handles.  Registers and handles made here live for the whole run.
#pragma once

#include <cstdint>

#include "platform/mbregs_table.h"
#include "src/hardware/framework/address.h"
#include "src/hardware/framework/address_handle.h"

inline MemMapAddress* mbRegister(uint32_t offset, Address::Access access, uint64_t initVal = 0) {
    return new MemMapAddress(MB_WINDOW + offset, access, initVal);
}
inline AddressHandle* mbWhole(Address* reg) { return new PassThruAddressHandle<uint16_t>(reg); }
inline AddressHandle* mbField(Address* reg, uint16_t start, uint16_t width = 1) {
    return new MaskedAddressHandle<uint16_t>(reg, start, width);
}
inline uint16_t mbRead(AddressHandle* h) {
    uint16_t v = 0;
    h->Read(v);
    return v;
}
inline void mbWrite(AddressHandle* h, uint16_t v) { h->Write(v); }
