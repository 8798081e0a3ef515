// Channels A and B on the motherboard model with both acquisition boards, for
// the DIAGnostic commands that reach a channel's measurement path: each
// channel holds a kesto head in CW mode until a test changes its record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dap_board.h"
#include "platform/motherboard.h"
#include "tests/src/scpi/channels_fixture.h"

class DiagChannels : public ChannelsAB {
protected:
    void installBoards() override {
        motherboardInstall();
        dapBoardsInstall(2);
    }
    void removeBoards() override {
        keepHardware();
        dapBoardsRemove();
        motherboardRemove();
    }
    ChannelAB* ab(channel_t c) { return static_cast<ChannelAB*>(channels[c]); }
    struct sensor* record(channel_t c) { return channels[c]->sensor; }
    void setSensor(channel_t c, sensor_series_t series, sensor_type_t type, uint8_t format) {
        record(c)->setType(record(c), series, type, STD);
        record(c)->type.eeprom_format = format;
    }
    void setBool(const Is_IdStruct* item, bool on, int index = 0) {
        Qzl_Boolean v = on;
        is->safeWrite(is, item, &v, index, QZL_TYPE_BOOLEAN);
    }
    // The bytes of a definite-length block answer ("#<n><length><bytes>"),
    // or "?" when the answer is not one.
    std::string blockOf(const std::string& message) {
        std::string r = askRaw(message);
        if (r.size() < 2 || r[0] != '#') return "?";
        int digits = r[1] - '0';
        if (digits < 1 || int(r.size()) < 2 + digits) return "?";
        size_t length = std::stoul(r.substr(2, size_t(digits)));
        if (r.size() < 2 + size_t(digits) + length) return "?";
        return r.substr(2 + size_t(digits), length);
    }
    static std::vector<uint32_t> bigWords(const std::string& bytes, int width = 4) {
        std::vector<uint32_t> out;
        for (size_t i = 0; i + size_t(width) <= bytes.size(); i += size_t(width)) {
            uint32_t v = 0;
            for (int b = 0; b < width; ++b) v = v << 8 | uint8_t(bytes[i + size_t(b)]);
            out.push_back(v);
        }
        return out;
    }
};
