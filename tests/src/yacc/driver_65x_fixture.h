// The GPIB driver opened in its 652/653 mode on the simulated chip, as the
// 653 personality's run opens it, with the management task's queue and a
// fresh driver record.
#pragma once

#include "qzl/qvib/qvib_language.h"
#include "src/common/process_signals.h"
#include "src/yacc/driver_65x.h"
#include "src/yacc/language.h"
#include "tests/qzl/qvib/qvib_fixture.h"

class Driver65xTest : public QvibTest {
protected:
    void SetUp() override {
        QvibTest::SetUp();
        qvib_languageHooks = &language_qvibHooks;
        languageState().currentLang = 4;
        languageState().Channel_Mode_65x = 2;
        languageState().F653_OK = true;
        languageState().stat_ti9914_ints_off = 0;
        legacy_mess_avail = msgQCreate(LEGACY_MESS_MAX, LEGACY_MESS_LEN, MSG_Q_FIFO);
        ASSERT_NE(open65x(), nullptr);
        init_65X_struct();
        legacyBus().isr_cmd_cnt = 2;
        legacyBus().isr_cmd_cnt_process = 1;
        legacyBus().receivingData = 0;
    }
    // Opens and connects the driver as a 652/653 run does.
    Qvib_Handle* open65x() {
        h_ = qvib_open_65x(GPIB_CHIP_BASE, kMeter, 256, 512, 1, nullptr, 1, 1, 1, STORE_HANDLE);
        if (h_ == nullptr) return nullptr;
        KMCB_gpib_config(h_);
        KMCB_int_cfg_65x(h_);
        return h_;
    }
    void TearDown() override {
        QvibTest::TearDown();
        msgQDelete(legacy_mess_avail);
        legacy_mess_avail = nullptr;
        qvib_languageHooks = &qvib_scpiOnlyHooks;
        languageState().currentLang = 0;
        languageState().F653_OK = false;
    }
};
