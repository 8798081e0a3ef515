// The framework as far as start-up uses it, until the framework manager and
// the state vector arrive: QzlInit, the manager's GPIB address and a small
// store of the state variables that the power-up values touch.
#pragma once

#include <cstdint>

#include "qzl/core/qzl_types.h"

namespace standin {

enum IstId {
    IST_trig_runStop,
    IST_acquisitionMode,
    IST_trig_source,
    IST_init_continuous,
    IST_sense_speed,
    IST_trig_count,
    IST_diag_zero_drift_check,
    IST_qvibAddress,
    IST_fanDriveCtrl,
    IST_COUNT
};
constexpr int IST_MAX_INDEX = 4;

// Values by state variable and index, all as 32-bit integers.
class IstateStore {
public:
    IstateStore();
    Qzl_Happening safeRead(IstId id, int index, Qzl_Int32* value) const;
    Qzl_Happening safeWrite(IstId id, int index, Qzl_Int32 value);

private:
    Qzl_Int32 m_values[IST_COUNT][IST_MAX_INDEX];
};

}  // namespace standin

extern standin::IstateStore* istateStandin;

class QzlManager {
public:
    bool GetGpibAddress(Qzl_Int32* address) const;
    bool SetGpibAddress(Qzl_Int32 address);

private:
    Qzl_Int32 m_gpibAddress = 13;
};

extern QzlManager* qzlManager;

void QzlInit();
