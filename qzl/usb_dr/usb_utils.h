// Small helpers of the USB driver: UTF-16LE strings, a three-way minimum,
// allocation through an optional memory manager.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qzl/core/memmgr.h"

// Each byte of `s` followed by 0 into `out` (at most `room` bytes); the
// length written, in bytes, into *length.  No terminator.
void s2unicode(uint8_t* out, size_t room, const char* s, uint32_t* length);
// Every second byte of the first `length` bytes of `in`, then a NUL.
void unicode2s(char* out, const uint8_t* in, uint32_t length);
uint32_t min3(uint32_t a, uint32_t b, uint32_t c);
void* memoryAllocate(MemoryHandle memMgr, size_t size);
void memoryFree(MemoryHandle memMgr, void* block);
