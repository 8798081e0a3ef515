// MemoryIO: a growable byte buffer written as an output stream (the PNG
// encoder's output).  One task owns an object: it opens it, fills it, takes
// the bytes with GetBuffer and GetFileSize and closes it.
#pragma once

#include <cstddef>
#include <cstdint>

class MemoryIO {
public:
    MemoryIO() = default;
    ~MemoryIO();
    MemoryIO(const MemoryIO&) = delete;
    MemoryIO& operator=(const MemoryIO&) = delete;

    // Allocates the first 4096 bytes; false when already open or out of memory.
    bool Open();
    // Frees the buffer and forgets what was written; false when not open.
    bool Close();
    // Appends size x n bytes, growing the buffer first when they would reach
    // its end; false when not open or the buffer cannot grow.
    bool Write(const void* source, size_t size, size_t n);
    // Grows (or shrinks) the buffer to the smallest multiple of 1024 bytes that
    // holds `size`, keeping its content; false when that fails.
    bool Resize(size_t size);

    uint8_t* GetBuffer() const { return m_pBuffer; }       // null while closed
    uint32_t GetFileSize() const { return m_writeIndex; }  // bytes written
    uint32_t GetBufferSize() const { return m_currentBufferSize; }   // bytes allocated

private:
    uint8_t* m_pBuffer = nullptr;
    uint32_t m_currentBufferSize = 0;
    uint32_t m_writeIndex = 0;
    size_t m_initialSize = 4096;
};
