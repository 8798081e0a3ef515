// The interface registry: the instrument and emulated-GPIB names and logical
// units that the LAN instrument driver registers at its open, newest first.
#include <cstring>
#include <new>

#include "qzl/drivers/drvr_assert.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/kvil/kvil_os.h"

struct reg_hwconfig_struct {
    std::int32_t logical_unit;
    char symname[32];
    reg_hwconfig_struct* nextHwconfig;
};

namespace {

std::int32_t controllerBusAddress = 21;

reg_hwconfig_struct* reg_hwconfig_info = nullptr;
reg_hwconfig_struct* next_hwconfig_info = nullptr;
named_mutex* regHwconfig_mutex = nullptr;   // the interface registry's list (lockRegistry)
int reg_drvCfg_initialized = 0;

void initialize_reg_drvCfg() {
    std::int32_t err = 0;
    regHwconfig_mutex = inet_createMutex(nullptr, &err);
    DRVR_ASSERT(regHwconfig_mutex != nullptr);
}

bool pairGiven(const char* name, std::int32_t lu) { return !(name[0] == '\0' && lu == -1); }

reg_hwconfig_struct* newEntry(const char* name, std::int32_t lu) {
    auto* e = new (std::nothrow) reg_hwconfig_struct{};
    if (e == nullptr) return nullptr;
    e->logical_unit = lu;
    std::strncpy(e->symname, name, sizeof e->symname - 1);
    return e;
}

void lockRegistry() {
    std::int32_t r = inet_lockMutex(regHwconfig_mutex, 0);
    DRVR_ASSERT(r == 0);
}

// Unlinks and frees the entry with both name and unit; whether there was one.
bool removeEntry(const char* name, std::int32_t lu) {
    for (reg_hwconfig_struct** p = &reg_hwconfig_info; *p; p = &(*p)->nextHwconfig) {
        reg_hwconfig_struct* e = *p;
        if (e->logical_unit == lu && std::strcmp(e->symname, name) == 0) {
            *p = e->nextHwconfig;
            delete e;
            return true;
        }
    }
    return false;
}

}  // namespace

void kvil_setControllerBusAddress(std::int32_t address) { controllerBusAddress = address; }

int kvil_register_driverConfig(const char* instrument_name, std::int32_t instrument_lu, const char* qvib_name,
                               std::int32_t qvib_lu) {
    kvil_call_once(&reg_drvCfg_initialized, initialize_reg_drvCfg);
    if (instrument_name == nullptr) instrument_name = "";
    if (qvib_name == nullptr) qvib_name = "";
    reg_hwconfig_struct* inst = nullptr;
    reg_hwconfig_struct* gpib = nullptr;
    if (pairGiven(instrument_name, instrument_lu) && (inst = newEntry(instrument_name, instrument_lu)) == nullptr)
        return 9;
    if (pairGiven(qvib_name, qvib_lu) && (gpib = newEntry(qvib_name, qvib_lu)) == nullptr) {
        delete inst;
        return 9;
    }
    DRVR_ASSERT(inst != nullptr || gpib != nullptr);
    lockRegistry();
    if (inst) {
        inst->nextHwconfig = reg_hwconfig_info;
        reg_hwconfig_info = inst;
    }
    if (gpib) {
        gpib->nextHwconfig = reg_hwconfig_info;
        reg_hwconfig_info = gpib;
    }
    inet_unlockMutex(regHwconfig_mutex);
    return 0;
}

int kvil_unregister_driverConfig(const char* instrument_name, std::int32_t instrument_lu, const char* qvib_name,
                                 std::int32_t qvib_lu) {
    kvil_call_once(&reg_drvCfg_initialized, initialize_reg_drvCfg);
    if (instrument_name == nullptr) instrument_name = "";
    if (qvib_name == nullptr) qvib_name = "";
    lockRegistry();
    DRVR_ASSERT(reg_hwconfig_info != nullptr);
    bool gpibGiven = pairGiven(qvib_name, qvib_lu);
    bool instGiven = pairGiven(instrument_name, instrument_lu);
    DRVR_ASSERT(gpibGiven || instGiven);
    if (gpibGiven) {
        bool found = removeEntry(qvib_name, qvib_lu);
        DRVR_ASSERT(found);
    }
    if (instGiven) {
        bool found = removeEntry(instrument_name, instrument_lu);
        DRVR_ASSERT(found);
    }
    inet_unlockMutex(regHwconfig_mutex);
    return 0;
}

reg_hwconfig_struct* kvil_open_hwconfig() {
    kvil_call_once(&reg_drvCfg_initialized, initialize_reg_drvCfg);
    lockRegistry();
    next_hwconfig_info = reg_hwconfig_info;
    if (reg_hwconfig_info == nullptr) inet_unlockMutex(regHwconfig_mutex);
    return reg_hwconfig_info;
}

int kvil_getnext_hwconfig(reg_hwconfig_struct*, kvil_hwconfig_info* info) {
    reg_hwconfig_struct* e = next_hwconfig_info;
    if (e == nullptr) return 0;
    info->logical_unit = e->logical_unit;
    std::memcpy(info->symname, e->symname, sizeof info->symname);
    std::strcpy(info->cardname, "qvinst");
    info->location = 0;
    info->busaddr = controllerBusAddress;
    info->hwarg[0] = "";
    info->hwarg[1] = nullptr;
    info->visaname[0] = '\0';
    next_hwconfig_info = e->nextHwconfig;
    return 1;
}

void kvil_close_hwconfig(reg_hwconfig_struct*) { inet_unlockMutex(regHwconfig_mutex); }
