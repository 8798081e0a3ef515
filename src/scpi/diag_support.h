// What the DIAGnostic handlers of the acquisition path, the correction
// tables, the EEPROMs and the meter share: the channel the first header
// suffix selects, its sensor record and the family checks on it, the busy
// guard, and the answers built in the shared buffers.
#pragma once

#include <cstdint>
#include <cstring>

#include "include/channel.h"
#include "qzl/core/scum.h"
#include "qzl/core/semeval.h"
#include "src/meas/sensor.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/task_buffers.h"

// The channel of the first suffix, or null outside A to D or while it is absent.
inline Channel* diag_channel(const Qzl_IntAlignStruct* subop) {
    int index = subop != nullptr ? scpi_suffixIndex(subop) : 0;
    return scpi_isChannel(index) ? channels[index] : nullptr;
}
// The measurement-board channel (A or B) of the first suffix, or null.
inline ChannelAB* diag_channelAB(const Qzl_IntAlignStruct* subop) {
    return dynamic_cast<ChannelAB*>(diag_channel(subop));
}
inline struct sensor* diag_sensor(const Qzl_IntAlignStruct* subop) {
    Channel* c = diag_channel(subop);
    return c != nullptr ? c->sensor : nullptr;
}

inline bool diag_hasSensor(const struct sensor* s) { return s != nullptr && s->type.series != NO_SENSOR; }
inline bool diag_isTSeries(const struct sensor* s) { return s != nullptr && s->type.series == T_SERIES; }
inline bool diag_isTSeriesType(const struct sensor* s, sensor_type_t type) {
    return diag_isTSeries(s) && s->type.type == type;
}

// Guarded commands: refused while the channel measures continuously or the
// temperature-compensation update runs.
inline Qzl_Happening diag_busyGuard(Qzl_Boolean continuous, Qzl_Boolean tcUpdate) {
    return continuous || tcUpdate ? HAP_SETTINGS_CONFLICT : hap_OK;
}

// The format-4 voltage-to-power table of the sensor's present mode.
inline Format4_V2P_table* diag_format4Table(struct sensor* s) {
    int mode = s->mode == PEAK_MODE ? 1 : 0;
    return &s->eepromRamImage.formatDependent.format4.V2P_table[mode];
}

// Answers the first n bytes of a buffer as the query's block.
inline Qzl_Happening diag_blockAnswer(Qzl_Block* answer, const void* bytes, int n) {
    answer->blockPtr = static_cast<Qzl_UInt8*>(const_cast<void*>(bytes));
    answer->count = n;
    return hap_OK;
}
// Answers the text built in the shared response buffer.
inline Qzl_Happening diag_textAnswer(Qzl_Block* answer, int length) {
    if (length < 0) length = 0;
    if (length >= int(STANDARD_TMP_SCPI_BUFF_SIZE)) length = int(STANDARD_TMP_SCPI_BUFF_SIZE) - 1;
    return diag_blockAnswer(answer, standard_tmp_scpi_buff, length);
}

// The request's parameter at index as a 32-bit word, 0 when absent or defaulted.
inline Se_DataType diag_parmType(const Se_Fop* fop, int index) {
    return fop != nullptr && index < fop->nparms && fop->parmPtr[index] != nullptr ? fop->parmPtr[index]->dataType
                                                                                 : SE_DATA_DEFAULT;
}
