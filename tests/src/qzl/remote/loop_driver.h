// A driver of the tests' own behind a connection: its input stays silent until
// it is told to end (control request 10), its output is kept, and it answers
// the GPIB address and the serial-poll operations like a bus driver.
#pragma once

#include <string>

#include "platform/kernel.h"
#include "qzl/drivers/stream.h"
#include "src/qzl/remote_drivers.h"

struct LoopDriver {
    Drvr_Handle drvr;
    SEM_ID endSem;
    bool closed = false;
    bool ended = false;
    Drvr_IoWord address = 13;
    std::string out;
    Qzl_UInt8 stb = 0, sre = 0;
    static inline LoopDriver* last = nullptr;
    static inline Drvr_IoWord speedStatus = 0;   // what status request 33 answers

    static LoopDriver* of(STREAM* s) { return reinterpret_cast<LoopDriver*>(s); }
    static LEX_CHAR getChar(STREAM* s) {
        if (!of(s)->ended) semTake(of(s)->endSem, WAIT_FOREVER);
        of(s)->ended = true;
        return LEX_EOF;
    }
    static void ungetChar(STREAM*) {}
    static Qzl_Int32 getBlock(STREAM*, Qzl_UInt8*, Qzl_Int32) { return 0; }
    static void putChar(STREAM* s, Qzl_UInt16 w) { of(s)->out += char(w & 0xFF); }
    static void putBlock(STREAM* s, const Qzl_UInt8* b, Qzl_Int32 n) {
        of(s)->out.append(reinterpret_cast<const char*>(b), size_t(n));
    }
    static void close(STREAM* s) { of(s)->closed = true; }
    static Drvr_IoWord control(STREAM* s, Drvr_IoWord* io) {
        if (io[0] == Ioc_EOF_TERMINATE) semGive(of(s)->endSem);
        if (io[0] == Ioc_SET_ADDRESS) of(s)->address = io[1];
        return 0;
    }
    static Drvr_IoWord status(STREAM* s, Drvr_IoWord* io) {
        if (io[0] == Ios_GET_ADDRESS) io[1] = of(s)->address;
        return io[0] == 33 ? speedStatus : 0;
    }
    static void spollSet(STREAM* s, Qzl_UInt8 b) { of(s)->stb |= b; }
    static void spollClear(STREAM* s, Qzl_UInt8 b) { of(s)->stb &= Qzl_UInt8(~b); }
    static Qzl_UInt8 spollRead(STREAM* s) { return of(s)->stb; }
    static void spollEnSet(STREAM* s, Qzl_UInt8 b) { of(s)->sre = b; }
    static Qzl_UInt8 spollEnRead(STREAM* s) { return of(s)->sre; }
    static Qzl_Happening regHandle(Drvr_Handle*, const char*, void*) { return 0; }
    static void* getHandle(Drvr_Handle*, const char*) { return nullptr; }
    static Qzl_Happening regFunction(Drvr_Handle*, const char*, Drvr_Function, void*) { return 0; }
    static Drvr_Function getFunction(Drvr_Handle*, const char*, void** p) {
        if (p) *p = nullptr;
        return nullptr;
    }
    static constexpr STREAMVectors vectors = {
        nullptr, close,   getChar, ungetChar, getBlock, putChar,  putBlock,   putBlock,  nullptr,
        nullptr, control, status,  spollSet,  spollClear, spollRead, spollEnSet, spollEnRead,
    };
    LoopDriver() {
        drvr.stream = {getChar, &vectors};
        drvr.sdbgInfo = nullptr;
        drvr.registerHandle = regHandle;
        drvr.getHandle = getHandle;
        drvr.registerFunction = regFunction;
        drvr.getFunction = getFunction;
        endSem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    }

    // Open hooks of the USB and GPIB driver stand-ins.
    static Drvr_Handle* usbOpen(Qzl_Int32, Qzl_Int32, MemoryHandle, const Usb_ProductSpecific*, Qzl_Int32* error) {
        last = new LoopDriver();
        *error = 0;
        return &last->drvr;
    }
    static Drvr_Handle* gpibOpen(Qzl_UInt32, Qzl_Int32 busAddress, Qzl_Int32, Qzl_Int32, Qzl_Int32, MemoryHandle, int,
                                 int, int, int) {
        last = new LoopDriver();
        last->address = busAddress;
        return &last->drvr;
    }
    static void release() {
        delete last;
        last = nullptr;
    }
};
