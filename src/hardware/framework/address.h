// One hardware register: a shadow of the last value written and an access
// kind that says whether reads reach the hardware (RW, RO) or the shadow (WO)
// and whether writes are carried out at all (not for RO).  MemMapAddress is a
// register at a fixed address on the register bus.
#pragma once

#include <cstdint>

#include "platform/bus.h"

class Address {
public:
    enum Access { RW = 0, RO = 1, WO = 2 };

    Address(Access a, uint64_t initVal) : shadow(initVal), rw(a) {}
    virtual ~Address() = default;
    Address(const Address&) = delete;
    Address& operator=(const Address&) = delete;

    virtual void VRead(uint8_t& value) = 0;
    virtual void VRead(uint16_t& value) = 0;
    virtual void VRead(uint32_t& value) = 0;
    virtual void VRead(uint64_t& value) = 0;
    virtual void VWrite(uint8_t value) = 0;
    virtual void VWrite(uint16_t value) = 0;
    virtual void VWrite(uint32_t value) = 0;
    virtual void VWrite(uint64_t value) = 0;
    virtual void VWrite(const uint8_t* values, uint16_t numVals) = 0;
    virtual void VWrite(const uint16_t* values, uint16_t numVals) = 0;
    virtual void VWrite(const uint32_t* values, uint16_t numVals) = 0;
    virtual void VWrite(const uint64_t* values, uint16_t numVals) = 0;
    // Stores the value into the shadow's view of its width; the bits above
    // it keep their value.
    virtual void Update(uint8_t value) { store(value); }
    virtual void Update(uint16_t value) { store(value); }
    virtual void Update(uint32_t value) { store(value); }
    virtual void Update(uint64_t value) { shadow = value; }

    // A write-only register reads back its shadow; a read never changes it.
    template <class T>
    void Read(T& value) {
        if (rw == WO) value = static_cast<T>(shadow);
        else VRead(value);
    }
    // Writes to a read-only register are dropped.
    template <class T>
    void Write(T value) {
        if (rw == RO) return;
        VWrite(value);
        Update(value);
    }
    template <class T>
    void Write(const T* values, uint16_t numVals) {
        if (rw == RO || numVals == 0) return;
        VWrite(values, numVals);
        Update(values[numVals - 1]);
    }

    uint64_t Shadow() const { return shadow; }
    Access Kind() const { return rw; }

private:
    template <class T>
    void store(T value) {
        constexpr uint64_t view = static_cast<T>(~T(0));
        shadow = (shadow & ~view) | value;
    }

    uint64_t shadow;
    const Access rw;
};

// A register in the processor's address space, reached on the register bus in
// the processor's own (big-endian) order with no byte swapping.  A 64-bit
// value is two 32-bit accesses: the most-significant word at the address
// first, then the least-significant word 4 bytes higher.  A block write
// stores every value at the same address (a port such as a FIFO input).
class MemMapAddress : public Address {
public:
    MemMapAddress(uint32_t address, Access a, uint64_t initVal) : Address(a, initVal), address(address) {}

    void VRead(uint8_t& value) override { value = busRead8(address); }
    void VRead(uint16_t& value) override { value = busRead16(address); }
    void VRead(uint32_t& value) override { value = busRead32(address); }
    void VRead(uint64_t& value) override;
    void VWrite(uint8_t value) override { busWrite8(address, value); }
    void VWrite(uint16_t value) override { busWrite16(address, value); }
    void VWrite(uint32_t value) override { busWrite32(address, value); }
    void VWrite(uint64_t value) override;
    void VWrite(const uint8_t* values, uint16_t numVals) override;
    void VWrite(const uint16_t* values, uint16_t numVals) override;
    void VWrite(const uint32_t* values, uint16_t numVals) override;
    void VWrite(const uint64_t* values, uint16_t numVals) override;

    uint32_t BusAddress() const { return address; }

private:
    const uint32_t address;
};
