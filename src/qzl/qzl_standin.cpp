/*
 * Creates the two global objects that start-up needs and keeps a small table of state variables as
 * plain integers. QzlInit builds both objects, and until it has run both global pointers are null.
 * Calling it again keeps the existing objects and the values in them. Table access goes through
 * range-checked calls that report a bad id or index, while the manager just holds the bus address.
 */
#include "src/qzl/qzl_standin.h"

#include "src/common/standin_trace.h"

standin::IstateStore* istateStandin = nullptr;
QzlManager* qzlManager = nullptr;

namespace standin {

IstateStore::IstateStore() {
    for (auto& row : m_values)
        for (auto& v : row) v = 0;
    // Indices 0 to 3 get the same power-up values here, while the address and fan entries below
    // are set at index 0 alone and stay 0 at the others.
    for (int i = 0; i < IST_MAX_INDEX; ++i) {
        m_values[IST_acquisitionMode][i] = 1;  // continuous trigger
        m_values[IST_trig_source][i] = 5;      // immediate
        m_values[IST_init_continuous][i] = 1;
        m_values[IST_trig_count][i] = 1;
    }
    m_values[IST_qvibAddress][0] = 13;
    m_values[IST_fanDriveCtrl][0] = 1;
}

// An id or index outside the table returns hap_subopOutOfRange and leaves *value untouched: index
// 3 is the last one accepted, 4 is refused.
Qzl_Happening IstateStore::safeRead(IstId id, int index, Qzl_Int32* value) const {
    if (id < 0 || id >= IST_COUNT || index < 0 || index >= IST_MAX_INDEX) return hap_subopOutOfRange;
    *value = m_values[id][index];
    return hap_OK;
}

Qzl_Happening IstateStore::safeWrite(IstId id, int index, Qzl_Int32 value) {
    if (id < 0 || id >= IST_COUNT || index < 0 || index >= IST_MAX_INDEX) return hap_subopOutOfRange;
    m_values[id][index] = value;
    return hap_OK;
}

}  // namespace standin

bool QzlManager::GetGpibAddress(Qzl_Int32* address) const {
    *address = m_gpibAddress;
    return true;
}

bool QzlManager::SetGpibAddress(Qzl_Int32 address) {
    m_gpibAddress = address;
    return true;
}

void QzlInit() {
    if (istateStandin == nullptr) istateStandin = new standin::IstateStore;
    if (qzlManager == nullptr) qzlManager = new QzlManager;
    standin_trace("QzlInit");
}
