// The sensor families' initialisation and defaults: the record's
// `initialise`, `resetInstanceVars` and auto-averaging members for the
// T-Series, the 622X series and the USB sensors.
#pragma once

struct sensor;

void sensor_TSeriesInitialise(struct sensor* record);
void sensor_QV622X_sensorInitialise(struct sensor* record);
void sensor_YSeriesInitialise(struct sensor* record);
void sensor_TSeriesResetInstanceVars(struct sensor* record);
void sensor_QV622X_sensorResetInstanceVars(struct sensor* record);
void sensor_initialiseAutoFilterBreaksAndLengths(struct sensor* record);
void sensor_initialiseAutoFilterIndexTable(struct sensor* record, double** breaks);
void sensor_initialiseStepDetectIgnoreLevel(struct sensor* record);
