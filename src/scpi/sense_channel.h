// What the SENSe handlers of the rate, averaging and correction settings
// share: the channel a header names, checked before any of its state is read
// or written, the sensor in it, and the exchanges with a USB sensor.
#pragma once

#include "include/channel.h"
#include "qzl/core/qzl_types.h"
#include "qzl/core/semeval.h"
#include "src/meas/sensor.h"

// The header's channel: hap_OK with *c set; HAP_HEADER_SUFFIX_OUT_OF_RANGE
// (logged) for a suffix outside A..D; HAP_HARDWARE_MISSING for C or D without
// a USB sensor, whose settings live in the sensor alone.
Qzl_Happening sense_checkChannel(const Qzl_IntAlignStruct* subop, int* c);
// The same, letting C and D without a USB sensor through (handlers that only
// keep the channel's own state items).
Qzl_Happening sense_checkChannelAnySensor(const Qzl_IntAlignStruct* subop, int* c);

inline bool sense_isChannelAB(int c) { return c == CHANNEL_A || c == CHANNEL_B; }
const sensor_t* sense_sensorType(int c);  // null without a channel or sensor record
bool sense_isTSeries(int c, sensor_type_t type);
bool sense_isTSeriesStd(int c);            // carries its cal factors in its EEPROM
bool sense_isUsb(int c);
ChannelAB* sense_channelAB(int c);         // A or B, else null

// The channel's present reading is dropped; the next one is taken anew.
void sense_dataInvalid(int c);
// The V2P table of a wexel or dorrit sensor on A or B is rebuilt with the
// channel's present offsets and handed to the channel task with `event`,
// waiting; other sensors have none.
void sense_reoffsetV2P(int c, channel_event_t event);

// Exchanges with the channel's USB sensor (time limit of a setting's query).
Qzl_Happening sense_usbSend(int c, const char* format, ...) __attribute__((format(printf, 2, 3)));
Qzl_Happening sense_usbQueryF64(int c, const char* text, Qzl_Float64* answer);
Qzl_Happening sense_usbQueryBool(int c, const char* text, Qzl_Boolean* answer);
Qzl_Happening sense_usbQueryI32(int c, const char* text, Qzl_Int32* answer);
Qzl_Happening sense_usbQueryText(int c, const char* text, char* answer);  // USB_SCPI_ANSWER_SIZE
