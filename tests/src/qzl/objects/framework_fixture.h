// The framework opened by its manager, with one in-process SCPI connection
// and channels A and B (tests/src/scpi/channels_fixture.h), the coupling
// handed to the front-panel groups' change signal and the objects' log lines
// to the log as start-up hands them; the active functions are the
// instrument's generated ones.
#pragma once

#include <vector>

#include "sorrel/basic/qzl_base_obj.h"
#include "sorrel/basic/sorrel_log.h"
#include "src/main/main.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/semeval_table.h"
#include "tests/src/scpi/channels_fixture.h"

class SorrelFramework : public ChannelsAB {
protected:
    void SetUp() override {
        ChannelsAB::SetUp();
        if (HasFatalFailure()) return;
        fp2_services.istateCoupling = doIstateCoupling;
        setSorrelLog(logSorrelLine);
        handles = qzlManager->getQzlHandles();
    }
    void TearDown() override {
        fp2_services.istateCoupling = nullptr;
        setSorrelLog(nullptr);
        ChannelsAB::TearDown();
    }

    // Both channels measure on the peak path, where every trigger source is
    // allowed.
    void peakBoth() {
        for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
            peak(c);
            writeEnum(IST_sense_sensorMode, SENS_PEAK, c);
        }
    }

    // Every state group's bytes.
    std::vector<std::vector<Qzl_UInt8>> groups() {
        static const Is_GroupData* const all[] = {
            &GROUP_pavo_SystemHardkey_comms_save, &GROUP_pavo_SystemHardkey_comms_nosave,
            &GROUP_pavo_Ombrel_Channel_save,      &GROUP_pavo_Ombrel_Channel_nosave,
            &GROUP_TestingAllScumSuds,            &GROUP_testGroup,
            &GROUP_nvramNonFPGroup,               &GROUP_nvramFPGroup,
            &GROUP_ramNonFPGroup,                 &GROUP_ramFPGroup,
        };
        std::vector<std::vector<Qzl_UInt8>> g;
        for (const Is_GroupData* d : all) {
            std::vector<Qzl_UInt8> bytes(d->size);
            if (is->groupRead(is, d, bytes.data()) != hap_OK) bytes.clear();
            g.push_back(bytes);
        }
        return g;
    }

    // The engine's own text of an active function for one-based subops.
    std::string engineFormat(Fp2_AFPtr af, int count, int a, int b = 0) {
        static const Fp2_SopcType useSopc{FP2_USE_SOPC};
        char text[kQzlOutStrSize] = "";
        Fp2_AFHandle h = handles->Fp2AF();
        if (count == 1)
            h->format(h, af, text, sizeof text, FP2_SOFTKEY_FORMAT, &useSopc, 1, a);
        else
            h->format(h, af, text, sizeof text, FP2_SOFTKEY_FORMAT, &useSopc, 2, a, b);
        return text;
    }

    IQzlHandles* handles = nullptr;
};
