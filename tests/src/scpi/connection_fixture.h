// One remote connection in process: the framework opened by its manager, and
// on top of it a connection's evaluator, units engine and parser on the
// instrument's command set, reading from and writing to memory.  Like every
// connection it reports through the one shared status reporter; its stream
// keeps the status byte, as a GPIB connection's does.
#pragma once

#include "include/channel.h"
#include "src/display/display.h"
#include "src/meas/calculate.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bsp/board_support.h"
#include "bsp/nv_store.h"
#include "platform/board_host.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "qzl/core/istate.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/scum.h"
#include "qzl/core/semeval.h"
#include "qzl/drivers/stream.h"
#include "qzl/fpanel/fp2.h"
#include "qzl/scpi/scpi.h"
#include "src/hardware/hardware_init.h"
#include "src/qzl/callbacks/fp_callbacks.h"
#include "src/qzl/qzl_manager.h"
#include "src/saveRecall/save_recall.h"
#include "src/saveRecall/table_state.h"
#include "src/scpi/scpi_settings.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/scpitree_table.h"
#include "src/vrex_tabs/semeval_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/sud_table.h"
#include "tests/support/front_panel_board.h"
#include "tests/support/mem_stream.h"
#include "tests/support/scoped_global.h"
#include "tests/support/os_layers.h"
#include "tests/support/temp_dir.h"

struct QueueEntry {
    int number;
    std::string text;
};

class Connection : public ::testing::Test {
protected:
    void SetUp() override {
        stateDir = makeTempDir("duo-scpi");
        hostSetStateDir(stateDir);
        SetV1PrintfLogThresholdLevel(logLevelFatal);
        kernelInit(KernelClock::Virtual);
        sysHwInitReset();
        boardHostReset(HostBoardSettings());
        sysHwInit();
        sysHwInit2();
        installBoards();
        HardwareInit();
        display_setMeasurement(&calculate, channels);   // as start-up hands them to the display
        ASSERT_TRUE(QzlInit());
        registerFrontPanelCallouts(*qzlManager);   // as start-up registers them
        is = istateHandle;
        ASSERT_EQ(is->init(is, nullptr, ISV_BY_GROUP), hap_OK);  // a new instrument: every item at its default
        saveRecall = new SaveRecall;
        heap = qzlManager->GetMemMgrHandle();
        shr = qzlManager->GetGlobalHrScpiHandle();
        ASSERT_NE(shr, nullptr);
        shr->registerHandle(shr, "stream", &stream.head);
        queue();  // what start-up reported
        scum = scum_open(heap, inst_scum);
        ASSERT_NE(scum, nullptr);
        scum->registerHandle(scum, "istate", is);
        scum->registerHandle(scum, "memmgr", heap);
        se = se_open(heap, &inst_semeval);
        ASSERT_NE(se, nullptr);
        lang = scpi_languageOpen(heap, inst_scpi, inst_ieee_common, 0);
        ASSERT_NE(lang, nullptr);
        parser = scpi_open(heap, SCPI_WORK_AREA_SIZE);
        ASSERT_NE(parser, nullptr);
        se->registerHandle(se, "istate", is);
        se->registerHandle(se, "savRcl", qzlManager->GetSavRclHandle());
        se->registerHandle(se, "rlock", qzlManager->GetRlockHandle());
        se->registerHandle(se, "memmgr", heap);
        se->registerHandle(se, "hapreporter", static_cast<HrHandle*>(shr));
        se->registerHandle(se, "scpiHr", shr);
        se->registerHandle(se, "scpi", parser);
        se->registerHandle(se, "mcat", qzlManager->GetMcatHandle());
        parser->registerHandle(parser, "languageHandle", lang);
        parser->registerHandle(parser, "semeval", se);
        parser->registerHandle(parser, "hapreporter", static_cast<HrHandle*>(shr));
        parser->registerHandle(parser, "scpiHapreporter", shr);
        parser->registerHandle(parser, "scum", scum);
        parser->registerHandle(parser, "inStream", &stream.head);
        parser->registerHandle(parser, "outStream", &stream.head);
    }
    void TearDown() override {
        parser->close(parser);
        lang->close(lang);
        se->close(se);
        if (scum != nullptr) scum->close(scum);
        shr->registerHandle(shr, "stream", nullptr);
        delete saveRecall;
        saveRecall = nullptr;
        delete qzlManager;
        qzlManager = nullptr;
        // Every handle start-up took from the manager goes with it: a later
        // test in this program (task DISP's summary asks the menu handle)
        // must not reach the freed objects.
        istateHandle = nullptr;
        hrScpiHandle = nullptr;
        semevalHandle = nullptr;
        memMgrHandle = memNvRamMgrHandle = nullptr;
        fp2Handle = nullptr;
        menuHandle = nullptr;
        afHandle = nullptr;
        os_nvRamWindowClose();
        removeBoards();
        kernelShutdown();
        resetOsLayers();
        std::filesystem::remove_all(stateDir);
    }

    // Board models a test adds before the hardware model is built, and takes
    // away before the kernel ends.
    virtual void installBoards() {}
    virtual void removeBoards() {}

    // Sends one program message; its response without the terminator.
    std::string ask(const std::string& message) {
        stream.out.clear();
        stream.feed(message + "\n");
        void* result = nullptr;
        parser->parse(parser, &result);
        std::string r = stream.out;
        while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
        return r;
    }
    // The response of a query answered by a number (NR1 texts carry a sign).
    int number(const std::string& message) {
        std::string r = ask(message);
        try {
            return std::stoi(r);
        } catch (...) {
            ADD_FAILURE() << message << " answered \"" << r << "\"";
            return -99999;
        }
    }
    // The response bytes as sent.
    std::string askRaw(const std::string& message) {
        stream.out.clear();
        stream.feed(message + "\n");
        void* result = nullptr;
        parser->parse(parser, &result);
        return stream.out;
    }
    void sendBytes(const std::string& bytes) {
        stream.out.clear();
        stream.feedBytes(bytes);
        stream.feed("\n");
        void* result = nullptr;
        parser->parse(parser, &result);
    }

    // Error queue of the connection, oldest first (emptied).
    std::vector<QueueEntry> queue(HrScpiHandle* from = nullptr) {
        HrScpiHandle* h = from ? from : shr;
        std::vector<QueueEntry> e;
        for (;;) {
            Qzl_Int16 number = 0;
            char text[256] = {};
            h->readQueue(h, sizeof text, &number, text, nullptr);
            if (number == 0) break;
            e.push_back({number, text});
        }
        return e;
    }
    std::vector<int> errors(HrScpiHandle* from = nullptr) {
        std::vector<int> n;
        for (const QueueEntry& q : queue(from)) n.push_back(q.number);
        return n;
    }

    Qzl_Int32 readI32(const Is_IdStruct* item, int index = 0) {
        Qzl_Int32 v = 0;
        is->safeRead(is, item, &v, index, QZL_TYPE_I32);
        return v;
    }
    Qzl_Float64 readF64(const Is_IdStruct* item, int index = 0) {
        Qzl_Float64 v = 0;
        is->safeRead(is, item, &v, index, QZL_TYPE_F64);
        return v;
    }
    void writeEnum(const Is_IdStruct* item, Qzl_GenericEnum v, int index = 0) {
        is->safeWrite(is, item, &v, index, QZL_TYPE_ENUM);
    }

    FrontPanelOnBoard frontPanel;
    // The tables set their channels as start-up hands it down.
    ScopedGlobal<TableServices> tableSettings{tables_services, {scpi_sense_freq, scpi_sense_corr_cset_state}};
    std::string stateDir;
    Is_Handle is = nullptr;
    MemoryHandle heap = nullptr;
    HrScpiHandle* shr = nullptr;
    Scum_Handle* scum = nullptr;
    Se_Handle se = nullptr;
    Scpi_LanguageHandle* lang = nullptr;
    Scpi_Handle* parser = nullptr;
    MemStream stream;
};
