// The USBTMC and USB488 class requests and the status codes of their
// answers, as the class answers them on endpoint 0 (tmc488_control.cpp).
#pragma once

#include <cstdint>

enum Tmc488ClassRequest : uint8_t {
    INITIATE_ABORT_BULK_OUT = 1,
    CHECK_ABORT_BULK_OUT_STATUS = 2,
    INITIATE_ABORT_BULK_IN = 3,
    CHECK_ABORT_BULK_IN_STATUS = 4,
    INITIATE_CLEAR = 5,
    CHECK_CLEAR_STATUS = 6,
    GET_CAPABILITIES = 7,
    INDICATOR_PULSE = 64,
    READ_STATUS_BYTE = 128,
    REN_CONTROL = 160,
    GO_TO_LOCAL = 161,
    LOCAL_LOCKOUT = 162,
};
// USBTMC_STATUS values.
enum : uint8_t {
    STATUS_SUCCESS = 0x01,
    STATUS_PENDING = 0x02,
    STATUS_INTERRUPT_IN_BUSY = 0x20,
    STATUS_FAILED = 0x80,
    STATUS_TRANSFER_NOT_IN_PROGRESS = 0x81,
    STATUS_SPLIT_NOT_IN_PROGRESS = 0x82,
    STATUS_SPLIT_IN_PROGRESS = 0x83,
};
