// String stream driver: input from a memory string, output to a memory buffer.
#include "qzl/core/strdrv.h"

#include <cstring>

static Strdrv_Handle* asStrdrv(STREAM* s) {
    return reinterpret_cast<Strdrv_Handle*>(s);
}

Qzl_Int32 strlen16(const Qzl_UInt16* text) {
    Qzl_Int32 n = 0;
    if (text != nullptr)
        while (text[n] != 0) ++n;
    return n;
}

static Qzl_Int32 charBytes(const Strdrv_Handle* h) {
    return h->flag16bit ? 2 : 1;
}

// 16-bit units are kept most significant byte first.
static Qzl_Int16 readUnit(const char* p) {
    auto* b = reinterpret_cast<const Qzl_UInt8*>(p);
    return static_cast<Qzl_Int16>((b[0] << 8) | b[1]);
}

static void writeUnit(char* p, Qzl_UInt16 unit) {
    auto* b = reinterpret_cast<Qzl_UInt8*>(p);
    b[0] = static_cast<Qzl_UInt8>(unit >> 8);
    b[1] = static_cast<Qzl_UInt8>(unit);
}

static void terminate(Strdrv_Handle* h) {
    if (h->outPtr == nullptr) return;
    if (h->flag16bit) writeUnit(h->outPtr, 0);
    else *h->outPtr = '\0';
}

// ---- buffer setting ---------------------------------------------------------------
static Qzl_Int32 strdrv_queryOutLength(Strdrv_Handle* h) {
    return h->outLength;
}

static void setOutput(Strdrv_Handle* h, char* buffer, Qzl_Int32 size, Qzl_Int32 mode) {
    h->flag16bit = mode;
    h->outPtr = buffer;
    h->maxOutBuf = size > 0 ? size - 1 : 0;
    h->outLength = 0;
    if (size > 0) terminate(h);
}

static void strdrv_setOutPtr(Strdrv_Handle* h, char* buffer, Qzl_Int32 size) {
    setOutput(h, buffer, size, 0);
}

static void strdrv_setOutPtr16(Strdrv_Handle* h, Qzl_UInt16* buffer, Qzl_Int32 units) {
    setOutput(h, reinterpret_cast<char*>(buffer), units, 1);
}

static void strdrv_setInPtrCount(Strdrv_Handle* h, const char* text, Qzl_Int32 count) {
    h->flag16bit = 0;
    h->inPtr = const_cast<char*>(text);
    h->inLength = text != nullptr && count > 0 ? count : 0;
}

static void strdrv_setInPtr(Strdrv_Handle* h, const char* text) {
    strdrv_setInPtrCount(h, text, text != nullptr ? static_cast<Qzl_Int32>(std::strlen(text)) : 0);
}

static void strdrv_setInPtrCount16(Strdrv_Handle* h, const Qzl_UInt16* text, Qzl_Int32 count) {
    h->flag16bit = 1;
    h->inPtr = reinterpret_cast<char*>(const_cast<Qzl_UInt16*>(text));
    h->inLength = text != nullptr && count > 0 ? count : 0;
}

static void strdrv_setInPtr16(Strdrv_Handle* h, const Qzl_UInt16* text) {
    strdrv_setInPtrCount16(h, text, strlen16(text));
}

// ---- stream operations ------------------------------------------------------------
static STREAM* strdrv_openSlot(STREAM* s) {
    return reinterpret_cast<STREAM*>(strdrv_open(reinterpret_cast<MemoryHandle>(s)));
}

static void strdrv_close(STREAM* s) {
    Strdrv_Handle* h = asStrdrv(s);
    if (h != nullptr) h->memMgrHandle->free(h->memMgrHandle, h);
}

static LEX_CHAR strdrv_getChar(STREAM* s) {
    Strdrv_Handle* h = asStrdrv(s);
    if (h->inLength <= 0 || h->inPtr == nullptr) return LEX_EOF;
    LEX_CHAR c = h->flag16bit ? readUnit(h->inPtr) : static_cast<LEX_CHAR>(static_cast<Qzl_UInt8>(*h->inPtr));
    h->inPtr += charBytes(h);
    --h->inLength;
    return c;
}

static void strdrv_ungetChar(STREAM* s) {
    Strdrv_Handle* h = asStrdrv(s);
    if (h->inPtr == nullptr) return;
    h->inPtr -= charBytes(h);
    ++h->inLength;
}

static Qzl_Int32 strdrv_getBlock(STREAM* s, Qzl_UInt8* buffer, Qzl_Int32 count) {
    Strdrv_Handle* h = asStrdrv(s);
    Qzl_Int32 n = count < h->inLength ? count : h->inLength;
    if (n <= 0 || h->inPtr == nullptr) return 0;
    for (Qzl_Int32 i = 0; i < n; ++i) {
        buffer[i] = h->flag16bit ? static_cast<Qzl_UInt8>(readUnit(h->inPtr)) : static_cast<Qzl_UInt8>(*h->inPtr);
        h->inPtr += charBytes(h);
    }
    h->inLength -= n;
    return n;
}

static void storeChar(Strdrv_Handle* h, Qzl_UInt16 c) {
    if (h->flag16bit) writeUnit(h->outPtr, c);
    else *h->outPtr = static_cast<char>(c);
    h->outPtr += charBytes(h);
    ++h->outLength;
}

static void strdrv_putChar(STREAM* s, Qzl_UInt16 c) {
    Strdrv_Handle* h = asStrdrv(s);
    if (h->outPtr == nullptr || h->outLength >= h->maxOutBuf) return;
    storeChar(h, c);
    terminate(h);
}

static void strdrv_putBlock(STREAM* s, const Qzl_UInt8* bytes, Qzl_Int32 count) {
    Strdrv_Handle* h = asStrdrv(s);
    if (h->outPtr == nullptr || bytes == nullptr) return;
    Qzl_Int32 room = h->maxOutBuf - h->outLength;
    if (room <= 0) return;
    Qzl_Int32 n = count < room ? count : room;
    for (Qzl_Int32 i = 0; i < n; ++i)
        storeChar(h, h->flag16bit ? static_cast<Qzl_UInt16>(static_cast<Qzl_Int8>(bytes[i])) : bytes[i]);
    terminate(h);
}

static void strdrv_putCall(STREAM*, void (*function)(void*), void* pointer) {
    if (function != nullptr) function(pointer);
}

static void strdrv_nothing(STREAM*) {}
static void strdrv_nothingByte(STREAM*, Qzl_UInt8) {}
static Drvr_IoWord strdrv_noRequest(STREAM*, Drvr_IoWord*) {
    return 0;
}
static Qzl_UInt8 strdrv_noByte(STREAM*) {
    return 0;
}

const Strdrv_HandleVectors Strdrv_Vectors = {
    .open = strdrv_openSlot,
    .close = strdrv_close,
    .getChar = strdrv_getChar,
    .ungetChar = strdrv_ungetChar,
    .getBlock = strdrv_getBlock,
    .putChar = strdrv_putChar,
    .putBlock = strdrv_putBlock,
    .putBlockUnbuff = strdrv_putBlock,
    .putCall = strdrv_putCall,
    .putWait = strdrv_nothing,
    .control = strdrv_noRequest,
    .status = strdrv_noRequest,
    .spollSet = strdrv_nothingByte,
    .spollClear = strdrv_nothingByte,
    .spollRead = strdrv_noByte,
    .spollEnSet = strdrv_nothingByte,
    .spollEnRead = strdrv_noByte,
};

static const Strdrv_Handle rom_Strdrv_Handle = {
    .getChar = strdrv_getChar,
    .vectors = &Strdrv_Vectors,
    .scpiDebug = nullptr,
    .inPtr = nullptr,
    .inLength = 0,
    .outPtr = nullptr,
    .maxOutBuf = 0,
    .outLength = 0,
    .memMgrHandle = nullptr,
    .flag16bit = 0,
    .queryOutLength = strdrv_queryOutLength,
    .setOutPtr = strdrv_setOutPtr,
    .setInPtr = strdrv_setInPtr,
    .setInPtrCount = strdrv_setInPtrCount,
    .setOutPtr16 = strdrv_setOutPtr16,
    .setInPtr16 = strdrv_setInPtr16,
    .setInPtrCount16 = strdrv_setInPtrCount16,
};

Strdrv_Handle* strdrv_open(MemoryHandle mgr) {
    if (mgr == nullptr) return nullptr;
    auto* h = static_cast<Strdrv_Handle*>(mgr->malloc(mgr, sizeof(Strdrv_Handle)));
    if (h == nullptr) return nullptr;
    *h = rom_Strdrv_Handle;
    h->memMgrHandle = mgr;
    return h;
}
