// The instrument I/O library on the LAN instrument driver, on the host kernel
// with the virtual clock.  The test's root task plays the meter's parser
// (it holds the driver side) and is a library thread as well; calls that
// wait run in client tasks, each a library thread of its own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/drivers/drvr_assert.h"
#include "qzl/drivers/drvr_errors.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/drivers/lex_codes.h"
#include "qzl/m_kvil/kvil.h"
#include "qzl/qzldrv/inet_driver.h"
#include "qzl/qzldrv/inet_internal.h"
#include "qzl/zopha/d488.h"
#include "qzl/zopha/t488.h"
#include "tests/support/os_layers.h"

// A library thread running `fn`.
struct KvilTask {
    std::function<void()> fn;
    bool done = false;
    static int entry(long self, long, long, long, long, long, long, long, long, long) {
        auto* t = reinterpret_cast<KvilTask*>(self);
        kvil_thread_start();
        t->fn();
        kvil_thread_exit();
        t->done = true;
        return 0;
    }
    void start(int priority = 100) { taskSpawn("tKvil", priority, 0, 64 * 1024, entry, reinterpret_cast<long>(this)); }
};

class KvilTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual, 50);
        drvr_assertCountReset();
        kvil_thread_start();
        mem = os_memMgrOpen(nullptr, nullptr, 0, 0);
        Qzl_Int32 status = -1;
        drvr = inet_open("inst0", 8, "qvib7", 7, 13, 1024, 2048, 300, mem, nullptr, nullptr, &status);
        ASSERT_EQ(status, 0);
    }
    void TearDown() override {
        for (INST id : sessions) iclose(id);
        kernelRunUntilIdle();
        if (drvr) inet_close(&drvr->stream);
        kernelRunUntilIdle();
        EXPECT_EQ(drvr_assertCount(), 0);
        for (D488_DATA* s : d488_globals()->servers) EXPECT_EQ(s, nullptr);
        kvil_thread_exit();
        mem->close(mem);
        kernelShutdown();
        kvil_libraryReset();
        t488_osLayerReset();
        resetOsLayers();
    }

    INST open(const char* addr) {
        INST id = iopen(addr);
        if (id != 0) sessions.push_back(id);
        return id;
    }
    void close(INST id) {
        std::erase(sessions, id);
        EXPECT_EQ(iclose(id), 0);
    }
    STREAM* s() { return &drvr->stream; }
    InetDriver_Handle* entry() { return inet_handleOf(s())->shMemDrvrHandle; }

    // The parser's side.
    std::string readInput(int n) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            int w = s()->getChar(s());
            text += w == LEX_NL_END ? '\n' : char(w);
        }
        return text;
    }
    void answer(const std::string& text) {
        s()->vectors->control(s(), io(Ioc_VALID_QUERY));
        s()->vectors->control(s(), io(Ioc_EOM_PARSED));
        s()->vectors->putBlock(s(), reinterpret_cast<const Qzl_UInt8*>(text.data()), Qzl_Int32(text.size()));
        s()->vectors->putChar(s(), 256);
    }
    Drvr_IoWord* io(Qzl_Int32 code) {
        ioWords[0] = code;
        ioWords[1] = 0;
        return ioWords;
    }
    // A write of `text` with END, then the parser takes it and answers.
    void query(INST id, const std::string& text, const std::string& response) {
        unsigned long actual = 0;
        ASSERT_EQ(iwrite(id, text.data(), text.size(), 1, &actual), 0);
        ASSERT_EQ(readInput(int(text.size())), text);
        answer(response);
    }
    struct Read {
        int result = -1, reason = -1;
        std::string text;
    };
    Read read(INST id) {
        Read r;
        char buf[256];
        unsigned long actual = 0;
        r.result = iread(id, buf, sizeof buf, &r.reason, &actual);
        r.text.assign(buf, actual);
        return r;
    }
    static std::uint32_t ticksFor(int ms) { return std::uint32_t(calculateTicks(ms)); }

    MemoryHandle mem = nullptr;
    Drvr_Handle* drvr = nullptr;
    std::vector<INST> sessions;
    Drvr_IoWord ioWords[2] = {};
};
