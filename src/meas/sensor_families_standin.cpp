// Stand-in of the sensor families until they are built: each member records
// that it was called, for the record's channel.
#include <string>

#include "include/channel.h"
#include "src/common/standin_trace.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_families.h"

namespace {

void record(const struct sensor* s, const char* what) {
    std::string chan = s->channel != nullptr ? std::string(1, char('A' + s->channel->channel)) : "?";
    standin_trace(std::string(what) + " " + chan);
}

}  // namespace

void sensor_TSeriesInitialise(struct sensor* s) { record(s, "sensor_TSeriesInitialise"); }
void sensor_QV622X_sensorInitialise(struct sensor* s) { record(s, "sensor_QV622X_sensorInitialise"); }
void sensor_YSeriesInitialise(struct sensor* s) { record(s, "sensor_YSeriesInitialise"); }
void sensor_TSeriesResetInstanceVars(struct sensor* s) { record(s, "sensor_TSeriesResetInstanceVars"); }
void sensor_QV622X_sensorResetInstanceVars(struct sensor* s) { record(s, "sensor_QV622X_sensorResetInstanceVars"); }
void sensor_initialiseAutoFilterBreaksAndLengths(struct sensor* s) {
    record(s, "sensor_initialiseAutoFilterBreaksAndLengths");
}
void sensor_initialiseAutoFilterIndexTable(struct sensor* s, double**) {
    record(s, "sensor_initialiseAutoFilterIndexTable");
}
void sensor_initialiseStepDetectIgnoreLevel(struct sensor* s) { record(s, "sensor_initialiseStepDetectIgnoreLevel"); }
