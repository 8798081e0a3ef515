// The GPIB driver on the simulated chip and bus, on the virtual clock: the
// host board with its FPGA configured, the chip in the FPGA's port, the
// driver opened and connected as the GPIB connection does, and a small
// parser task that reads program messages through the driver's stream and
// answers queries.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bsp/board_support.h"
#include "bsp/fpga_config.h"
#include "bsp/fpga_int.h"
#include "platform/board_host.h"
#include "platform/bus.h"
#include "platform/ext_irq.h"
#include "platform/fpga_host.h"
#include "platform/gpib_bus.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "qzl/qvib/qvib.h"

constexpr int kMeter = 5;

// What the parser task saw of one program message: its text and the code
// that ended it.
struct Seen {
    std::string text;
    LEX_CHAR end;
};

class MiniParser {
public:
    // Answers: "*IDN?" "DUO,TEST"; "LONG?" 300 bytes; "FILL?" 2000 bytes;
    // "HALF?" "1.5"; any other query its own header.
    void start(Qvib_Handle* h) {
        h_ = h;
        tid_ = taskSpawn("tParse", 100, 0, 65536, entry, reinterpret_cast<long>(this));
    }
    std::vector<Seen> seen;
    std::vector<Qzl_Happening> eom;   // the results of Ioc_EOM_PARSED
    bool ended = false;

private:
    static int entry(long self, long, long, long, long, long, long, long, long, long) {
        reinterpret_cast<MiniParser*>(self)->run();
        return 0;
    }
    Drvr_IoWord control(Drvr_IoWord code) {
        Drvr_IoWord io[2] = {code, 0};
        return qvib_vectors.control(&h_->drvr.stream, io);
    }
    void run() {
        STREAM* s = &h_->drvr.stream;
        std::string text;
        for (;;) {
            LEX_CHAR c = s->getChar(s);
            if (c < 256) {
                text.push_back(static_cast<char>(c));
                continue;
            }
            seen.push_back({text, c});
            if (c == LEX_EOF) break;
            if (c == LEX_DCAS || c == LEX_UNTERM || c == LEX_INTERRUPT) {
                control(Ioc_RELEASE_ERROR);
            } else if (c == LEX_END || c == LEX_NL_END) {
                answer(s, text);
            }
            text.clear();
        }
        ended = true;
    }
    void answer(STREAM* s, const std::string& text) {
        bool query = !text.empty() && text.back() == '?';
        if (query) {
            control(Ioc_VALID_QUERY);
            std::string a = text == "*IDN?"   ? "DUO,TEST"
                            : text == "LONG?" ? std::string(300, 'L')
                            : text == "FILL?" ? std::string(2000, 'F')
                            : text == "HALF?" ? "1.5"
                                              : text;
            s->vectors->putBlock(s, reinterpret_cast<const Qzl_UInt8*>(a.data()), Qzl_Int32(a.size()));
        }
        Qzl_Happening r = static_cast<Qzl_Happening>(control(Ioc_EOM_PARSED));
        eom.push_back(r);
        if (query && r == hap_OK) s->vectors->putChar(s, LEX_NL_END);
    }
    Qvib_Handle* h_ = nullptr;
    TASK_ID tid_ = 0;
};

class QvibTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("duo_qvib_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
        sysHwInitReset();
        boardHostReset();
        sysHwInit();
        sysHwInit2();
        hostFpgaInstall();
        std::vector<uint8_t> stream = hostFpgaMakeStream(3, 64);
        ASSERT_EQ(fpgaConfig(stream.data(), uint32_t(stream.size())), 0);
        gpibBusInstall();
        fpgaIntLibReset();
    }
    void TearDown() override {
        if (h_ != nullptr) qvib_close(h_);
        kernelShutdown();
        fpgaIntLibReset();
        extIrqDisconnect(GPIB_EXT_IRQ);
        gpibBusRemove();
        hostFpgaRemove();
        std::filesystem::remove_all(dir_);
    }
    // Opens as the GPIB connection does (RLC notification on) and connects.
    Qvib_Handle* open(int mac = 0, int srqc = 0, int rlc = 1) {
        h_ = qvib_open(GPIB_CHIP_BASE, kMeter, 256, 512, 1, nullptr, mac, srqc, rlc, STORE_HANDLE);
        if (h_ == nullptr) return nullptr;
        KMCB_gpib_config(h_);
        KMCB_int_cfg(h_);
        return h_;
    }
    Qvib_Handle* openAndParse() {
        if (open() == nullptr) return nullptr;
        parser.start(h_);
        kernelRunUntilIdle();
        return h_;
    }
    Drvr_IoWord control(Drvr_IoWord code, Drvr_IoWord arg = 0) {
        Drvr_IoWord io[2] = {code, arg};
        return qvib_control(h_, io);
    }
    Drvr_IoWord status(Drvr_IoWord code) {
        Drvr_IoWord io[2] = {code, 0};
        return qvib_status(h_, io);
    }
    std::string ask(const std::string& q) {
        if (!bus.write(kMeter, q)) return "write: " + bus.error();
        GpibRead r = bus.read(kMeter, 4096, 1000);
        return r.end == GpibEnd::End ? r.data : r.data + "<no END>";
    }

    std::filesystem::path dir_;
    Qvib_Handle* h_ = nullptr;
    GpibController bus;
    MiniParser parser;
};
