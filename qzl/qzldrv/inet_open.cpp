// Opening and closing the LAN instrument driver: the driver table, the
// driver entry with its buffers and named objects, and the handle's small
// registry of reporters and callbacks.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzl/core/hapreporter.h"
#include "qzl/drivers/drvr_errors.h"
#include "qzl/kvil/kvil_os.h"
#include "qzl/qzldrv/inet_internal.h"
#include "qzl/qzldrv/qvib_emul.h"

const char* const INET_TABLE_MUTEX_NAME = "inet_DrvTblMutex_for_QZL_Network_Driver_1997";

namespace {

struct InetDriverShared_Data {
    InetDriver_Handle* inetDriverTablePtr;  // newest first
    std::uint32_t inetAssignedDriverIds;
};
InetDriverShared_Data inetDriverShared_Data = {nullptr, 0};

MemoryHandle inetGlobalMemMgr = nullptr;
int inetGlobalMemMgrCnt = 0;
Qzl_Int32 driverProcessCounter = 0;

const Qzl_Happening userHappenings[4] = {hap_OK, hap_interrupted, hap_deadlocked, hap_systemError};

constexpr int MAX_DRIVER_IDS = 16;

}  // namespace

MemoryHandle inet_openMemMgr(Qzl_Int32* errorStatus) {
    if (inetGlobalMemMgr == nullptr) {
        inetGlobalMemMgr = os_memMgrOpen(nullptr, nullptr, 0, 0);
        if (inetGlobalMemMgr == nullptr) {
            *errorStatus = DRVR_ERR_OUT_OF_RESOURCES;
            return nullptr;
        }
    }
    ++inetGlobalMemMgrCnt;
    return inetGlobalMemMgr;
}

void inet_closeMemMgr(MemoryHandle mgr) {
    if (mgr == nullptr || --inetGlobalMemMgrCnt > 0) return;
    mgr->close(mgr);
    inetGlobalMemMgr = nullptr;
}

namespace {

bool luValid(Qzl_Int32 lu) { return lu == -1 || (lu >= 0 && lu <= 10000); }

// ---- the handle's registry -------------------------------------------------------------

Inet_Handle* handleOf(Drvr_Handle* d) { return reinterpret_cast<Inet_Handle*>(d); }

Qzl_Happening inet_registerHandle(Drvr_Handle* d, const char* name, void* external) {
    if (name == nullptr || std::strcmp(name, "hapreporter") != 0) return hap_systemError;
    handleOf(d)->hrHandle = static_cast<HrHandle*>(external);
    return hap_OK;
}

void* inet_getHandle(Drvr_Handle* d, const char* name) {
    if (name == nullptr || std::strcmp(name, "hapreporter") != 0) return nullptr;
    return handleOf(d)->hrHandle;
}

// The slot of a callback name; none for an unknown name.
Drvr_CallbackSlot slotOf(InetDriver_Handle* e, const char* name) {
    struct Row {
        const char* name;
        Drvr_CallbackSlot slot;
    };
    const Row rows[] = {
        {"MACNotify", {&e->MACNotify, &e->MACNotifyPtr}},
        {"RLCNotify", {&e->RLCNotify, &e->RLCNotifyPtr}},
        {"DCASNotify", {&e->DCASNotify, &e->DCASNotifyPtr}},
        {"GETNotify", {&e->GETNotify, &e->GETNotifyPtr}},
        {"SRQCNotify", {&e->SRQCNotify, &e->SRQCNotifyPtr}},
        {"UntermNotify", {&e->untermNotify, &e->untermNotifyPtr}},
        {"InterrNotify", {&e->interrNotify, &e->interrNotifyPtr}},
        {"DeadlockNotify", {&e->deadlockNotify, &e->deadlockNotifyPtr}},
    };
    if (name != nullptr)
        for (const Row& r : rows)
            if (std::strcmp(r.name, name) == 0) return r.slot;
    return {};
}

Qzl_Happening inet_registerFunction(Drvr_Handle* d, const char* name, Drvr_Function function, void* userPtr) {
    Inet_Handle* h = handleOf(d);
    InetDriver_Handle* e = h->shMemDrvrHandle;
    if (e == nullptr || inet_lockMutex(h->shMemHndlMutex, 0) != 0) return hap_systemError;
    bool stored = slotOf(e, name).store(function, userPtr);
    inet_unlockMutex(h->shMemHndlMutex);
    return stored ? hap_OK : hap_systemError;
}

Drvr_Function inet_getFunction(Drvr_Handle* d, const char* name, void** userPtr) {
    Inet_Handle* h = handleOf(d);
    InetDriver_Handle* e = h->shMemDrvrHandle;
    if (e == nullptr || inet_lockMutex(h->shMemHndlMutex, 0) != 0) return nullptr;
    Drvr_Function f = Drvr_Function::of(slotOf(e, name).load(userPtr));
    inet_unlockMutex(h->shMemHndlMutex);
    return f;
}

// ---- entries ------------------------------------------------------------------------------

void freeEntryMemory(InetDriver_Handle* e, MemoryHandle mgr) {
    if (e->biStruct1.buffer) mgr->free(mgr, e->biStruct1.buffer);
    if (e->biStruct2.buffer) mgr->free(mgr, e->biStruct2.buffer);
    if (e->boBottom) mgr->free(mgr, e->boBottom);
    mgr->free(mgr, e);
}

Qzl_Int32 inet_createDriverEntry(const char* instrument_name, Qzl_Int32 instrument_lu, const char* qvib_name,
                                 Qzl_Int32 qvib_lu, Qzl_Int32 bus_address, Qzl_Int32 input_size,
                                 Qzl_Int32 output_size, Qzl_Int32 max_connections, Qzl_Int32* driverId,
                                 Qzl_Int32* driverProcessId, InetDriver_Handle** entry) {
    *driverId = -1;
    *entry = nullptr;
    if (!luValid(instrument_lu) || !luValid(qvib_lu)) return DRVR_ERR_INVALID_ADDRESS;
    for (InetDriver_Handle* e = inetDriverShared_Data.inetDriverTablePtr; e; e = e->inetNextDriver) {
        if ((instrument_name[0] && std::strcmp(e->instrumentName, instrument_name) == 0) ||
            (instrument_lu != -1 && e->instrumentLu == instrument_lu) ||
            (qvib_name[0] && std::strcmp(e->qvibName, qvib_name) == 0) || (qvib_lu != -1 && e->qvibLu == qvib_lu))
            return DRVR_ERR_CHANNEL_ESTABLISHED;
    }
    int id = 0;
    while (id < MAX_DRIVER_IDS && (inetDriverShared_Data.inetAssignedDriverIds & (1u << id))) ++id;
    if (id == MAX_DRIVER_IDS) return DRVR_ERR_OUT_OF_RESOURCES;
    bool emulation = qvib_name[0] != '\0' || qvib_lu != -1;
    if (emulation && (bus_address < 0 || bus_address > 30)) return DRVR_ERR_INVALID_ADDRESS;
    if (input_size <= 0 || output_size <= 40) return DRVR_ERR_PARAMETER;

    Qzl_Int32 err = 0;
    MemoryHandle mgr = inet_openMemMgr(&err);
    if (mgr == nullptr) return err;
    auto* e = static_cast<InetDriver_Handle*>(mgr->calloc(mgr, 1, sizeof(InetDriver_Handle)));
    if (e != nullptr) {
        e->biStruct1.buffer = static_cast<Qzl_UInt16*>(mgr->malloc(mgr, std::size_t(input_size) * 2 + 2));
        e->biStruct2.buffer = static_cast<Qzl_UInt16*>(mgr->malloc(mgr, std::size_t(input_size) * 2 + 2));
        e->boBottom = static_cast<Qzl_UInt8*>(mgr->malloc(mgr, std::size_t(output_size) + 2));
    }
    if (e == nullptr || !e->biStruct1.buffer || !e->biStruct2.buffer || !e->boBottom) {
        if (e) freeEntryMemory(e, mgr);
        inet_closeMemMgr(mgr);
        return DRVR_ERR_OUT_OF_RESOURCES;
    }
    Qzl_Int32 regErr = kvil_register_driverConfig(instrument_name, instrument_lu, qvib_name, qvib_lu);
    if (regErr != 0) {
        freeEntryMemory(e, mgr);
        inet_closeMemMgr(mgr);
        return regErr;
    }
    e->registered = true;
    std::snprintf(e->instrumentName, sizeof e->instrumentName, "%s", instrument_name);
    std::snprintf(e->qvibName, sizeof e->qvibName, "%s", qvib_name);
    e->instrumentLu = instrument_lu;
    e->qvibLu = qvib_lu;
    e->qvibEmulAllowed = emulation;
    e->driverProcessId = driverProcessCounter++;
    e->maxConnections = Qzl_Int16(max_connections);
    e->driverId = id;
    e->driverStatus = -1;
    e->shMemMgrHandle = mgr;
    for (Inet_BiStruct* b : {&e->biStruct1, &e->biStruct2}) {
        b->ptr = b->buffer;
        b->room = input_size;
        b->getChBlocked = false;
    }
    e->biStruct = &e->biStruct1;
    e->getChStruct = &e->biStruct2;
    e->getChPtr = e->biStruct2.buffer;
    e->inBuffSize = input_size;
    mepe_init(&e->mx, nullptr, e);  // the binding is set by the message exchange
    e->busAddress = Qzl_UInt8(bus_address);
    e->boFill = e->boEnd = e->boEmpty = e->boBottom;
    e->boTop = e->boBottom + output_size;
    e->boCRoom = output_size - 1;
    e->boCode = BO_NEXT_COMMAND;
    e->trCode = TR_DISCARD_LOOP;
    e->inetNextDriver = inetDriverShared_Data.inetDriverTablePtr;
    inetDriverShared_Data.inetDriverTablePtr = e;
    inetDriverShared_Data.inetAssignedDriverIds |= 1u << id;
    *driverId = id;
    *driverProcessId = e->driverProcessId;
    *entry = e;
    return 0;
}

Qzl_Int32 inet_closeDriverEntry(InetDriver_Handle* e) {
    InetDriver_Handle** p = &inetDriverShared_Data.inetDriverTablePtr;
    while (*p && *p != e) p = &(*p)->inetNextDriver;
    if (*p == nullptr) return DRVR_ERR_SYSTEM;
    *p = e->inetNextDriver;
    e->inetNextDriver = nullptr;
    e->driverStatus = 1;
    inet_wakeServers(e, SRV_WAIT_ANY);  // waiting links see the closed driver
    if (e->registered) {
        kvil_unregister_driverConfig(e->instrumentName, e->instrumentLu, e->qvibName, e->qvibLu);
        e->registered = false;
    }
    inet_closeDrvClbkThread(e);
    if (e->clbkQueueSem) inet_closeSemaphore(e->clbkQueueSem);
    if (e->clbkQueueMutex) inet_closeMutex(e->clbkQueueMutex);
    if (e->clbkQueueWaitEvent) inet_closeEvent(e->clbkQueueWaitEvent);
    if (e->serverListMutex) inet_closeMutex(e->serverListMutex);
    if (e->driverWaitEvent) inet_closeEvent(e->driverWaitEvent);
    e->clbkQueueSem = nullptr;
    e->clbkQueueMutex = nullptr;
    e->clbkQueueWaitEvent = nullptr;
    e->serverListMutex = nullptr;
    e->driverWaitEvent = nullptr;
    e->qzlDrvrHandle = nullptr;
    // The memory manager goes with the entry, which the last link may free later.
    if (e->sessionConnectCnt == 0) inet_closeDriverHandle(e, e->shMemMgrHandle);
    return 0;
}

// closeMode 2: the caller holds the driver-table mutex already.
void inet_closeDriver(Inet_Handle* h, int closeMode) {
    if (h == nullptr) return;
    if (closeMode != 2 && h->globalMutex) inet_lockMutex(h->globalMutex, INET_LONG_WAIT_MS);
    bool dataLocked = h->shMemHndlMutex && inet_lockMutex(h->shMemHndlMutex, INET_LONG_WAIT_MS) == 0;
    if (h->shMemDrvrHandle) inet_closeDriverEntry(h->shMemDrvrHandle);
    h->shMemDrvrHandle = nullptr;
    if (h->shMemHndlMutex) {
        if (dataLocked) inet_unlockMutex(h->shMemHndlMutex);
        inet_closeMutex(h->shMemHndlMutex);
    }
    if (h->globalMutex) {
        inet_unlockMutex(h->globalMutex);
        inet_closeMutex(h->globalMutex);
    }
    h->memMgrHandle->free(h->memMgrHandle, h);
}

Qzl_Int32 openObjects(Inet_Handle* h, InetDriver_Handle* e) {
    char name[64];
    Qzl_Int32 err = 0;
    auto id = std::uintptr_t(e->driverId), pid = std::uintptr_t(e->driverProcessId);
    inet_createName(name, "inet_ShMemHndlMutex", id, pid);
    if (!(h->shMemHndlMutex = e->shMemHndlMutex = inet_createMutex(name, &err))) return err;
    inet_createName(name, "inet_DrvWaitEvent", id, pid);
    if (!(e->driverWaitEvent = inet_createEvent(name, &err))) return err;
    inet_createName(name, "inet_DrvClbkSem", id, pid);
    if (!(e->clbkQueueSem = inet_createSemaphore(0, INET_CLBK_QUEUE_MAX, name, &err))) return err;
    inet_createName(name, "inet_DrvClbkMutex", id, pid);
    if (!(e->clbkQueueMutex = inet_createMutex(name, &err))) return err;
    inet_createName(name, "inet_DrvClbkWaitEvent", id, pid);
    if (!(e->clbkQueueWaitEvent = inet_createEvent(name, &err))) return err;
    inet_createName(name, "inet_SrvListMutex", id, pid);
    if (!(e->serverListMutex = inet_createMutex(name, &err))) return err;
    return 0;
}

}  // namespace

void inet_createName(char* buffer, const char* prefix, std::uintptr_t num1, std::uintptr_t num2) {
    std::snprintf(buffer, 64, "%s_%08lx_%08lx", prefix, static_cast<unsigned long>(num1),
                  static_cast<unsigned long>(num2));
}

Qzl_Happening inet_getUserHappening(Inet_Handle*, Qzl_Int32 index) {
    return index >= 0 && index < 4 ? userHappenings[index] : hap_systemError;
}

Inet_Handle* inet_handleOf(STREAM* s) { return reinterpret_cast<Inet_Handle*>(s); }

Inet_Handle* qvinetdr_openMSWin(const char* instrument_name, Qzl_Int32 instrument_lu, const char* qvib_name,
                                Qzl_Int32 qvib_lu, Qzl_Int32 bus_address, Qzl_Int32 input_size,
                                Qzl_Int32 output_size, Qzl_Int32 max_connections, MemoryHandle memMgrHandle,
                                Inet_ConnectNotify firstConnectClbk, void* firstConnectPtr,
                                Qzl_Int32* open_status) {
    auto* h = static_cast<Inet_Handle*>(memMgrHandle->calloc(memMgrHandle, 1, sizeof(Inet_Handle)));
    if (h == nullptr) {
        *open_status = DRVR_ERR_OUT_OF_RESOURCES;
        return nullptr;
    }
    h->drvr.stream.vectors = &inet_vectors;
    h->drvr.stream.getChar = inet_vectors.getChar;
    h->drvr.registerHandle = inet_registerHandle;
    h->drvr.getHandle = inet_getHandle;
    h->drvr.registerFunction = inet_registerFunction;
    h->drvr.getFunction = inet_getFunction;
    h->driverType = 1;
    h->memMgrHandle = memMgrHandle;
    h->biDwell = h->boDwell = 41;
    h->driverID = -1;
    Qzl_Int32 err = 0;
    h->globalMutex = inet_createMutex(INET_TABLE_MUTEX_NAME, &err);
    if (h->globalMutex == nullptr) {
        memMgrHandle->free(memMgrHandle, h);
        *open_status = err;
        return nullptr;
    }
    inet_lockMutex(h->globalMutex, 0);
    if (instrument_name == nullptr) instrument_name = "";
    if (qvib_name == nullptr) qvib_name = "";
    Qzl_Int32 driverProcessId = 0;
    InetDriver_Handle* e = nullptr;
    err = inet_createDriverEntry(instrument_name, instrument_lu, qvib_name, qvib_lu, bus_address, input_size,
                                 output_size, max_connections, &h->driverID, &driverProcessId, &e);
    if (err == 0) {
        h->shMemDrvrHandle = e;
        e->qzlDrvrHandle = h;
        e->globalMutex = h->globalMutex;
        e->connectNotify = firstConnectClbk;
        e->connectNotifyPtr = firstConnectPtr;
        err = openObjects(h, e);
    }
    if (err == 0) err = inet_createDrvClbkThread(e);
    if (err != 0) {
        inet_closeDriver(h, 2);
        *open_status = err;
        return nullptr;
    }
    e->driverStatus = 0;
    if (inet_unlockMutex(h->globalMutex) != 0) {
        inet_closeDriver(h, 1);
        *open_status = DRVR_ERR_SYNTAX;
        return nullptr;
    }
    *open_status = 0;
    return h;
}

Drvr_Handle* inet_open(const char* instrument_name, Qzl_Int32 instrument_lu, const char* qvib_name,
                       Qzl_Int32 qvib_lu, Qzl_Int32 bus_address, Qzl_Int32 input_size, Qzl_Int32 output_size,
                       Qzl_Int32 max_connections, MemoryHandle memMgrHandle, Inet_ConnectNotify firstConnectClbk,
                       void* firstConnectPtr, Qzl_Int32* open_status) {
    Qzl_Int32 status = 0;
    Inet_Handle* h = qvinetdr_openMSWin(instrument_name, instrument_lu, qvib_name, qvib_lu, bus_address, input_size,
                                        output_size, max_connections, memMgrHandle, firstConnectClbk,
                                        firstConnectPtr, &status);
    if (h == nullptr) {
        if (open_status) *open_status = status != 0 ? status : DRVR_ERR_NOT_FOUND;
        return nullptr;
    }
    h->getUserHappening = inet_getUserHappening;
    h->savedClose = inet_vectors.close;
    if (open_status) *open_status = 0;
    return &h->drvr;
}

void inet_close(STREAM* s) {
    if (s != nullptr) inet_closeDriver(inet_handleOf(s), 1);
}

Qzl_Int32 inet_findDriverEntry(const char* deviceName, Qzl_Int32 devPrimAddr, Qzl_Int32* serverId,
                               Qzl_Int32* instPrimAddr, Qzl_Int32* sessType, InetDriver_Handle** entry) {
    *entry = nullptr;
    if (deviceName == nullptr || deviceName[0] == '\0') return DRVR_ERR_INVALID_ADDRESS;
    char* end = nullptr;
    long lu = std::strtol(deviceName, &end, 0);
    bool isLu = *end == '\0' && lu >= 0;
    InetDriver_Handle* found = nullptr;
    Qzl_Int32 type = 0;
    for (InetDriver_Handle* e = inetDriverShared_Data.inetDriverTablePtr; e && !found; e = e->inetNextDriver) {
        bool inst = isLu ? e->instrumentLu == lu : (e->instrumentName[0] && std::strcmp(e->instrumentName, deviceName) == 0);
        bool bus = isLu ? e->qvibLu == lu : (e->qvibName[0] && std::strcmp(e->qvibName, deviceName) == 0);
        if (inst) {
            // a logical unit needs a device address, a name must have none
            if (isLu ? devPrimAddr == -1 : devPrimAddr != -1) return DRVR_ERR_INVALID_ADDRESS;
            found = e;
            type = LAN_INST;
        } else if (bus) {
            found = e;
            type = devPrimAddr == -1 ? LAN_INTERFACE : LAN_DEVICE;
        }
    }
    if (found == nullptr) return DRVR_ERR_INVALID_ADDRESS;
    if (found->sessionConnectCnt >= found->maxConnections) return DRVR_ERR_OUT_OF_RESOURCES;
    *serverId = found->driverId;
    *instPrimAddr = found->busAddress;
    *sessType = type;
    *entry = found;
    return 0;
}

void inet_closeDriverHandle(InetDriver_Handle* e, MemoryHandle) {
    qvibEmul_close(e, e->shMemMgrHandle);
    if (e->driverClbkHandle) {  // its items went when its thread stopped
        e->driverClbkHandle->~InetClbk_Handle();
        e->shMemMgrHandle->free(e->shMemMgrHandle, e->driverClbkHandle);
        e->driverClbkHandle = nullptr;
    }
    inetDriverShared_Data.inetAssignedDriverIds &= ~(1u << e->driverId);
    MemoryHandle mgr = e->shMemMgrHandle;
    freeEntryMemory(e, mgr);
    inet_closeMemMgr(mgr);
}

void inet_signalDriver(InetDriver_Handle* e, bool isDriverProcess) {
    if (!isDriverProcess && e->serverLid != nullptr)
        inet_setEvent(e->serverLid->driverWaitEvent);
    else if (e->driverWaitEvent)
        inet_setEvent(e->driverWaitEvent);
}

std::uint8_t inet_serverBlocked(InetDriver_Handle* e) {
    std::uint8_t bits = 0;
    for (QzlInet_Lid* l = e->openServerLids; l; l = l->nextLid) bits |= l->waitBits;
    return bits;
}

void inet_wakeServers(InetDriver_Handle* e, std::uint8_t conditions) {
    InetServerWakes wakes;
    wakes.take(e, conditions);
    wakes.give();
}

// A link marked woken consumes its event even after its wait has timed out
// (server_WaitEvent), so the event outlives the release of the mutex.
void InetServerWakes::take(InetDriver_Handle* e, std::uint8_t conditions) {
    for (QzlInet_Lid* l = e->openServerLids; l; l = l->nextLid) {
        if ((l->waitBits & conditions) == 0) continue;
        l->waitBits = 0;
        if (l->woken) continue;
        l->woken = true;
        if (count_ < kKept)
            events_[count_++] = l->linkWaitEvent;
        else
            inet_setEvent(l->linkWaitEvent);
    }
}

void InetServerWakes::give() {
    for (int i = 0; i < count_; ++i) inet_setEvent(events_[i]);
    count_ = 0;
}
