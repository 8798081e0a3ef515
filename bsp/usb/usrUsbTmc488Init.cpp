#include "bsp/usb/usrUsbTmc488Init.h"

#include <cstdio>
#include <cstdlib>

#include "platform/iolib.h"

namespace {

struct Identifier {
    bool usbTmc488DevFree = true;
    USB_TMC488_DEV* pTmc488Dev = nullptr;
};

struct Module {
    int usbTmc488DrvNum = 0;
    LIST_HEAD usbTmc488List{};
    SEM_ID usbTmc488ListMutex = nullptr;   // the list of devices
    SEM_ID usbTmc488Mutex = nullptr;       // guards nothing: created and deleted with the layer, never taken
    USB_TMC488_ATTACH_NOTIFY usbTmc488DevAttachFuncPtr = nullptr;
    Identifier usbTmc488DeviceTbl[USB_TMC488_MAX_DEVICES];
};
Module mod;

USB_TMC488_DEV* asDev(long file) { return reinterpret_cast<USB_TMC488_DEV*>(file); }

// ---- I/O-system entry points ---------------------------------------------------------------
STATUS removeEntry(DEV_HDR* dev) { return usbTmc488DevDelete(reinterpret_cast<USB_TMC488_DEV*>(dev)); }

long openEntry(DEV_HDR* hdr, const char*, int, int) {
    auto* dev = reinterpret_cast<USB_TMC488_DEV*>(hdr);
    if (dev->devMutex == nullptr || ossMutexTake(dev->devMutex, OSS_BLOCK) != OK) return ERROR;
    ++dev->numOpen;
    SIO_CHAN* chan = dev->pSioChan;
    int status = chan == nullptr ? ERROR : chan->pDrvFuncs->ioctl(chan, USB_TMC488_OPEN, nullptr);
    ossMutexRelease(dev->devMutex);
    return status == ERROR ? ERROR : reinterpret_cast<long>(dev);
}

STATUS closeEntry(long file) {
    USB_TMC488_DEV* dev = asDev(file);
    if (ossMutexTake(dev->devMutex, OSS_BLOCK) != OK) return ERROR;
    --dev->numOpen;
    ossMutexRelease(dev->devMutex);
    return OK;
}

int transfer(USB_TMC488_DEV* dev, char* buffer, size_t bytes, uint8_t isRead) {
    if (ossMutexTake(dev->devMutex, OSS_BLOCK) != OK) return ERROR;   // deleted meanwhile
    int status = ERROR;
    if (dev->pSioChan != nullptr) {
        dev->buff = reinterpret_cast<uint8_t*>(buffer);
        dev->bufSize = uint32_t(bytes);
        dev->IsRead = isRead;
        status = dev->pSioChan->pDrvFuncs->txStartup(dev->pSioChan);
    }
    ossMutexRelease(dev->devMutex);
    return status;
}

int readEntry(long file, char* buffer, size_t bytes) { return transfer(asDev(file), buffer, bytes, 1); }
int writeEntry(long file, char* buffer, size_t bytes) { return transfer(asDev(file), buffer, bytes, 0); }

int ioctlEntry(long file, int request, void* arg) {
    USB_TMC488_DEV* dev = asDev(file);
    if (ossMutexTake(dev->devMutex, OSS_BLOCK) != OK) return ERROR;
    SIO_CHAN* chan = dev->pSioChan;
    int status = chan == nullptr || chan->pDrvFuncs->ioctl == nullptr ? ERROR : chan->pDrvFuncs->ioctl(chan, request, arg);
    ossMutexRelease(dev->devMutex);
    return status;
}

// ---- channel callbacks ----------------------------------------------------------------------
STATUS txCallback(void* arg, void* out) {
    auto* dev = static_cast<USB_TMC488_DEV*>(arg);
    auto* record = reinterpret_cast<USB_TMC488_MSG_OUT*>(dev->buff);
    if (record != nullptr) {
        record->IsRead = dev->IsRead;
        record->actLen = dev->bufSize;
    }
    *static_cast<USB_TMC488_MSG_OUT**>(out) = record;
    return OK;
}

STATUS rxCallback(void* arg, void* data) {
    auto* dev = static_cast<USB_TMC488_DEV*>(arg);
    auto* bytes = static_cast<uint8_t*>(data);
    dev->srq = {bytes[0], bytes[1]};
    if (dev->puttSvcRqCallback != nullptr) dev->puttSvcRqCallback(dev->putSvcRqArg, bytes);
    return OK;
}

// ---- attach processing (class driver's client thread, its module lock held) -------------------
void attached(SIO_CHAN* chan) {
    int n = -1;
    for (int k = 0; k < USB_TMC488_MAX_DEVICES && n < 0; ++k) {
        USBD_NODE_INFO info{};
        if (usbTmc488GetNodeInfo(chan, &info) != OK) continue;
        if (mod.usbTmc488DeviceTbl[k].usbTmc488DevFree && info.parentHubId == info.rootId && info.parentHubPort == k)
            n = k;
    }
    if (n < 0) {
        stdPrintf(1, "TMC488 cannot be accomodated\n");
        return;
    }
    if (usbTmc488SioChanLock(chan) != OK) {
        stdPrintf(1, "usbTmc488SioChanLock () returned ERROR\n");
        return;
    }
    char name[IOS_NAME_MAX];
    std::snprintf(name, sizeof name, "%s%d", USB_TMC488_NAME, n);
    USB_TMC488_DEV* dev = nullptr;
    if (usbTmc488DevCreate(name, chan) != OK) {
        stdPrintf(1, "usbTmc488DevCreate() returned ERROR\n");
        usbTmc488SioChanUnlock(chan);
        return;
    }
    if (usbTmc488DevFind(chan, &dev) != OK) {
        stdPrintf(1, "usbTmc488DevFind() returned ERROR\n");
        usbTmc488SioChanUnlock(chan);
        return;
    }
    mod.usbTmc488DeviceTbl[n] = {false, dev};
    if (chan->pDrvFuncs->callbackInstall(chan, SIO_CALLBACK_GET_TX_CHAR, txCallback, dev) != OK ||
        chan->pDrvFuncs->callbackInstall(chan, SIO_CALLBACK_PUT_RCV_CHAR, rxCallback, dev) != OK ||
        ossSemCreate(1, 1, &dev->devIrpSem) != OK || ossMutexCreate(&dev->devMutex) != OK) {
        stdPrintf(1, "usbTmc488TxCallback () failed to install callback\n");
        mod.usbTmc488DeviceTbl[n] = {};
        if (dev->devIrpSem != nullptr) ossSemDestroy(dev->devIrpSem);
        if (dev->devMutex != nullptr) ossMutexDestroy(dev->devMutex);
        usbTmc488DevDelete(dev);
        usbTmc488SioChanUnlock(chan);
        return;
    }
    stdPrintf(1, "USB TMC488 attached as %s\n", name);
    if (mod.usbTmc488DevAttachFuncPtr != nullptr) mod.usbTmc488DevAttachFuncPtr(uint16_t(n), USB_TMC488_ATTACH);
}

void removed(SIO_CHAN* chan) {
    USB_TMC488_DEV* dev = nullptr;
    if (usbTmc488DevFind(chan, &dev) != OK) {
        stdPrintf(1, "usbTmc488DevFind could not find channel 0x%d", int(reinterpret_cast<intptr_t>(chan)));
        return;
    }
    int n = -1;
    for (int k = 0; k < USB_TMC488_MAX_DEVICES; ++k)
        if (mod.usbTmc488DeviceTbl[k].pTmc488Dev == dev) n = k;
    if (n < 0) {
        stdPrintf(1, "Device is not located\n");
        return;
    }
    // The application closes its file before anything goes.
    if (mod.usbTmc488DevAttachFuncPtr != nullptr) mod.usbTmc488DevAttachFuncPtr(uint16_t(n), USB_TMC488_REMOVE);
    char name[IOS_NAME_MAX];
    std::snprintf(name, sizeof name, "%s", dev->ioDev.name);
    MUTEX_HANDLE mutex = dev->devMutex;
    ossMutexTake(mutex, OSS_BLOCK);   // a transfer in progress ends first
    taskLock();
    ossSemDestroy(dev->devIrpSem);
    dev->devIrpSem = nullptr;
    dev->devMutex = nullptr;
    ossMutexRelease(mutex);
    ossMutexDestroy(mutex);
    usbTmc488DevDelete(dev);
    taskUnlock();
    if (usbTmc488SioChanUnlock(chan) != OK) {
        stdPrintf(1, "usbTmc488SioChanUnlock () returned ERROR\n");
        return;
    }
    stdPrintf(1, "USB TMC488 %s removed\n", name);
    mod.usbTmc488DeviceTbl[n] = {};
}

void usbTmc488DrvAttachCallback(void*, SIO_CHAN* chan, uint16_t attachCode) {
    if (attachCode == USB_TMC488_ATTACH) attached(chan);
    else if (attachCode == USB_TMC488_REMOVE) removed(chan);
}

}  // namespace

STATUS usrUsbTmc488Init() {
    if (mod.usbTmc488DrvNum >= 1) {
        stdPrintf(1, "TMC488 already initilaized.\n");
        return ERROR;
    }
    mod.usbTmc488Mutex = semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE);
    mod.usbTmc488ListMutex = semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE);
    if (mod.usbTmc488Mutex == nullptr || mod.usbTmc488ListMutex == nullptr) {
        stdPrintf(1, "Error in creating TMC488 mutex.\n");
        return ERROR;
    }
    mod.usbTmc488List = {};
    mod.usbTmc488DrvNum = iosDrvInstall(nullptr, removeEntry, openEntry, closeEntry, readEntry, writeEntry, ioctlEntry);
    if (mod.usbTmc488DrvNum < 1) {
        mod.usbTmc488DrvNum = 0;
        errnoSet(S_iosLib_NO_DRIVER);
        return ERROR;
    }
    for (Identifier& e : mod.usbTmc488DeviceTbl) e = {};
    if (usbTmc488DevInit() != OK) {
        stdPrintf(1, "usbTmc488DevInit() returned ERROR\n");
        return ERROR;
    }
    if (usbTmc488DynamicAttachRegister(usbTmc488DrvAttachCallback, nullptr) != OK)
        stdPrintf(1, "usbTmc488DynamicAttachRegister() returned ERROR\n");
    return OK;
}

STATUS usrUsbTmc488UnInit() {
    if (mod.usbTmc488DrvNum < 1) return OK;
    if (iosDrvRemove(mod.usbTmc488DrvNum, true) != OK) {
        stdPrintf(1, "iosDrvRemove () returned ERROR\n");
        return ERROR;
    }
    mod.usbTmc488DrvNum = 0;
    if (semDelete(mod.usbTmc488Mutex) != OK) {
        stdPrintf(1, "semDelete (usbTmc488Mutex) returned ERROR\n");
        return ERROR;
    }
    mod.usbTmc488Mutex = nullptr;
    if (semDelete(mod.usbTmc488ListMutex) != OK) {
        stdPrintf(1, "semDelete (usbTmc488ListMutex) returned ERROR\n");
        return ERROR;
    }
    mod.usbTmc488ListMutex = nullptr;
    if (usbTmc488DynamicAttachUnRegister(usbTmc488DrvAttachCallback, nullptr) != OK) {
        stdPrintf(1, "usbTmc488DynamicAttachUnRegister () returned ERROR\n");
        return ERROR;
    }
    return usbTmc488DevShutdown();
}

void usbTmc448ClientThreadStart(USB_TMC488_ATTACH_NOTIFY routine) {
    mod.usbTmc488DevAttachFuncPtr = routine;
    if (SEM_HANDLE start = usbTmc488ClientThreadStartSem()) ossSemGive(start);
}

STATUS usbTmc488DevCreate(const char* name, SIO_CHAN* chan) {
    if (chan == nullptr || mod.usbTmc488ListMutex == nullptr) return ERROR;
    auto* dev = static_cast<USB_TMC488_DEV*>(std::calloc(1, sizeof(USB_TMC488_DEV)));
    if (dev == nullptr) {
        stdPrintf(1, "usbTmc488DevCreate: calloc of pUsbTmc488Dev returned NULL\n");
        return ERROR;
    }
    dev->pSioChan = chan;
    auto* node = static_cast<USB_TMC488_NODE*>(std::calloc(1, sizeof(USB_TMC488_NODE)));
    if (node == nullptr) {
        stdPrintf(1, "usbTmc488DevCreate: calloc of pUsbTmc488Node returned NULL\n");
        std::free(dev);
        return ERROR;
    }
    node->pUsbTmc488Dev = dev;
    dev->pUsbTmc488Node = node;
    semTake(mod.usbTmc488ListMutex, WAIT_FOREVER);
    usbListLink(&mod.usbTmc488List, node, &node->link, LINK_TAIL);
    semGive(mod.usbTmc488ListMutex);
    chan->pDrvFuncs->ioctl(chan, USB_TMC488_MODE_SET, reinterpret_cast<void*>(intptr_t(USB_TMC488_INT_MODE)));
    if (iosDevAdd(&dev->ioDev, name, mod.usbTmc488DrvNum) == OK) return OK;
    // Not added: what was built goes again.
    semTake(mod.usbTmc488ListMutex, WAIT_FOREVER);
    usbListUnlink(&node->link);
    semGive(mod.usbTmc488ListMutex);
    std::free(node);
    std::free(dev);
    return ERROR;
}

STATUS usbTmc488DevFind(SIO_CHAN* chan, USB_TMC488_DEV** ppDev) {
    if (chan == nullptr || ppDev == nullptr || mod.usbTmc488ListMutex == nullptr) return ERROR;
    semTake(mod.usbTmc488ListMutex, WAIT_FOREVER);
    STATUS status = ERROR;
    for (auto* node = static_cast<USB_TMC488_NODE*>(usbListFirst(&mod.usbTmc488List)); node != nullptr;
         node = static_cast<USB_TMC488_NODE*>(usbListNext(&node->link))) {
        if (node->pUsbTmc488Dev->pSioChan == chan) {
            *ppDev = node->pUsbTmc488Dev;
            status = OK;
            break;
        }
    }
    semGive(mod.usbTmc488ListMutex);
    return status;
}

STATUS usbTmc488DevDelete(USB_TMC488_DEV* dev) {
    if (mod.usbTmc488DrvNum < 1) {
        errnoSet(S_iosLib_NO_DRIVER);
        return ERROR;
    }
    if (dev == nullptr) return ERROR;
    iosDevDelete(&dev->ioDev);
    semTake(mod.usbTmc488ListMutex, WAIT_FOREVER);
    usbListUnlink(&dev->pUsbTmc488Node->link);
    semGive(mod.usbTmc488ListMutex);
    std::free(dev->pUsbTmc488Node);
    std::free(dev);
    return OK;
}

// The kernel objects went with the kernel's session; the memory goes here.
void usrUsbTmc488OsLayerReset() {
    while (auto* node = static_cast<USB_TMC488_NODE*>(usbListFirst(&mod.usbTmc488List))) {
        usbListUnlink(&node->link);
        std::free(node->pUsbTmc488Dev);
        std::free(node);
    }
    mod = Module{};
}
