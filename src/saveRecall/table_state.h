// The instrument-state accesses of the correction tables: each one locked
// on its own by the state's safe accessors.
#pragma once

#include "qzl/core/scpi_status.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor_change_services.h"   // cset_table_t
#include "src/saveRecall/table_services.h"
#include "src/vrex_tabs/istate_table.h"

inline void tableState_writeU16(const Is_IdStruct* d, int index, Qzl_UInt16 value) {
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, d, &value, index, QZL_TYPE_U16);
}
inline void tableState_writeBool(const Is_IdStruct* d, int index, bool on) {
    Qzl_Boolean value = on ? 1 : 0;
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, d, &value, index, QZL_TYPE_BOOLEAN);
}
inline void tableState_writeF64(const Is_IdStruct* d, int index, Qzl_Float64 value) {
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, d, &value, index, QZL_TYPE_F64);
}

// What a table switched on, off or reset sets on its channel as the SENSe
// commands do (table_services.h).

// The channel's frequency, as the state holds it, applied again.
inline void tableChannel_applyFrequency(channel_t channel) {
    if (tables_services.frequency != nullptr)
        tables_services.frequency(channel, istReadF64(IST_conf_frequency, channel));
}
inline void tableChannel_setState(channel_t channel, cset_table_t table, bool on) {
    if (tables_services.tableState != nullptr) tables_services.tableState(channel, table, on);
}
