// The LAN instrument driver on the host kernel with the virtual clock: the
// test's root task plays the parser (it holds the driver side), client
// threads are kernel tasks that run link operations, and each wait of the
// test is a kernel wait, so every time limit is met at its exact tick.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/drivers/drvr_assert.h"
#include "qzl/drivers/drvr_errors.h"
#include "qzl/qzldrv/inet_driver.h"
#include "qzl/qzldrv/inet_internal.h"
#include "tests/support/os_layers.h"

struct ClientTask {
    std::function<void()> fn;
    bool done = false;
    static int entry(long self, long, long, long, long, long, long, long, long, long) {
        auto* t = reinterpret_cast<ClientTask*>(self);
        t->fn();
        t->done = true;
        return 0;
    }
    void start(int priority = 100) { taskSpawn("tClient", priority, 0, 64 * 1024, entry, reinterpret_cast<long>(this)); }
};

struct ConnectRecord {
    Qzl_Int32 count;
    bool connected;
    bool operator==(const ConnectRecord&) const = default;
};

class InetDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        drvr_assertCountReset();
        mem = os_memMgrOpen(nullptr, nullptr, 0, 0);
        kvil_open_hwconfig();  // the library's own mutexes, made once
        baseMutexes = inet_mutexCount();
    }
    void TearDown() override {
        for (QzlInet_Lid* l : links) qzlinet_destroyLink(l);
        if (drvr) inet_close(&drvr->stream);
        kernelRunUntilIdle();
        EXPECT_EQ(inet_mutexCount(), baseMutexes);
        EXPECT_EQ(inet_eventCount(), 0);
        EXPECT_EQ(inet_semaphoreCount(), 0);
        EXPECT_EQ(drvr_assertCount(), 0);
        mem->close(mem);
        kernelShutdown();
        resetOsLayers();
    }

    static Qzl_Int32 onConnect(Drvr_Handle*, Qzl_Int32 count, Qzl_Boolean connected, void* self) {
        static_cast<InetDriverTest*>(self)->connects.push_back({count, connected != 0});
        return 0;
    }

    Qzl_Int32 open(Qzl_Int32 inputSize = 1024, Qzl_Int32 outputSize = 2048) {
        Qzl_Int32 status = -1;
        drvr = inet_open("inst0", 8, "qvib7", 7, 13, inputSize, outputSize, 4, mem, onConnect, this, &status);
        return status;
    }
    void closeDriver() {
        inet_close(&drvr->stream);
        drvr = nullptr;
    }
    STREAM* s() { return &drvr->stream; }
    InetDriver_Handle* entry() { return inet_handleOf(s())->shMemDrvrHandle; }

    QzlInet_Lid* link(const char* name = "inst0", Qzl_Int32 addr = -1, Qzl_Int32* error = nullptr,
                      Qzl_Int32* type = nullptr) {
        Qzl_Int32 id = 0, prim = 0, t = 0, err = 0;
        QzlInet_Lid* l = qzlinet_createLink(name, addr, mem, &id, &prim, &t, &err);
        if (error) *error = err;
        if (type) *type = t;
        if (l) links.push_back(l);
        return l;
    }
    void destroy(QzlInet_Lid* l) {
        std::erase(links, l);
        qzlinet_destroyLink(l);
    }

    Qzl_Int32 control(Qzl_Int32 code, Drvr_IoWord arg = 0) {
        Drvr_IoWord io[2] = {code, arg};
        return Qzl_Int32(s()->vectors->control(s(), io));
    }
    Drvr_IoWord status(Qzl_Int32 code) {
        Drvr_IoWord io[2] = {code, 0};
        return s()->vectors->status(s(), io);
    }
    // The parser reads `n` words.
    std::vector<int> readWords(int n) {
        std::vector<int> w;
        for (int i = 0; i < n; ++i) w.push_back(s()->getChar(s()));
        return w;
    }
    void respond(const std::string& text, bool end = true) {
        s()->vectors->putBlock(s(), reinterpret_cast<const Qzl_UInt8*>(text.data()), Qzl_Int32(text.size()));
        if (end) s()->vectors->putChar(s(), 256);
    }

    // A client write or read in its own task.
    struct Op : ClientTask {
        Qzl_Int32 result = -1, actual = -1, reason = -1;
        char data[4096] = {};
        std::string text() const { return std::string(data, size_t(actual > 0 ? actual : 0)); }
    };
    void startWrite(Op& op, QzlInet_Lid* l, const std::string& text, Qzl_Int32 flags, Qzl_Int32 timeout = 1000) {
        op.fn = [&op, l, text, flags, timeout] {
            op.result = qzlinet_write(l, timeout, flags, text.data(), Qzl_Int32(text.size()), &op.actual);
        };
        op.start();
    }
    void startRead(Op& op, QzlInet_Lid* l, Qzl_Int32 request, Qzl_Int32 flags = QZLINET_FLAG_TERMCHR,
                   Qzl_Int32 timeout = 1000) {
        op.fn = [&op, l, request, flags, timeout] {
            op.result = qzlinet_read(l, timeout, flags, request, '\n', op.data, &op.reason, &op.actual);
        };
        op.start();
    }
    // A write that needs no wait, from the root task.
    Qzl_Int32 write(QzlInet_Lid* l, const std::string& text, Qzl_Int32 flags = QZLINET_FLAG_END) {
        Qzl_Int32 actual = 0;
        return qzlinet_write(l, 1000, flags, text.data(), Qzl_Int32(text.size()), &actual);
    }

    MemoryHandle mem = nullptr;
    int baseMutexes = 0;
    Drvr_Handle* drvr = nullptr;
    std::vector<QzlInet_Lid*> links;
    std::vector<ConnectRecord> connects;
};

inline std::vector<int> wordsOf(const std::string& text) {
    std::vector<int> w;
    for (unsigned char c : text) w.push_back(c);
    return w;
}
