#include "src/hardware/framework/address.h"

void MemMapAddress::VRead(uint64_t& value) {
    uint64_t high = busRead32(address);
    value = (high << 32) | busRead32(address + 4);
}

void MemMapAddress::VWrite(uint64_t value) {
    busWrite32(address, static_cast<uint32_t>(value >> 32));
    busWrite32(address + 4, static_cast<uint32_t>(value));
}

void MemMapAddress::VWrite(const uint8_t* values, uint16_t numVals) {
    for (uint16_t i = 0; i < numVals; ++i) VWrite(values[i]);
}

void MemMapAddress::VWrite(const uint16_t* values, uint16_t numVals) {
    for (uint16_t i = 0; i < numVals; ++i) VWrite(values[i]);
}

void MemMapAddress::VWrite(const uint32_t* values, uint16_t numVals) {
    for (uint16_t i = 0; i < numVals; ++i) VWrite(values[i]);
}

void MemMapAddress::VWrite(const uint64_t* values, uint16_t numVals) {
    for (uint16_t i = 0; i < numVals; ++i) VWrite(values[i]);
}
