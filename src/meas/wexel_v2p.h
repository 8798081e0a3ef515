// The wexel V2P correction chain (as far as the sensor record calls it): the
// chain's entry stages, the temperature tables of a format-4 table and the
// straight-line helper of the reverse lookups.
#pragma once

#include <cstdint>

#include "qzl/core/qzl_types.h"
#include "src/meas/eeprom_image.h"

struct sensor;
typedef uint16_t UInt1_14;

void V2P_FDLC_correct(struct sensor* record, Format4_V2P_table* table);
void V2P_CF_correct(struct sensor* record, Format4_V2P_table* table);
// The offset stage of the chain, from stage `from` on.
void V2P_offset_correct(struct sensor* record, Format4_V2P_table* table, int from);
void V2P_TC_correct(struct sensor* record, Format4_V2P_table* table, Qzl_Boolean in_chunks);
void V2P_generateTCTable(struct sensor* record, Format4_V2P_table* table, UInt1_14 T, uint8_t range,
                         uint16_t low_index, uint16_t high_index);
void V2P_generateZeroTCTable(struct sensor* record, Format4_V2P_table* table, UInt1_14 T);
// The straight line through (in_below, out_below) and (in_above, out_above)
// at in_actual.
int32_t interpolate_float32_int32(float in_actual, float in_below, float in_above, int32_t out_below,
                                  int32_t out_above);
