// The measurement path's view of its channel object, until the channel
// objects arrive: the calling task stands for the channel task; no sensor,
// CW mode, no range request.
#include "src/meas/mp.h"

TASK_ID MeasPath::channelTask() const { return taskIdSelf(); }
void MeasPath::addIICInProgress(int) {}
sensor_t MeasPath::channelSensor() const { return sensor_t{NO_SENSOR, NOT_KNOWN, STD, 0}; }
m_mode_t MeasPath::channelMode() const { return CW_MODE; }
bool MeasPath::requestUpperRange() { return false; }
