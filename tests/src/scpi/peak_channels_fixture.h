// Channels A and B of a connection with a wexel head on A, measuring peak
// captures triggered by its own signal (INT1, continuous triggering).
#pragma once

#include <string>
#include <vector>

#include "tests/src/scpi/channels_fixture.h"

class PeakChannelsAB : public ChannelsAB {
protected:
    void SetUp() override {
        ChannelsAB::SetUp();
        a()->sensor->setType(a()->sensor, T_SERIES, WEXEL, STD);
        peak(CHANNEL_A);
        writeEnum(IST_sense_sensorMode, SENS_PEAK, CHANNEL_A);
        writeEnum(IST_trig_source, INTernal1, CHANNEL_A);
        writeEnum(IST_acquisitionMode, ACQ_CONT_TRIG, CHANNEL_A);
    }
    ChannelAB* a() { return static_cast<ChannelAB*>(channels[CHANNEL_A]); }
    void writeF64(const Is_IdStruct* item, Qzl_Float64 v, int index = 0) {
        is->safeWrite(is, item, &v, index, QZL_TYPE_F64);
    }
    double value(const std::string& query) { return std::stod(ask(query)); }
    // The errors queued, each with its text ("-222,lower limit ..." style
    // entries keep the text the handler reported).
    std::vector<std::string> texts() {
        std::vector<std::string> t;
        for (const QueueEntry& q : queue()) t.push_back(std::to_string(q.number) + " " + q.text);
        return t;
    }
};
