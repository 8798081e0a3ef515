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

#include "include/meas_types.h"

// The family's stored calibration and zero values (the channel's own items).
void sensor_setKestoDefaults(struct sensor* record);
void sensor_setVirnaDefaults(struct sensor* record);
void sensor_setWexelDefaults(struct sensor* record);
void sensor_setDorritDefaults(struct sensor* record);
// The RAM image's defaults for a family whose EEPROM cannot be used.
void sensor_initialiseKestoEEPROMFields(struct sensor* record);
void sensor_initialiseVirnaEEPROMFields(struct sensor* record);
void sensor_initialiseWexelEEPROMFields(struct sensor* record);
void sensor_initialiseDorritEEPROMFields(struct sensor* record);
// The wexel model from the header's model number (WEXEL_NONE for no record).
wexelModel_t sensor_wexelModel(struct sensor* record);
