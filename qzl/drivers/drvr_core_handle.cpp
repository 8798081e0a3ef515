// Creating, opening, closing and freeing a core handle; the callback registry.
#include <initializer_list>
#include <cstring>
#include <new>

#include "qzl/drivers/drvr_assert.h"
#include "qzl/drivers/drvr_core.h"
#include "qzl/drivers/drvr_os.h"

// The core lends the reader copies of its block's codes (drvr_coreLendRun),
// which any taking of the handle lock ends: the block itself belongs to the
// transport, which a device clear from another task may take back at any
// time.
const STREAMVectors drvr_coreVectors = {
    drvr_openNull,         drvr_coreCloseDrvr,     drvr_coreGetChar,     drvr_coreUngetChar,
    drvr_coreGetBlock,     drvr_corePutChar,       drvr_corePutBlock,    drvr_corePutBlockUnbuff,
    drvr_corePutCall,      drvr_corePutWait,       drvr_coreControl,     drvr_coreStatus,
    drvr_coreSpollSet,     drvr_coreSpollClear,    drvr_coreSpollRead,   drvr_coreSpollEnSet,
    drvr_coreSpollEnRead,  drvr_coreLendRun,
};

namespace {

constexpr std::uint32_t CLOSE_DELAY_LAN = 0x11E10;
constexpr std::uint32_t CLOSE_DELAY_USB = 0x1FE10;

void free_handle_resources(Drvr_Core* h, std::int32_t currentOp, bool& handleLocked) {
    std::int32_t first = DRVR_ERR_NONE;
    auto check = [&](std::int32_t err) {
        if (err && err != DRVR_ERR_INVALID_HANDLE) DRVR_REPORT(h, &err, currentOp, &first, "free_handle_resources");
    };
    for (named_csem** sem : {&h->sigAllExitSem, &h->actionDelaySem, &h->rstDrvrDelaySem})
        if (*sem) check(drvr_coreDestroySemaphore(sem));
    for (Drvr_Sync** sync : {&h->connectNotifySync, &h->DCASNotifySync, &h->untermNotifySync, &h->interrNotifySync})
        check(drvr_coreDestroySync(h, sync));
    for (named_csem** sem : {&h->outputBlockedSem, &h->inputBlockedSem, &h->readWaitSem, &h->writeWaitSem,
                             &h->statctrlWaitSem})
        if (*sem) check(drvr_coreDestroySemaphore(sem));
    check(drvr_coreDestroyHndlLock(h, currentOp, handleLocked));
    h->driverState = DRVRSTATE_CLOSED;
    h->magicCookie = 0;
    drvr_memFree(h->memMgrHandle, h);
}

Qzl_Happening coreRegisterHandle(Drvr_Handle* h, const char* n, void* p) { return drvr_coreRegisterHandle(h, n, p); }

}  // namespace

Drvr_Core* drvr_coreOpenInit(MemoryHandle memMgrHandle, std::int32_t driverType, const Drvr_Transport* transport,
                             std::size_t handleSize, std::int32_t* open_status) {
    *open_status = DRVR_ERR_NONE;
    if (handleSize < sizeof(Drvr_Core)) handleSize = sizeof(Drvr_Core);
    void* mem = drvr_memAlloc(memMgrHandle, handleSize);
    if (!mem) {
        *open_status = DRVR_ERR_OUT_OF_RESOURCES;
        return nullptr;
    }
    std::memset(mem, 0, handleSize);
    Drvr_Core* h = static_cast<Drvr_Core*>(mem);
    h->drvr.stream.vectors = &drvr_coreVectors;
    h->drvr.stream.getChar = drvr_coreVectors.getChar;
    h->drvr.sdbgInfo = nullptr;
    h->drvr.registerHandle = coreRegisterHandle;
    h->drvr.getHandle = drvr_coreGetHandle;
    h->drvr.registerFunction = drvr_coreRegisterFunction;
    h->drvr.getFunction = drvr_coreGetFunction;
    h->driverType = driverType;
    h->memMgrHandle = memMgrHandle;
    h->magicCookie = DRVR_MAGIC_COOKIE;
    h->nextGetChar = h->savedGetChar = h->savedRelChar = LEX_INVALID_CHAR;
    h->getCountStart = h->getCount = -1;
    h->abortGetChar = LEX_EOF;
    h->lentRun.lend(h->lentCodes, h->lentCodes, false);  // lends nothing yet
    h->transport = transport;

    std::int32_t err = DRVR_ERR_NONE;
    h->hndlMutex = inet_createMutex(nullptr, &err);
    bool usb = drvr_coreIsUsb(h);
    if (!err) err = drvr_coreCreateSemaphore(&h->sigAllExitSem, 0);
    if (!err) err = drvr_coreCreateSemaphore(&h->actionDelaySem, 0);
    if (!err) err = drvr_coreCreateSemaphore(&h->rstDrvrDelaySem, 0);
    if (usb) {
        if (!err) h->DCASNotifySync = drvr_coreCreateSync(h, &err);
        if (!err) h->untermNotifySync = drvr_coreCreateSync(h, &err);
        if (!err) h->interrNotifySync = drvr_coreCreateSync(h, &err);
    } else {
        if (!err) h->connectNotifySync = drvr_coreCreateSync(h, &err);
        if (!err) h->DCASNotifySync = drvr_coreCreateSync(h, &err);
    }
    if (!err) err = drvr_coreCreateSemaphore(&h->outputBlockedSem, 0);
    if (!err) err = drvr_coreCreateSemaphore(&h->inputBlockedSem, 0);
    if (!err) err = drvr_coreCreateSemaphore(&h->readWaitSem, 0);
    if (!err) err = drvr_coreCreateSemaphore(&h->writeWaitSem, 0);
    if (!err) err = drvr_coreCreateSemaphore(&h->statctrlWaitSem, 0);
    bool locked = false;
    if (!err) err = drvr_coreStartDrvrAction(h, DRVRSTATE_OPENING, 0, 0, false, DRVROP_OPEN, locked);
    if (!err) {
        err = drvr_coreUnlockHndl(h, locked);
        if (err) drvr_coreEndDrvrAction(h, DRVRSTATE_OPENING, DRVROP_OPEN, locked);
    }
    if (err) {
        *open_status = DRVR_ERR_NUM(err);
        free_handle_resources(h, DRVROP_OPEN, locked);
        return nullptr;
    }
    return h;
}

std::int32_t drvr_coreConnectCallout(Drvr_Core* h, Drvr_ConnectNotify connectNotify, void* connectNotifyPtr) {
    if (drvr_coreIsUsb(h)) return DRVR_ERR_NONE;
    if (!connectNotify) return DRVR_ERR_PARAMETER;
    h->connectNotify = connectNotify;
    h->connectNotifyPtr = connectNotifyPtr;
    return connectNotify(&h->drvr, true, connectNotifyPtr);
}

std::int32_t drvr_coreOpenComplete(Drvr_Core* h, std::int32_t* open_status) {
    std::int32_t first = DRVR_ERR_NONE;
    if (*open_status) {
        std::int32_t err = *open_status;
        DRVR_REPORT(h, &err, DRVROP_OPEN, &first, "MODULE_OPENCOMPLETE");
    }
    bool locked = false;
    std::int32_t err = drvr_coreEndDrvrAction(h, DRVRSTATE_OPENING, DRVROP_OPEN, locked);
    if (err) {
        std::int32_t status = *open_status;
        DRVR_REPORT(h, &err, DRVROP_OPEN, &status, "MODULE_OPENCOMPLETE");
    }
    if (*open_status == 0) {
        drvr_coreUnlockHndl(h, locked);
    } else {
        drvr_coreCloseRoutine(h, &locked);
    }
    return *open_status;
}

STREAM* drvr_openNull(STREAM*) {
    std::int32_t err = DRVR_ERR_NOT_SUPPORTED, first = 0;
    DRVR_REPORT(nullptr, &err, DRVROP_OPEN, &first, "MODULE_OPENNULL");
    return nullptr;
}

void drvr_coreCloseDrvr(STREAM* s) { drvr_coreCloseRoutine(drvr_core(s), nullptr); }

std::int32_t drvr_coreCloseRoutine(Drvr_Core* h, bool* handleLockedArg) {
    std::int32_t first = DRVR_ERR_NONE;
    const char* routine = "MODULE_CLOSEROUTINE";
    bool localLocked = false;
    bool& locked = handleLockedArg ? *handleLockedArg : localLocked;
    if (!drvr_coreValidHandle(h)) {
        std::int32_t err = DRVR_ERR_INVALID_HANDLE;
        return DRVR_REPORT(nullptr, &err, DRVROP_CLOSE, &first, routine);
    }
    std::int32_t err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, locked);
    if (err) return DRVR_REPORT(h, &err, DRVROP_CLOSE, &first, routine);
    if (h->driverState & DRVRSTATE_CLOSE_MASK) {
        // Another close got there first.
        err = DRVR_ERR_INVALID_HANDLE;
        DRVR_REPORT(h, &err, DRVROP_CLOSE, &first, routine);
        drvr_coreUnlockHndl(h, locked);
        return first;
    }
    h->driverState |= DRVRSTATE_CLOSING;
    std::uint32_t delay = drvr_coreIsUsb(h) ? CLOSE_DELAY_USB : CLOSE_DELAY_LAN;
    err = drvr_coreStartDrvrAction(h, DRVRSTATE_CLOSING, delay, DRVRSTATE_CLOSED, false, DRVROP_CLOSE, locked);
    if (err) DRVR_REPORT(h, &err, DRVROP_CLOSE, &first, routine);
    drvr_coreCompleteSync(h, h->connectNotifySync, locked);
    if (h->transport->closeDriver) {
        err = h->transport->closeDriver(h, true, locked);
        if (err) DRVR_REPORT(h, &err, DRVROP_CLOSE, &first, routine);
    }
    drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, locked);
    err = drvr_coreAbortInputOutput(h, DRVR_ERR_INVALID_HANDLE, drvr_abortAll(false), drvr_abortAll(false),
                                    DRVROP_CLOSE, locked);
    if (err) DRVR_REPORT(h, &err, DRVROP_CLOSE, &first, routine);
    err = drvr_coreWaitAllExitDriver(h, DRVROP_CLOSE, locked);
    if (err) DRVR_REPORT(h, &err, DRVROP_CLOSE, &first, routine);
    DRVR_ASSERT(h->driverUseCount == 0);
    DRVR_ASSERT(h->readCurrentOp == 0 && h->writeCurrentOp == 0 && h->statctrlCurrentOp == 0);
    DRVR_ASSERT(h->readWaitCnt == 0 && h->writeWaitCnt == 0 && h->statctrlWaitCnt == 0);
    DRVR_ASSERT(!h->sigInputDone && !h->sigOutputDone);
    DRVR_ASSERT(h->driverExitActions == 0);
    if (h->transport->closeDriver) {
        err = h->transport->closeDriver(h, false, locked);
        if (err) DRVR_REPORT(h, &err, DRVROP_CLOSE, &first, routine);
    }
    drvr_coreUnlockHndl(h, locked);
    free_handle_resources(h, DRVROP_CLOSE, locked);
    return first;
}

// ---- registry ----------------------------------------------------------------------------------

Qzl_Happening drvr_coreRegisterHandle(Drvr_Handle* dh, const char* handleName, void* hapRepHandle) {
    Drvr_Core* h = drvr_core(dh);
    bool locked = true;
    std::int32_t first = drvr_coreEnterDriver(h, DRVRLOCK_STATCTRL, DRVROP_REGISTERHANDLE, locked);
    if (first) return hap_systemError;
    Qzl_Happening hap = hap_OK;
    if (handleName && std::strcmp(handleName, "hapreporter") == 0) {
        h->hrHandle = hapRepHandle;
    } else {
        std::int32_t err = DRVR_ERR_PARAMETER;
        DRVR_REPORT(h, &err, DRVROP_REGISTERHANDLE, &first, "MODULE_REGISTERHANDLE");
        hap = hap_systemError;
    }
    std::int32_t exitErr = first;
    drvr_coreExitDriver(h, DRVRLOCK_STATCTRL, DRVROP_REGISTERHANDLE, &exitErr, locked);
    if (exitErr && !first) hap = hap_systemError;
    return hap;
}

void* drvr_coreGetHandle(Drvr_Handle* dh, const char* handleName) {
    Drvr_Core* h = drvr_core(dh);
    bool locked = true;
    if (drvr_coreEnterDriver(h, DRVRLOCK_STATCTRL, DRVROP_GETHANDLE, locked)) return nullptr;
    void* result = (handleName && std::strcmp(handleName, "hapreporter") == 0) ? h->hrHandle : nullptr;
    std::int32_t exitErr = 0;
    drvr_coreExitDriver(h, DRVRLOCK_STATCTRL, DRVROP_GETHANDLE, &exitErr, locked);
    return result;
}

namespace {

// The slot a registry name stands for; none for an unknown name.
Drvr_CallbackSlot registrySlot(Drvr_Core* h, const char* name) {
    struct Entry {
        const char* name;
        Drvr_CallbackSlot slot;
        bool usbOnly;
    };
    const Entry entries[] = {
        {"DCASNotify", {&h->DCASNotify, &h->DCASNotifyPtr}, false},
        {"ErrorNotify", {&h->errorNotify, &h->errorNotifyPtr}, false},
        {"SRQCNotify", {&h->SRQCNotify, &h->SRQCNotifyPtr}, false},
        {"RLCNotify", {&h->RLCNotify, &h->RLCNotifyPtr}, true},
        {"GETNotify", {&h->GETNotify, &h->GETNotifyPtr}, true},
        {"UntermNotify", {&h->untermNotify, &h->untermNotifyPtr}, true},
        {"InterrNotify", {&h->interrNotify, &h->interrNotifyPtr}, true},
        {"DeadlockNotify", {&h->deadlockNotify, &h->deadlockNotifyPtr}, true},
    };
    if (!name) return {};
    for (const Entry& e : entries) {
        if (e.usbOnly && !drvr_coreIsUsb(h)) continue;
        if (std::strcmp(e.name, name) == 0) return e.slot;
    }
    return {};
}

}  // namespace

Qzl_Happening drvr_coreRegisterFunction(Drvr_Handle* dh, const char* functionName, Drvr_Function functionPtr,
                                        void* userPtr) {
    Drvr_Core* h = drvr_core(dh);
    bool locked = true;
    std::int32_t first = drvr_coreEnterDriver(h, DRVRLOCK_STATCTRL, DRVROP_REGISTERFUNCTION, locked);
    if (first) return hap_systemError;
    Qzl_Happening hap = hap_OK;
    bool handled = false;
    if (h->transport->regFunctionExt) {
        std::int32_t ext = h->transport->regFunctionExt(h, functionName, functionPtr, userPtr, &hap);
        if (DRVR_ERR_NUM(ext) == DRVR_ERR_NOTHING_TO_DO) {
            handled = true;
        } else if (ext) {
            handled = true;
            if (hap == hap_OK) hap = hap_systemError;
            DRVR_REPORT(h, &ext, DRVROP_REGISTERFUNCTION, &first, "MODULE_REGISTERFUNCTION");
        }
    }
    if (!handled) {
        if (!registrySlot(h, functionName).store(functionPtr, userPtr)) {
            std::int32_t err = DRVR_ERR_PARAMETER;
            DRVR_REPORT(h, &err, DRVROP_REGISTERFUNCTION, &first, "MODULE_REGISTERFUNCTION");
            hap = hap_systemError;
        }
    }
    std::int32_t exitErr = first;
    drvr_coreExitDriver(h, DRVRLOCK_STATCTRL, DRVROP_REGISTERFUNCTION, &exitErr, locked);
    if (exitErr && !first) hap = hap_systemError;
    return hap;
}

Drvr_Function drvr_coreGetFunction(Drvr_Handle* dh, const char* functionName, void** userPtr) {
    Drvr_Core* h = drvr_core(dh);
    bool locked = true;
    std::int32_t first = drvr_coreEnterDriver(h, DRVRLOCK_STATCTRL, DRVROP_GETFUNCTION, locked);
    if (first) return nullptr;
    Drvr_Function result = nullptr;
    bool handled = false;
    if (h->transport->getFunctionExt) {
        std::int32_t ext = h->transport->getFunctionExt(h, functionName, &result, userPtr);
        if (DRVR_ERR_NUM(ext) == DRVR_ERR_NOTHING_TO_DO) {
            handled = true;
        } else if (ext) {
            handled = true;
            result = nullptr;
            DRVR_REPORT(h, &ext, DRVROP_GETFUNCTION, &first, "MODULE_GETFUNCTION");
        }
    }
    if (!handled) {
        Drvr_CallbackSlot slot = registrySlot(h, functionName);
        if (slot.exists()) {
            result = Drvr_Function::of(slot.load(userPtr));
        } else {
            std::int32_t err = DRVR_ERR_PARAMETER;
            DRVR_REPORT(h, &err, DRVROP_GETFUNCTION, &first, "MODULE_GETFUNCTION");
        }
    }
    std::int32_t exitErr = first;
    drvr_coreExitDriver(h, DRVRLOCK_STATCTRL, DRVROP_GETFUNCTION, &exitErr, locked);
    return result;
}
