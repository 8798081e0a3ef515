// Shared pieces of the status tests: a kernel with a virtual clock, a heap
// manager, and a connection stream that keeps a serial-poll byte and a
// service-request enable the way a driver does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scpi_status.h"
#include "qzl/drivers/stream.h"
#include "src/vrex_tabs/status_table.h"

// Serial-poll side of a connection stream: bit 6 reads set while any enabled bit is set.
struct RecordingStream {
    // It has to stay the first member: the vector functions receive a STREAM* and of() casts it
    // straight back to the whole object, which works only at offset 0.
    STREAM head;
    Qzl_UInt8 stb = 0;
    Qzl_UInt8 sre = 0;
    std::vector<std::string> log;

    RecordingStream() : head{nullptr, &vectors} {}
    static RecordingStream* of(STREAM* s) { return reinterpret_cast<RecordingStream*>(s); }
    // Bit 6 is worked out on each read and masked out of both operands, so a stored or enabled bit
    // 6 cannot request service by itself. With stb 0x04 and sre 0x24 the common bit 0x04 gives
    // 0x44; with sre 0x20 the result is 0x04.
    Qzl_UInt8 serialPoll() const { return static_cast<Qzl_UInt8>((stb & 0xBF) | ((stb & sre & 0xBF) ? 0x40 : 0)); }

    static void spollSet(STREAM* s, Qzl_UInt8 bits) {
        of(s)->stb |= bits;
        of(s)->log.push_back("set " + std::to_string(bits));
    }
    static void spollClear(STREAM* s, Qzl_UInt8 bits) {
        of(s)->stb &= static_cast<Qzl_UInt8>(~bits);
        of(s)->log.push_back("clear " + std::to_string(bits));
    }
    static Qzl_UInt8 spollRead(STREAM* s) { return of(s)->serialPoll(); }
    // Replaces the whole enable byte, whereas spollSet adds bits to those already there.
    static void spollEnSet(STREAM* s, Qzl_UInt8 bits) { of(s)->sre = bits; }
    static Qzl_UInt8 spollEnRead(STREAM* s) { return of(s)->sre; }

    // Entries are matched by position: the first twelve are null, and the serial-poll functions
    // follow in the order set, clear, read, enable set, enable read.
    static constexpr STREAMVectors vectors = {
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, spollSet, spollClear, spollRead, spollEnSet, spollEnRead,
    };
};
static_assert(offsetof(RecordingStream, head) == 0);

class StatusFixture : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        mgr = os_memMgrOpen(nullptr, nullptr, 0, 0);
        ASSERT_NE(mgr, nullptr);
        shr = open();
        ASSERT_NE(shr, nullptr);
    }
    // Undoes SetUp backwards: handles close while their manager is still open, and the kernel goes
    // last. A test must not close a handle it got from open(), since this loop closes it too.
    void TearDown() override {
        for (HrScpiHandle* h : opened) h->close(h);
        mgr->close(mgr);
        kernelShutdown();
    }

    HrScpiHandle* open(const HrScpi_InfoData* table = inst_shr) {
        HrScpiHandle* h = shr_open(mgr, table);
        if (h != nullptr) opened.push_back(h);
        return h;
    }
    void attachStream(HrScpiHandle* h = nullptr) {
        h = h != nullptr ? h : shr;
        ASSERT_EQ(h->registerHandle(h, "stream", &stream.head), hap_OK);
    }

    struct Reply {
        Qzl_Int16 number;
        std::string text;
        Qzl_Happening hap;
    };
    Reply next(HrScpiHandle* h = nullptr, Qzl_UInt32 size = 256) {
        h = h != nullptr ? h : shr;
        Reply r{};
        // The fill is not zero, so the text ends only where readQueue put a terminator. With size
        // 0 a null buffer is passed and the text stays empty.
        std::vector<char> buffer(size + 1, '#');
        EXPECT_EQ(h->readQueue(h, size, &r.number, size > 0 ? buffer.data() : nullptr, &r.hap), hap_OK);
        if (size > 0) r.text = buffer.data();
        return r;
    }
    Qzl_UInt16 count(HrScpiHandle* h = nullptr) {
        h = h != nullptr ? h : shr;
        // Starts far above the queue size, so a call that leaves it unwritten cannot pass for an
        // empty queue; 0xDEAD serves the register readers below in the same way.
        Qzl_UInt16 n = 0xFFFF;
        EXPECT_EQ(h->getErrorCount(h, &n), hap_OK);
        return n;
    }
    Qzl_UInt16 event(HrScpi_Register reg, HrScpiHandle* h = nullptr) {
        h = h != nullptr ? h : shr;
        Qzl_UInt16 v = 0xDEAD;
        EXPECT_EQ(h->readEvent(h, reg, &v), hap_OK);
        return v;
    }
    Qzl_UInt16 cond(HrScpi_Register reg, HrScpiHandle* h = nullptr) {
        h = h != nullptr ? h : shr;
        Qzl_UInt16 v = 0xDEAD;
        EXPECT_EQ(h->readCond(h, reg, &v), hap_OK);
        return v;
    }
    Qzl_UInt16 enabled(HrScpi_Register reg, HrScpiHandle* h = nullptr) {
        h = h != nullptr ? h : shr;
        Qzl_UInt16 v = 0xDEAD;
        EXPECT_EQ(h->readEnable(h, reg, &v), hap_OK);
        return v;
    }

    MemoryHandle mgr = nullptr;
    HrScpiHandle* shr = nullptr;
    RecordingStream stream;
    std::vector<HrScpiHandle*> opened;
};
