// The dorrit family's thermistor conversion: a thermistor voltage to degrees
// Celsius through the sensor's "VTHERM to temperature" polynomial row of its
// format-5 V2P table.
#pragma once

struct Format5_V2P_table;
struct sensor;

// Degrees Celsius at thermistor voltage `T` (volts) by the row of `table`.
float convertDorritTempToDegrees(const Format5_V2P_table* table, float T);
// The zero temperature correction and the auto-zero error correction of
// the table at thermistor voltage `T`, into its ZTCcorrection and
// autoZeroErrorCorrection.
void generateDorritZeroTCcorrection(struct sensor* record, Format5_V2P_table* table, float T);
void generateDorritAutoZeroErrorcorrection(struct sensor* record, Format5_V2P_table* table, float T);
