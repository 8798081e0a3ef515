// The dorrit family's temperature corrections from the cubics of the DC data
// of its format-5 V2P table (p(T) = a0 + T*(a1 + T*(a2 + T*a3)), T the
// thermistor voltage): the zero temperature correction, the auto-zero error
// correction and the thermistor temperature.
#pragma once

struct sensor;
struct Format5_V2P_table;
struct sensor;

// p(T) of the VZERO row x the channel's dorrit path gain x 2^-14, in Q31,
// into table->ZTCcorrection.
void generateDorritZeroTCcorrection(struct sensor* record, Format5_V2P_table* table, float T);
// The same of the auto-zero error row into table->autoZeroErrorCorrection.
void generateDorritAutoZeroErrorcorrection(struct sensor* record, Format5_V2P_table* table, float T);
// Degrees Celsius at thermistor voltage `T` (volts) by the VTHERM-to-
// temperature row of `table`.
float convertDorritTempToDegrees(const Format5_V2P_table* table, float T);
