// The measurement path's view of its channel object, until the channel
// objects arrive: the calling task stands for the channel task; no sensor,
// CW mode, no range request, free-running triggers; the other path is the
// one of the other start-up channel record.
#include "src/meas/channel.h"
#include "src/meas/mp.h"

TASK_ID MeasPath::channelTask() const { return taskIdSelf(); }
void MeasPath::addIICInProgress(int) {}
sensor_t MeasPath::channelSensor() const { return sensor_t{NO_SENSOR, NOT_KNOWN, STD, 0}; }
m_mode_t MeasPath::channelMode() const { return CW_MODE; }
bool MeasPath::requestUpperRange() { return false; }
trig_mode_t MeasPath::channelTrigMode() const { return FPGA_TRIG_FREE_RUN; }
acquisitionMode_t MeasPath::channelAcqMode() const { return ACQ_FREE_RUN; }
trig_mode_t MeasPath::otherTrigMode() const { return FPGA_TRIG_FREE_RUN; }
MeasPath* MeasPath::otherPath() const {
    Channel* other = channelNumber == CHANNEL_A ? channelB : channelA;
    return other != nullptr ? other->path : nullptr;
}
