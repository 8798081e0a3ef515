// What a control object holds to reach a register: PassThruAddressHandle
// passes whole values of its register width T to its Address,
// MaskedAddressHandle reads and writes one bit field of the register by
// read-modify-write.  Every handle takes values of each of the four widths
// (narrowed to or zero-extended from T).  A handle does not own its Address;
// several handles may share one (fields of one register).
#pragma once

#include <cstdint>

#include "src/hardware/framework/address.h"

class AddressHandle {
public:
    virtual ~AddressHandle() = default;
    virtual void Read(uint8_t& value) = 0;
    virtual void Read(uint16_t& value) = 0;
    virtual void Read(uint32_t& value) = 0;
    virtual void Read(uint64_t& value) = 0;
    virtual void Write(uint8_t value) = 0;
    virtual void Write(uint16_t value) = 0;
    virtual void Write(uint32_t value) = 0;
    virtual void Write(uint64_t value) = 0;
    virtual void Write(const uint8_t* values, uint16_t numVals) = 0;
    virtual void Write(const uint16_t* values, uint16_t numVals) = 0;
    virtual void Write(const uint32_t* values, uint16_t numVals) = 0;
    virtual void Write(const uint64_t* values, uint16_t numVals) = 0;
};

// The twelve overrides of a handle, each forwarding to the handle's own
// templates readAs and writeAs.
#define DUO_ADDRESS_HANDLE_OVERRIDES                                                              \
    void Read(uint8_t& value) override { readAs(value); }                                         \
    void Read(uint16_t& value) override { readAs(value); }                                        \
    void Read(uint32_t& value) override { readAs(value); }                                        \
    void Read(uint64_t& value) override { readAs(value); }                                        \
    void Write(uint8_t value) override { writeAs(value); }                                        \
    void Write(uint16_t value) override { writeAs(value); }                                       \
    void Write(uint32_t value) override { writeAs(value); }                                       \
    void Write(uint64_t value) override { writeAs(value); }                                       \
    void Write(const uint8_t* values, uint16_t numVals) override { writeAs(values, numVals); }    \
    void Write(const uint16_t* values, uint16_t numVals) override { writeAs(values, numVals); }   \
    void Write(const uint32_t* values, uint16_t numVals) override { writeAs(values, numVals); }   \
    void Write(const uint64_t* values, uint16_t numVals) override { writeAs(values, numVals); }

template <class T>
class PassThruAddressHandle : public AddressHandle {
public:
    explicit PassThruAddressHandle(Address* address) : address(address) {}
    DUO_ADDRESS_HANDLE_OVERRIDES

private:
    template <class X>
    void readAs(X& value) {
        if constexpr (sizeof(X) == sizeof(T)) {
            address->Read(value);
        } else {
            T whole = 0;
            address->Read(whole);
            value = static_cast<X>(whole);
        }
    }
    template <class X>
    void writeAs(X value) {
        address->Write(static_cast<T>(value));
    }
    // Values of the register's width go as one block; others one by one.
    template <class X>
    void writeAs(const X* values, uint16_t numVals) {
        if constexpr (sizeof(X) == sizeof(T)) {
            address->Write(values, numVals);
        } else {
            for (uint16_t i = 0; i < numVals; ++i) address->Write(static_cast<T>(values[i]));
        }
    }

    Address* address;
};

template <class T>
class MaskedAddressHandle : public AddressHandle {
public:
    // The field of `width` bits from bit `start` up.  A width at or above the
    // register's bit count covers all of it.
    MaskedAddressHandle(Address* address, uint16_t start, uint16_t width)
        : address(address), shift(start), setMask(fieldMask(width)),
          clrMask(static_cast<T>(~shifted(setMask, start))) {}
    DUO_ADDRESS_HANDLE_OVERRIDES

    T SetMask() const { return setMask; }
    T ClrMask() const { return clrMask; }

private:
    static T fieldMask(uint16_t width) {
        T mask = 0;
        for (uint16_t i = 0; i < width; ++i) mask = static_cast<T>((mask << 1) | 1u);
        return mask;
    }
    // Shifts within T: bits beyond the register are lost, and a shift by the
    // register's bit count or more leaves nothing.
    static T shifted(T value, uint16_t by) {
        return by >= 8 * sizeof(T) ? T(0) : static_cast<T>(static_cast<uint64_t>(value) << by);
    }
    T field(T whole) const {
        return shift >= 8 * sizeof(T) ? T(0) : static_cast<T>((whole >> shift) & setMask);
    }
    template <class X>
    T merged(T whole, X value) const {
        return static_cast<T>((whole & clrMask) | shifted(static_cast<T>(static_cast<T>(value) & setMask), shift));
    }

    template <class X>
    void readAs(X& value) {
        T whole = 0;
        address->Read(whole);
        value = static_cast<X>(field(whole));
    }
    // The other bits come from the register: the hardware, or the shadow of a
    // write-only register.
    template <class X>
    void writeAs(X value) {
        T whole = 0;
        address->Read(whole);
        address->Write(merged(whole, value));
    }
    // One read before the loop (also for no values), then one full-register
    // write per value.
    template <class X>
    void writeAs(const X* values, uint16_t numVals) {
        T whole = 0;
        address->Read(whole);
        for (uint16_t i = 0; i < numVals; ++i) {
            whole = merged(whole, values[i]);
            address->Write(whole);
        }
    }

    Address* address;
    uint16_t shift;
    T setMask;
    T clrMask;
};

#undef DUO_ADDRESS_HANDLE_OVERRIDES

extern template class PassThruAddressHandle<uint8_t>;
extern template class PassThruAddressHandle<uint16_t>;
extern template class PassThruAddressHandle<uint32_t>;
extern template class PassThruAddressHandle<uint64_t>;
extern template class MaskedAddressHandle<uint8_t>;
extern template class MaskedAddressHandle<uint16_t>;
extern template class MaskedAddressHandle<uint32_t>;
extern template class MaskedAddressHandle<uint64_t>;
