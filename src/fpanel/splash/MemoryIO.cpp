// MemoryIO: growable output buffer.
#include "src/fpanel/splash/MemoryIO.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "src/utils/logging.h"

namespace {
constexpr size_t RESIZE_STEP = 1024;
// The buffer's size and write index are 32-bit.
constexpr size_t MAX_SIZE = std::numeric_limits<uint32_t>::max() - RESIZE_STEP + 1;
}  // namespace

MemoryIO::~MemoryIO() { std::free(m_pBuffer); }

bool MemoryIO::Open() {
    if (m_pBuffer != nullptr) {
        vantor1_printf(logLevelFault, "MemoryIO::Open, already open.\n");
        return false;
    }
    m_pBuffer = static_cast<uint8_t*>(std::malloc(m_initialSize));
    if (m_pBuffer == nullptr) {
        vantor1_printf(logLevelFault, "MemoryIO::Open, cannot malloc.\n");
        return false;
    }
    m_currentBufferSize = static_cast<uint32_t>(m_initialSize);
    return true;
}

bool MemoryIO::Close() {
    if (m_pBuffer == nullptr) {
        vantor1_printf(logLevelFault, "MemoryIO::Close, never open successfully.\n");
        return false;
    }
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
    m_currentBufferSize = 0;
    // The bytes are gone: a stream opened again starts empty instead of
    // counting freed (and then uninitialised) bytes as written.
    m_writeIndex = 0;
    return true;
}

bool MemoryIO::Write(const void* source, size_t size, size_t n) {
    if (m_pBuffer == nullptr) {
        vantor1_printf(logLevelFault, "MemoryIO::Write, never open successfully.\n");
        return false;
    }
    size_t count = 0;
    if (__builtin_mul_overflow(size, n, &count)) count = std::numeric_limits<size_t>::max();
    if (count == 0) return true;
    size_t end = count > std::numeric_limits<size_t>::max() - m_writeIndex ? count : m_writeIndex + count;
    if (end >= m_currentBufferSize && !Resize(end)) return false;
    std::memcpy(m_pBuffer + m_writeIndex, source, count);
    m_writeIndex += static_cast<uint32_t>(count);
    return true;
}

bool MemoryIO::Resize(size_t size) {
    // Never 0 bytes: realloc would free the buffer.
    size_t rounded = size == 0 ? RESIZE_STEP : (size + RESIZE_STEP - 1) / RESIZE_STEP * RESIZE_STEP;
    void* grown = size <= MAX_SIZE ? std::realloc(m_pBuffer, rounded) : nullptr;
    if (grown == nullptr) {
        vantor1_printf(logLevelFault, "MemoryIO::Resize, cannot realloc.\n");
        return false;
    }
    m_pBuffer = static_cast<uint8_t*>(grown);
    m_currentBufferSize = static_cast<uint32_t>(rounded);
    if (m_writeIndex > m_currentBufferSize) m_writeIndex = m_currentBufferSize;
    return true;
}
