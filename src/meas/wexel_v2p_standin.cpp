// Stand-in of the wexel V2P chain until it is built: the stages record that
// they were called; the interpolation helper is the straight line.
#include <string>

#include "include/channel.h"
#include "src/common/standin_trace.h"
#include "src/meas/sensor.h"
#include "src/meas/wexel_v2p.h"

namespace {

void record(const struct sensor* s, const std::string& what) {
    std::string chan = s->channel != nullptr ? std::string(1, char('A' + s->channel->channel)) : "?";
    standin_trace(what + " " + chan);
}

}  // namespace

void V2P_FDLC_correct(struct sensor* s, Format4_V2P_table*) { record(s, "V2P_FDLC_correct"); }
void V2P_CF_correct(struct sensor* s, Format4_V2P_table*) { record(s, "V2P_CF_correct"); }
void V2P_offset_correct(struct sensor* s, Format4_V2P_table*, int) { record(s, "V2P_offset_correct"); }
void V2P_TC_correct(struct sensor* s, Format4_V2P_table*, Qzl_Boolean) { record(s, "V2P_TC_correct"); }
void V2P_generateTCTable(struct sensor* s, Format4_V2P_table*, UInt1_14, uint8_t range, uint16_t low,
                         uint16_t high) {
    record(s, "V2P_generateTCTable " + std::to_string(range) + " " + std::to_string(low) + " " +
                  std::to_string(high));
}
void V2P_generateZeroTCTable(struct sensor* s, Format4_V2P_table*, UInt1_14) { record(s, "V2P_generateZeroTCTable"); }

// The output difference is taken modulo 2^32: the top of segment 4 (2^31)
// does not fit the signed output type.
int32_t interpolate_float32_int32(float in_actual, float in_below, float in_above, int32_t out_below,
                                  int32_t out_above) {
    auto dOut = static_cast<int32_t>(static_cast<uint32_t>(out_above) - static_cast<uint32_t>(out_below));
    float part = ((in_actual - in_below) / (in_above - in_below)) * static_cast<float>(dOut);
    return static_cast<int32_t>(static_cast<uint32_t>(out_below) + static_cast<uint32_t>(static_cast<int32_t>(part)));
}
