// Service access to the register bus by address: DIAGnostic:HW:PEEK and
// DIAGnostic:HW:POKE, one item (byte, half-word, word) at a time or as
// definite-length blocks.  Only the bus windows open to service clients
// (kServiceBusWindows, platform/board_host_map.h) are reached: an address, or
// any byte of a block's range, outside them gives -224 before any access, as
// does a half-word address that is odd or a word address that is no multiple
// of 4.  Each item is one bus cycle of its width.
//
// A block query's handler reads nothing: it checks the range and leaves the
// item count and the address mode in the answer's block record; the block
// formatter of the item width reads the bus while it writes the reply, in
// chunks of at most 512 items, waiting for the output to drain before each.
#pragma once

#include "qzl/core/qzl_types.h"
#include "qzl/drivers/stream.h"

// Address modes of a block query, pointed to by the answer's blockPtr.
inline constexpr Qzl_UInt8 DIAG_PEEK_ADDR_INCREMENT = 0;   // consecutive addresses
inline constexpr Qzl_UInt8 DIAG_PEEK_ADDR_REPEAT = 1;      // the same address every time
inline constexpr Qzl_UInt32 DIAG_PEEK_CHUNK_ITEMS = 512;

// True when `count` items of `width` bytes from `address` on may be accessed:
// aligned to the width and wholly inside one service window (count 0: the
// address itself).
bool diag_busRangeOpen(Qzl_UInt32 address, Qzl_UInt32 count, int width);

// Writes a definite-length block of `count` items of `width` bytes (1, 2 or
// 4, most significant byte first) read from the bus at `address` on, or all
// at `address` when `repeat`: the header, then chunks of at most
// DIAG_PEEK_CHUNK_ITEMS items, each read after the output has drained.  The
// caller has checked the range.
Qzl_Happening diag_formBusBlock(STREAM* out, Qzl_UInt32 address, Qzl_UInt32 count, int width, bool repeat);
