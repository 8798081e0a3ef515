/*
 * Turns USB attach and removal notices into channel objects and runs bulk, interrupt and control
 * traffic on them for USB488 instruments. The driver's notice is copied into a queue; a client
 * thread builds or retires the channel and calls the registered clients, holding the module lock.
 * Transfers enter through the channel's function table: transmit startup fetches a message from
 * the client's callback and waits for the pipe's semaphore, while the ioctl covers status, resets
 * and queries. usbTmc488DevInit has to succeed first, and its thread waits until
 * clientThreadStartSem is given. Lock counts keep a removed channel's memory until its last user
 * lets go.
 */
#include "bsp/usb/usbTmc488Lib.h"

#include <cstring>
#include <initializer_list>

#include "platform/iolib.h"

namespace {

constexpr const char* kClientName = "usbTmc488Lib";
constexpr int kQueueDepth = 100;
constexpr int kTaskPriority = 240;
constexpr int kTaskStack = 20000;
constexpr uint16_t kDescBufferBytes = 255;

struct usbTmc488Msg {
    USBD_NODE_ID nodeId;
    uint16_t attachAction;
    uint16_t configuration;
    uint16_t interface;
    uint16_t deviceClass;
    uint16_t deviceSubClass;
    uint16_t deviceProtocol;
};

// One registered client. Callback and argument together identify it, so one function may be
// registered with several arguments.
struct attach_request {
    LINK reqLink;
    USB_TMC488_ATTACH_CALLBACK callback;
    void* callbackArg;
};

struct Module {
    // Successful usbTmc488DevInit calls not yet matched by a shutdown; the module is torn down
    // when it returns to 0.
    uint16_t initCount = 0;
    TASK_ID usbTmc488TaskId = -1;
    SEM_HANDLE clientThreadStartSem = nullptr;   // signal: the device layer lets the client thread start
    USBD_CLIENT_HANDLE usbdHandle = 0;
    LIST_HEAD sioList{};
    LIST_HEAD reqList{};
    MSG_Q_ID usbTmc488CallbackQueue = nullptr;
    // The channel and request lists and the channels' lock counts; the
    // client thread handles each notification under it.  Order: taken
    // before a channel's tmc488Mutex and the device layer's list lock (the
    // attach callbacks run under it).
    SEM_ID tmcMutex = nullptr;
};
Module mod;

int usbTmc488TxStartup(SIO_CHAN* chan);
int usbTmc488Ioctl(SIO_CHAN* chan, int request, void* arg);
int usbTmc488CallbackInstall(SIO_CHAN* chan, int type, SIO_CALLBACK callback, void* arg);
int usbTmc488PollInput(SIO_CHAN*, char*) { return SIO_NOT_SUPPORTED; }
int usbTmc488PollOutput(SIO_CHAN*, char) { return SIO_NOT_SUPPORTED; }
SIO_DRV_FUNCS usbTmc488SioDrvFuncs = {usbTmc488Ioctl, usbTmc488TxStartup, usbTmc488CallbackInstall, usbTmc488PollInput,
                                      usbTmc488PollOutput};

// The cast is valid only while sioChan is the first member of the channel, since clients hold the
// address of that member.
USB_TMC488_SIO_CHAN* asChan(SIO_CHAN* chan) { return reinterpret_cast<USB_TMC488_SIO_CHAN*>(chan); }

// About 50 ms in ticks, at least one: a 60 Hz clock gives 3, and a 10 Hz clock gives 0, which is
// raised to 1.
int shortPause() {
    int t = sysClkRateGet() / 20;
    return t < 1 ? 1 : t;
}

// Keeps the latest nonzero status; a later success does not clear it.
void usbTmc488Status(USB_TMC488_SIO_CHAN* c, int32_t status) {
    if (status != 0) c->usbtmc488Status = status;
}

// ---- channel destruction (also of a channel half built) ---------------------------------
// The channel stays on the module's list (under the module lock) until it
// is freed, so that a shutdown meanwhile still finds it.
void destroySioChan(USB_TMC488_SIO_CHAN* c) {
    // The pipes go before the semaphores and locks, because completion callbacks use both. A zero
    // handle marks a pipe that was never created.
    for (PIPE_HANDLE& p : c->PipeInfo)
        if (p.PipeHandle != 0) {
            usbdPipeDestroy(mod.usbdHandle, p.PipeHandle);
            p.PipeHandle = 0;
        }
    int pause = sysClkRateGet() / 10;
    taskDelay(pause < 1 ? 1 : pause);   // late completions of the destroyed pipes come in meanwhile
    for (PIPE_HANDLE& p : c->PipeInfo) {
        if (p.tmc488IrpSem == nullptr) continue;
        ossSemTake(p.tmc488IrpSem, OSS_DONT_BLOCK);
        ossSemGive(p.tmc488IrpSem);
        ossSemDestroy(p.tmc488IrpSem);
    }
    if (c->tmc488Mutex != nullptr) {
        // Taking the mutex waits for a caller still inside a transfer or an ioctl on this channel
        // to leave.
        semTake(c->tmc488Mutex, WAIT_FOREVER);
        semGive(c->tmc488Mutex);
        semDelete(c->tmc488Mutex);
    }
    if (c->intrLock != nullptr) semDelete(c->intrLock);
    // A channel that failed during creation was never linked, and its zeroed link says so.
    if (c->sioLink.list != nullptr) usbListUnlink(&c->sioLink);
    ossFree(c);
}

// ---- device configuration ---------------------------------------------------------------------
struct Endpoints {
    USB_ENDPOINT_DESCR* out = nullptr;
    USB_ENDPOINT_DESCR* in = nullptr;
    USB_ENDPOINT_DESCR* intr = nullptr;
};

// The first endpoint of the type and direction among the endpoints of the
// interface found (up to the next interface descriptor).
USB_ENDPOINT_DESCR* findEndpoint(uint8_t* from, uint32_t left, uint8_t type, bool in) {
    // Two bytes, length and type, are the least that can be examined. The caller passes a position
    // behind the interface descriptor, since one met here ends the search at once.
    while (left >= 2) {
        const uint8_t length = from[0];
        if (length < 2 || length > left) return nullptr;   // malformed: the walk ends
        if (from[1] == USB_DESCR_INTERFACE) return nullptr;
        if (from[1] == USB_DESCR_ENDPOINT && length >= sizeof(USB_ENDPOINT_DESCR)) {
            auto* ep = reinterpret_cast<USB_ENDPOINT_DESCR*>(from);
            // Masking drops the other attribute bits, and the top bit of the address gives the
            // direction: 0x81 is IN, 0x01 is OUT.
            if ((ep->attributes & USB_ATTR_EPTYPE_MASK) == type &&
                ((ep->endpointAddress & USB_ENDPOINT_DIR_MASK) != 0) == in)
                return ep;
        }
        from += length;
        left -= length;
    }
    return nullptr;
}

// Records the endpoint in the channel's slot for this pipe type and creates the pipe. Only the
// interrupt pipe passes the 2-byte notification size and a polling interval; the bulk pipes pass 0
// for both.
STATUS createPipe(USB_TMC488_SIO_CHAN* c, USBTMC_PIPE_TYPE type, const USB_ENDPOINT_DESCR* ep) {
    PIPE_HANDLE& p = c->PipeInfo[type];
    p.maxPacketSize = usbFromLe16(ep->maxPacketSize);
    p.endpointAddress = ep->endpointAddress;
    p.PipeType = type;
    const bool intr = type == USBTMC_INTERRUPT_IN_PIPE;
    return usbdPipeCreate(mod.usbdHandle, c->nodeId, ep->endpointAddress & 0x0F, c->configuration, c->interface,
                          intr ? USB_XFRTYPE_INTERRUPT : USB_XFRTYPE_BULK,
                          type == USBTMC_BULK_OUT_PIPE ? USB_DIR_OUT : USB_DIR_IN, p.maxPacketSize,
                          intr ? InterruptIn_wMaxPacketSize : 0, intr ? ep->interval : 0, &p.PipeHandle);
}

// Common way out of configureSioChan: it frees the descriptor buffer and returns ERROR. Pipes
// already created stay, and createSioChan has destroySioChan remove them.
STATUS configFail(const char* message, uint8_t* buffer) {
    if (message != nullptr) stdPrintf(1, "%s", message);
    ossFree(buffer);
    return ERROR;
}

// Finds the interface and its endpoints in the configuration descriptor, selects the
// configuration, then creates the pipes and asks for the capabilities. An interface without a bulk
// OUT, a bulk IN and an interrupt IN endpoint is refused before the device is configured.
STATUS configureSioChan(USB_TMC488_SIO_CHAN* c) {
    auto* pBfr = static_cast<uint8_t*>(ossMalloc(kDescBufferBytes));
    if (pBfr == nullptr) return configFail("configureSioChan: ERROR in allocating memory for pBfr\n", nullptr);
    uint16_t actLen = 0;
    // Here c->configuration serves as the descriptor index; further down it is replaced by the
    // configuration value the device reports.
    if (usbdDescriptorGet(mod.usbdHandle, c->nodeId, USB_RT_STANDARD | USB_RT_DEVICE, USB_DESCR_CONFIGURATION,
                          uint8_t(c->configuration & 0xFF), 0, kDescBufferBytes, pBfr, &actLen) != OK)
        return configFail("configureSioChan: ERROR in usbdDescriptorGet\n", pBfr);
    auto* cfg = static_cast<USB_CONFIG_DESCR*>(usbDescrParse(pBfr, actLen, USB_DESCR_CONFIGURATION));
    if (cfg == nullptr || cfg->length < sizeof(USB_CONFIG_DESCR))
        return configFail("configureSioChan: ERROR in usbDescrParse\n", pBfr);

    uint8_t* walk = pBfr;
    uint32_t left = actLen;
    USB_INTERFACE_DESCR* ifd = nullptr;
    // Each pass steps to the next interface descriptor, so interface 1 takes two passes and ends
    // on the second descriptor.
    for (int n = 0; n <= c->interface; ++n) {
        ifd = static_cast<USB_INTERFACE_DESCR*>(usbDescrParseSkip(&walk, &left, USB_DESCR_INTERFACE));
        if (ifd == nullptr) break;
    }
    if (ifd == nullptr || ifd->length < sizeof(USB_INTERFACE_DESCR))
        return configFail("configureSioChan: pIfDescr is NULL\n", pBfr);
    c->configuration = cfg->configurationValue;
    c->numEndpoints = ifd->numEndpoints;
    c->alternateSetting = ifd->alternateSetting;
    c->protocol = ifd->interfaceProtocol;

    Endpoints eps;
    eps.out = findEndpoint(walk, left, USB_XFRTYPE_BULK, false);
    if (eps.out == nullptr) return configFail("configureSioChan: ERROR in retrieving OUT endpoint\n", pBfr);
    eps.in = findEndpoint(walk, left, USB_XFRTYPE_BULK, true);
    if (eps.in == nullptr) return configFail("configureSioChan: ERROR in retrieving IN endpoint\n", pBfr);
    eps.intr = findEndpoint(walk, left, USB_XFRTYPE_INTERRUPT, true);
    if (eps.intr == nullptr)
        return configFail("configureSioChan: ERROR in retrieving interrupt IN endpoint\n", pBfr);

    // maxPower is in units of 2 mA, so a value of 50 asks for 100 mA.
    if (usbdConfigurationSet(mod.usbdHandle, c->nodeId, cfg->configurationValue, cfg->maxPower * 2u) != OK)
        return configFail("configureSioChan: ERROR in usbdConfigurationSet\n", pBfr);
    usbdInterfaceSet(mod.usbdHandle, c->nodeId, c->interface, c->alternateSetting);

    if (createPipe(c, USBTMC_BULK_OUT_PIPE, eps.out) != OK || createPipe(c, USBTMC_BULK_IN_PIPE, eps.in) != OK ||
        createPipe(c, USBTMC_INTERRUPT_IN_PIPE, eps.intr) != OK)
        return configFail(nullptr, pBfr);

    // A halt left from earlier use would make an endpoint refuse transfers, so it is cleared on
    // each of the three.
    for (USBTMC_PIPE_TYPE t : {USBTMC_BULK_IN_PIPE, USBTMC_BULK_OUT_PIPE, USBTMC_INTERRUPT_IN_PIPE}) {
        if (usbdFeatureClear(mod.usbdHandle, c->nodeId, USB_RT_STANDARD | USB_RT_ENDPOINT, USB_FSEL_DEV_ENDPOINT_HALT,
                             c->PipeInfo[t].endpointAddress) != OK) {
            taskDelay(shortPause());
            return configFail(nullptr, pBfr);
        }
    }

    auto* pCapBfr = static_cast<uint8_t*>(ossCalloc(sizeof(RESPONSE_GET_CAPABILITIES)));
    if (pCapBfr == nullptr) return configFail("configureSioChan: ERROR in allocating memory for pCapBfr\n", pBfr);
    if (usbdVendorSpecific(mod.usbdHandle, c->nodeId, BmRequestTypeInterface, BRequestGetCapabilities, 0,
                           c->interface, sizeof(RESPONSE_GET_CAPABILITIES), pCapBfr, &actLen) != OK) {
        ossFree(pCapBfr);
        stdPrintf(1, "configureSioChan: ERROR in usbdVendorSpecific\n");
        taskDelay(shortPause());
        return configFail(nullptr, pBfr);
    }
    // These offsets follow RESPONSE_GET_CAPABILITIES: the USBTMC bytes are at 4 and 5, the
    // subclass part starts at 12, and its capability bytes come after the 2-byte version, at 14
    // and 15.
    c->usbtmcInfCapability = pCapBfr[4];
    c->usbtmcDevCapability = pCapBfr[5];
    c->usbtmc488InfCapability = pCapBfr[14];
    c->usbtmc488DevCapability = pCapBfr[15];
    ossFree(pCapBfr);
    ossFree(pBfr);
    return OK;
}

// The channel starts zeroed, which destroySioChan relies on to tell which parts exist, so it can
// be called from each failure after the allocation. The caller holds the module lock, since the
// channel is linked into sioList.
USB_TMC488_SIO_CHAN* createSioChan(USBD_NODE_ID nodeId, uint16_t configuration, uint16_t interface) {
    auto* c = static_cast<USB_TMC488_SIO_CHAN*>(ossCalloc(sizeof(USB_TMC488_SIO_CHAN)));
    if (c == nullptr) {
        stdPrintf(1, "createSioChan: error in malloc pSioChanTMC\n");
        return nullptr;
    }
    c->sioChan.pDrvFuncs = &usbTmc488SioDrvFuncs;
    c->nodeId = nodeId;
    c->connected = 1;
    c->mode = USB_TMC488_INT_MODE;
    c->configuration = configuration;
    c->interface = interface;
    c->timeout = {USB_TMC488_WAIT_FOREVER, USB_TMC488_WAIT_FOREVER, USB_TMC488_WAIT_FOREVER};
    c->tmc488Mutex = semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE);
    c->intrLock = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    if (c->tmc488Mutex == nullptr || c->intrLock == nullptr) {
        stdPrintf(1, "createSioChan: error in creating tmc488Mutex\n");
        destroySioChan(c);
        return nullptr;
    }
    for (PIPE_HANDLE& p : c->PipeInfo) {
        // Starts at 1: the semaphore is free while no transfer occupies the pipe.
        if (ossSemCreate(1, 1, &p.tmc488IrpSem) != OK) {
            stdPrintf(1, "createSioChan: error in creating tmc488IrpSem\n");
            destroySioChan(c);
            return nullptr;
        }
    }
    if (configureSioChan(c) != OK) {
        stdPrintf(1, "createSioChan: error in configuring the TMC\n");
        destroySioChan(c);
        return nullptr;
    }
    // Linked last, so findChan and the clients meet only fully configured channels.
    usbListLink(&mod.sioList, c, &c->sioLink, LINK_TAIL);
    return c;
}

USB_TMC488_SIO_CHAN* findChan(USBD_NODE_ID nodeId) {
    for (auto* c = static_cast<USB_TMC488_SIO_CHAN*>(usbListFirst(&mod.sioList)); c != nullptr;
         c = static_cast<USB_TMC488_SIO_CHAN*>(usbListNext(&c->sioLink)))
        if (c->nodeId == nodeId) return c;
    return nullptr;
}

void notifyAll(USB_TMC488_SIO_CHAN* c, uint16_t code) {
    for (auto* r = static_cast<attach_request*>(usbListFirst(&mod.reqList)); r != nullptr;
         r = static_cast<attach_request*>(usbListNext(&r->reqLink)))
        r->callback(r->callbackArg, &c->sioChan, code);
}

// ---- notifications ------------------------------------------------------------------------------
void usbTmc488AttachCallback(USBD_NODE_ID nodeId, uint16_t attachAction, uint16_t configuration, uint16_t interface,
                             uint16_t deviceClass, uint16_t deviceSubClass, uint16_t deviceProtocol) {
    // Creating a channel means device requests and delays, so the driver's callback only queues
    // the notice; usbTmc488ClientThread does the work.
    usbTmc488Msg m{nodeId, attachAction, configuration, interface, deviceClass, deviceSubClass, deviceProtocol};
    // With no queue the notice is dropped; the queue therefore has to exist before the callback is
    // registered with the driver.
    if (mod.usbTmc488CallbackQueue != nullptr)
        msgQSend(mod.usbTmc488CallbackQueue, reinterpret_cast<const char*>(&m), sizeof m, WAIT_FOREVER,
                 MSG_PRI_NORMAL);
}

void handle(const usbTmc488Msg& m) {
    if (m.attachAction == USBD_DYNA_ATTACH) {
        if (findChan(m.nodeId) != nullptr) return;   // told again of a node it has
        USB_TMC488_SIO_CHAN* c = createSioChan(m.nodeId, m.configuration, m.interface);
        if (c != nullptr) notifyAll(c, USB_TMC488_ATTACH);
    } else if (m.attachAction == USBD_DYNA_REMOVE) {
        USB_TMC488_SIO_CHAN* c = findChan(m.nodeId);
        if (c == nullptr) return;
        // Cleared before the clients are told, so that transfers and ioctls they start from the
        // callback are refused.
        c->connected = 0;
        // The extra count keeps the channel alive while clients hear of the removal. With one lock
        // held by a client the count goes from 1 to 2, back to 1 when the client unlocks in its
        // callback, and to 0 below, which destroys the channel here. If the client keeps its lock,
        // usbTmc488SioChanUnlock destroys it later.
        ++c->lockCount;
        notifyAll(c, USB_TMC488_REMOVE);
        if (--c->lockCount == 0) destroySioChan(c);
    }
}

int usbTmc488ClientThread(long, long, long, long, long, long, long, long, long, long) {
    // Nothing is handled until the start semaphore is given; notices sent meanwhile wait in the
    // queue.
    ossSemTake(mod.clientThreadStartSem, OSS_BLOCK);
    usbTmc488Msg m;
    for (;;) {
        if (msgQReceive(mod.usbTmc488CallbackQueue, reinterpret_cast<char*>(&m), sizeof m, WAIT_FOREVER) !=
            int(sizeof m))
            continue;
        semTake(mod.tmcMutex, WAIT_FOREVER);
        handle(m);
        semGive(mod.tmcMutex);
    }
}

// Also undoes a usbTmc488DevInit that stopped halfway, so the steps test whether their object
// exists. Registered clients are freed without a removal callback.
STATUS shutdownSequence(int status) {
    // The client thread ends first: it waits on the queue deleted below.
    // Holding the module lock, it is between notifications.
    if (mod.usbTmc488TaskId != -1) {
        if (mod.tmcMutex != nullptr) semTake(mod.tmcMutex, WAIT_FOREVER);
        taskDelete(mod.usbTmc488TaskId);
        mod.usbTmc488TaskId = -1;
        if (mod.tmcMutex != nullptr) semGive(mod.tmcMutex);
    }
    while (auto* r = static_cast<attach_request*>(usbListFirst(&mod.reqList))) {
        usbListUnlink(&r->reqLink);
        ossFree(r);
    }
    while (auto* c = static_cast<USB_TMC488_SIO_CHAN*>(usbListFirst(&mod.sioList))) destroySioChan(c);
    // Only now may the driver handle go, because destroySioChan needs it for the pipes.
    if (mod.usbdHandle != 0) usbdClientUnregister(mod.usbdHandle);
    mod.usbdHandle = 0;
    if (mod.tmcMutex != nullptr) {
        semGive(mod.tmcMutex);
        semDelete(mod.tmcMutex);
        mod.tmcMutex = nullptr;
    }
    // The queue goes after the driver registration, since the attach callback sends to it.
    if (mod.usbTmc488CallbackQueue != nullptr) msgQDelete(mod.usbTmc488CallbackQueue);
    mod.usbTmc488CallbackQueue = nullptr;
    if (mod.clientThreadStartSem != nullptr) ossSemDestroy(mod.clientThreadStartSem);
    mod.clientThreadStartSem = nullptr;
    return ossStatus(status);
}

// ---- transfers ------------------------------------------------------------------------------------
PIPE_HANDLE* pipeOf(USB_TMC488_SIO_CHAN* c, const USB_IRP* irp) {
    // Each pipe owns one embedded request block, so its address alone tells which pipe completed.
    for (PIPE_HANDLE& p : c->PipeInfo)
        if (&p.Irp == irp) return &p;
    return nullptr;
}

// Ends a bulk transfer. The result and length are stored before the semaphore is given, since
// transfer may wake at that moment and its caller read them.
void bulkCallback(USB_IRP* irp) {
    auto* c = static_cast<USB_TMC488_SIO_CHAN*>(irp->userPtr);
    if (c == nullptr || c->connected == 0) return;
    PIPE_HANDLE* p = pipeOf(c, irp);
    if (p == nullptr) return;
    if (irp->result != 0) ++p->Errors;
    p->IrpInUse = FALSE;
    p->PipeStatus = irp->result;
    p->overlapped.result = irp->result;
    p->overlapped.actLen = irp->bfrList[0].actLen;
    p->overlapped.completed = TRUE;
    usbTmc488Status(c, irp->result);
    ossSemGive(p->tmc488IrpSem);
}

void interruptCallback(USB_IRP* irp) {
    auto* c = static_cast<USB_TMC488_SIO_CHAN*>(irp->userPtr);
    if (c == nullptr || c->connected == 0) return;
    PIPE_HANDLE& p = c->PipeInfo[USBTMC_INTERRUPT_IN_PIPE];
    // Waits until readStatusByte has finished setting the record up; otherwise its late IrpInUse =
    // TRUE could overwrite the FALSE set here, and each further request would be refused.
    semTake(c->intrLock, WAIT_FOREVER);
    p.IrpInUse = FALSE;
    if (irp->result != 0) ++p.Errors;
    p.PipeStatus = irp->result;
    p.overlapped.completed = TRUE;
    p.overlapped.result = irp->result;
    p.overlapped.actLen = irp->bfrList[0].actLen;
    semGive(c->intrLock);
    usbTmc488Status(c, irp->result);
    ossSemGive(p.tmc488IrpSem);
}

// Runs one bulk transfer with a message from the client's callback. The pipe's semaphore serves
// twice: it is taken to claim the pipe, given by bulkCallback, taken again to wait for completion
// and given back, so its count goes 1, 0, 1, 0, 1. A return of 0 says that the request completed;
// its own result is in the pipe's overlapped record.
int transfer(USB_TMC488_SIO_CHAN* c) {
    if (c->connected == 0 || c->getTxCharCallback == nullptr) return ERROR;
    USB_TMC488_MSG_OUT* m = nullptr;
    if (c->getTxCharCallback(c->getTxCharArg, &m) != OK || m == nullptr) return ERROR;
    const bool read = m->IsRead != 0;
    const uint32_t timeout = m->overlapped.timeout;
    PIPE_HANDLE& p = c->PipeInfo[read ? USBTMC_BULK_IN_PIPE : USBTMC_BULK_OUT_PIPE];
    if (ossSemTake(p.tmc488IrpSem, timeout) != OK) return ERROR;   // the last request is still in flight
    // Converted in the client's own message, so on a big-endian host the size has to be filled in
    // afresh before the message is sent again. The union makes this cover inTransferSize of a
    // request too.
    if (!read) m->msg.outTransferSize = usbToLe32(m->msg.outTransferSize);
    std::memset(&p.Irp, 0, sizeof p.Irp);
    p.Irp.userPtr = c;
    p.Irp.userCallback = bulkCallback;
    p.Irp.timeout = timeout;
    // On entry actLen holds the bytes to move: the header and its data for a write, the bytes
    // wanted in Bfr for a read.
    p.Irp.transferLen = m->actLen;
    p.Irp.bfrCount = 1;
    p.Irp.bfrList[0] = {read ? USB_PID_IN : USB_PID_OUT,
                        read ? m->Bfr : reinterpret_cast<uint8_t*>(&m->msg), m->actLen, 0};
    p.overlapped.completed = FALSE;
    p.overlapped.result = -1;
    p.PipeStatus = -1;
    if (usbdTransfer(mod.usbdHandle, p.PipeHandle, &p.Irp) != OK) {
        // No completion will come for a request that was not accepted, so the pipe is released
        // here.
        ossSemGive(p.tmc488IrpSem);
        return ERROR;
    }
    p.PipeStatus = S_usbTmc488Lib_PENDING;
    p.IrpInUse = TRUE;
    // After a timeout the semaphore stays taken until bulkCallback gives it, so the next transfer
    // on this pipe first waits for the old request. The message's buffer must stay valid that
    // long.
    if (ossSemTake(p.tmc488IrpSem, timeout) != OK) return S_usbTmc488Lib_TIMEOUT;   // still in flight
    ossSemGive(p.tmc488IrpSem);
    return 0;
}

int usbTmc488TxStartup(SIO_CHAN* chan) {
    USB_TMC488_SIO_CHAN* c = asChan(chan);
    if (c == nullptr) return ERROR;
    // Held through the whole transfer, waiting included, so ioctls and the other bulk direction
    // wait too.
    semTake(c->tmc488Mutex, WAIT_FOREVER);
    int status = transfer(c);
    usbTmc488Status(c, status);
    semGive(c->tmc488Mutex);
    return status;
}

int usbTmc488CallbackInstall(SIO_CHAN* chan, int type, SIO_CALLBACK callback, void* arg) {
    USB_TMC488_SIO_CHAN* c = asChan(chan);
    if (c == nullptr) return ERROR;
    if (type == SIO_CALLBACK_GET_TX_CHAR) {
        c->getTxCharCallback = callback;
        c->getTxCharArg = arg;
        return OK;
    }
    if (type == SIO_CALLBACK_PUT_RCV_CHAR) {
        c->putRxCharCallback = callback;
        c->putRxCharArg = arg;
        return OK;
    }
    return ERROR;
}

// ---- ioctl operations ------------------------------------------------------------------------------
// The Interrupt-IN record changes under intrLock only, so its completion
// (on the stack's task) waits until the submission has set it up.
int readStatusByte(USB_TMC488_SIO_CHAN* c, USB_TMC488_MSG_OUT* m) {
    if (m == nullptr) return ERROR;
    PIPE_HANDLE& p = c->PipeInfo[USBTMC_INTERRUPT_IN_PIPE];
    semTake(c->intrLock, WAIT_FOREVER);
    int status = ERROR;
    // One request at a time: while one is pending the call returns ERROR. It does not wait for the
    // answer; the caller asks with USB_TMC488_GET_LAST_ERROR until overlapped.completed is set,
    // and m->Bfr must stay valid until then.
    if (!p.IrpInUse) {
        std::memset(&p.Irp, 0, sizeof p.Irp);
        p.Irp.userPtr = c;
        p.Irp.userCallback = interruptCallback;
        p.Irp.timeout = c->timeout.timeoutEvent;
        p.Irp.transferLen = InterruptIn_wMaxPacketSize;
        p.Irp.bfrCount = 1;
        p.Irp.bfrList[0] = {USB_PID_IN, m->Bfr, InterruptIn_wMaxPacketSize, 0};
        p.overlapped = m->overlapped;
        p.PipeStatus = -1;
        if (usbdTransfer(mod.usbdHandle, p.PipeHandle, &p.Irp) == OK) {
            p.IrpInUse = TRUE;
            p.PipeStatus = S_usbTmc488Lib_PENDING;
            status = OK;
        }
    }
    semGive(c->intrLock);
    return status;
}

int sendRequest(USB_TMC488_SIO_CHAN* c, USB_TMC488_SETUP* s) {
    // A null buffer is accepted only for a request without a data stage.
    if (s == nullptr || (s->pBfr == nullptr && s->setup.length != 0)) return ERROR;
    uint16_t actLen = 0;
    if (usbdVendorSpecific(mod.usbdHandle, c->nodeId, s->setup.requestType, s->setup.request, s->setup.value,
                           s->setup.index, s->setup.length, s->pBfr, &actLen) != OK)
        return ERROR;
    s->actLen = actLen;
    taskDelay(shortPause());
    return OK;
}

// The reset is a request to the parent hub for the port the device hangs on, not to the device
// itself.
int resetPort(USB_TMC488_SIO_CHAN* c) {
    USBD_NODE_INFO info{};
    if (usbdNodeInfoGet(mod.usbdHandle, c->nodeId, &info, sizeof info) != OK) return ERROR;
    return usbdFeatureSet(mod.usbdHandle, info.parentHubId, USB_RT_CLASS | USB_RT_OTHER, USB_HUB_FSEL_PORT_RESET,
                          info.parentHubPort) == OK
               ? OK
               : ERROR;
}

int resetPipe(USB_TMC488_SIO_CHAN* c, int pipe, USB_TMC488_SETUP* s) {
    if (pipe < 0 || pipe > 2 || s == nullptr) return ERROR;
    s->setup.index = c->PipeInfo[pipe].endpointAddress;
    if (usbdFeatureClear(mod.usbdHandle, c->nodeId, USB_RT_STANDARD | USB_RT_ENDPOINT, USB_FSEL_DEV_ENDPOINT_HALT,
                         s->setup.index) != OK)
        return ERROR;
    taskDelay(shortPause());
    return OK;
}

int abortPipe(USB_TMC488_SIO_CHAN* c, int pipe) {
    int status = OK;
    if (pipe >= 0 && pipe <= 3) {
        // Pipe 3 stands for every pipe up to the endpoint count: 2 endpoints give slots 0 and 1,
        // and 5 are capped at slots 0 to 2.
        const int first = pipe == 3 ? 0 : pipe;
        const int last = pipe == 3 ? (c->numEndpoints < 3 ? c->numEndpoints : 3) - 1 : pipe;
        for (int k = first; k <= last; ++k)
            if (usbdTransferAbort(mod.usbdHandle, c->PipeInfo[k].PipeHandle, &c->PipeInfo[k].Irp) != OK)
                return ERROR;
    } else {
        status = ERROR;
    }
    taskDelay(shortPause());
    return status;
}

int stringDesc(USB_TMC488_SIO_CHAN* c, USB_TMC488_STRING_DESC* d) {
    if (d == nullptr || d->buf == nullptr || d->bufLen == 0) return ERROR;
    d->buf[0] = 0;
    uint8_t bfr[kDescBufferBytes];
    uint16_t actLen = 0;
    if (usbdDescriptorGet(mod.usbdHandle, c->nodeId, USB_RT_STANDARD | USB_RT_DEVICE, USB_DESCR_DEVICE, 0, 0,
                          sizeof bfr, bfr, &actLen) != OK)
        return ERROR;
    auto* dev = static_cast<USB_DEVICE_DESCR*>(usbDescrParse(bfr, actLen, USB_DESCR_DEVICE));
    if (dev == nullptr || dev->length < sizeof(USB_DEVICE_DESCR)) return ERROR;
    // The index is copied out first because the next request reuses bfr. Index 0 means the device
    // has no such string, and an unknown type also yields it.
    uint8_t index = d->type == USBTMC488_MANUFACTURER_STRING_DESC ? dev->manufacturerIndex
                    : d->type == USBTMC488_PRODUCT_STRING_DESC    ? dev->productIndex
                    : d->type == USBTMC488_SERIAL_NUMBER_STRING_DESC ? dev->serialNumberIndex
                                                                      : 0;
    if (index == 0) return ERROR;
    if (usbdDescriptorGet(mod.usbdHandle, c->nodeId, USB_RT_STANDARD | USB_RT_DEVICE, USB_DESCR_STRING, index,
                          LANGID_ENGLISH, sizeof bfr, bfr, &actLen) != OK)
        return ERROR;
    auto* str = static_cast<uint8_t*>(usbDescrParse(bfr, actLen, USB_DESCR_STRING));
    if (str == nullptr) return ERROR;
    // The parser hands out only a descriptor that lies within the bytes received.
    uint32_t count = (uint32_t(str[0]) - 2) / 2;
    // A descriptor of 12 bytes holds (12 - 2) / 2 = 5 characters; a buffer of 4 takes 3 of them
    // and the terminator.
    if (count > uint32_t(d->bufLen) - 1) count = uint32_t(d->bufLen) - 1;
    for (uint32_t i = 0; i < count; ++i) {
        // Characters arrive as 16-bit little-endian units; those outside printable ASCII become
        // '-', so the length is kept.
        const uint8_t low = str[2 + 2 * i], high = str[3 + 2 * i];
        d->buf[i] = high == 0 && low >= 32 && low <= 126 ? char(low) : '-';
    }
    d->buf[count] = 0;
    return OK;
}

int operation(USB_TMC488_SIO_CHAN* c, int request, void* arg) {
    // The low byte selects the operation and the next one the pipe, so a caller adds 2 << 8 to
    // address pipe 2.
    const int op = request & 0xFF;
    const int pipe = (request >> 8) & 0xFF;
    switch (op) {
    case USB_TMC488_GET_ALL_DESC:
        usbTmc488ShowAllDesc();
        return OK;
    case USB_TMC488_GET_DESC:
        usbTmc488DescShow(&c->sioChan);
        return OK;
    case USB_TMC488_GET_CONFIG_DESC:
        // Takes a descriptor index, while the channel holds the configuration value: value 1 gives
        // index 0.
        return usbTmc488ConfigDescShow(&c->sioChan, uint8_t(c->configuration - 1), USB_DESCR_CONFIGURATION);
    case USB_TMC488_GET_STRING_DESC:
        return stringDesc(c, static_cast<USB_TMC488_STRING_DESC*>(arg));
    case USB_TMC488_MODE_SET:
        if (reinterpret_cast<intptr_t>(arg) != USB_TMC488_INT_MODE) return S_usbTmc488Lib_BAD_MODE;
        c->mode = USB_TMC488_INT_MODE;
        return OK;
    case USB_TMC488_MODE_GET:
        if (arg == nullptr) return ERROR;
        *static_cast<int*>(arg) = c->mode;
        return OK;
    case USB_TMC488_OPEN:
    case USB_TMC488_HUP:
        return OK;
    case USB_TMC488_RESET_PORT:
        return resetPort(c);
    case USB_TMC488_RESET_PIPE:
        return resetPipe(c, pipe, static_cast<USB_TMC488_SETUP*>(arg));
    case USB_TMC488_ABORT_PIPE:
        return abortPipe(c, pipe);
    case USB_TMC488_READ_STATUS_BYTE:
        return readStatusByte(c, static_cast<USB_TMC488_MSG_OUT*>(arg));
    case USB_TMC488_SET_TIMEOUT: {
        auto* t = static_cast<USB_TMC488_TIMEOUT*>(arg);
        if (t == nullptr) return ERROR;
        c->timeout = *t;
        return OK;
    }
    case USB_TMC488_SEND_REQUEST:
        return sendRequest(c, static_cast<USB_TMC488_SETUP*>(arg));
    case USB_TMC488_GET_LAST_ERROR: {
        auto* e = static_cast<USB_TMC488_EVENT*>(arg);
        if (e == nullptr || pipe > 2) return ERROR;
        // The interrupt completion writes this record under intrLock, so the copy is taken under
        // it and cannot mix two states.
        if (pipe == USBTMC_INTERRUPT_IN_PIPE) semTake(c->intrLock, WAIT_FOREVER);
        *e = c->PipeInfo[pipe].overlapped;
        if (pipe == USBTMC_INTERRUPT_IN_PIPE) semGive(c->intrLock);
        return OK;
    }
    case USB_TMC488_GET_INTERFACE_NUM:
        if (arg == nullptr) return ERROR;
        *static_cast<uint32_t*>(arg) = c->interface;
        return OK;
    case USB_TMC488_GET_NUM:
        if (arg == nullptr || pipe > 2) return ERROR;
        *static_cast<uint32_t*>(arg) = c->PipeInfo[pipe].endpointAddress;
        return OK;
    case USB_TMC488_GET_MAX_PKT_SIZE: {
        auto* m = static_cast<USB_TMC488_MAX_PACKET*>(arg);
        if (m == nullptr) return ERROR;
        *m = {c->PipeInfo[0].maxPacketSize, c->PipeInfo[1].maxPacketSize, c->PipeInfo[2].maxPacketSize};
        return OK;
    }
    case USB_TMC488_GET_CAPABILITIES: {
        auto* caps = static_cast<USB_TMC488_CAPABILITIES*>(arg);
        if (caps == nullptr) return ERROR;
        *caps = {c->usbtmcInfCapability, c->usbtmcDevCapability, c->usbtmc488InfCapability,
                 c->usbtmc488DevCapability};
        return OK;
    }
    case USB_TMC488_GET_PROTOCOL:
        if (arg == nullptr) return ERROR;
        *static_cast<uint32_t*>(arg) = c->protocol;
        return OK;
    case USB_TMC488_GET_NODE_INFO:
        usbTmc488GetNodeInfo(&c->sioChan, static_cast<USBD_NODE_INFO*>(arg));
        return OK;
    default:
        return S_usbTmc488Lib_BAD_REQUEST;
    }
}

int usbTmc488Ioctl(SIO_CHAN* chan, int request, void* arg) {
    USB_TMC488_SIO_CHAN* c = asChan(chan);
    if (c == nullptr) return ERROR;
    semTake(c->tmc488Mutex, WAIT_FOREVER);
    int status = ERROR;
    if (c->connected != 0) {
        status = operation(c, request, arg);
        // Callers see only OK or ERROR. A specific code, such as S_usbTmc488Lib_BAD_MODE, goes to
        // errno and to usbtmc488Status; a disconnected channel returns ERROR without touching
        // either.
        if (status != OK) {
            usbTmc488Status(c, status);
            if (status != ERROR) errnoSet(status);
            status = ERROR;
        }
    }
    semGive(c->tmc488Mutex);
    return status;
}

}  // namespace

// ---- module operations ----------------------------------------------------------------------------
STATUS usbTmc488DevInit() {
    // Further users share the running module. The count rises only on success, so a failed start
    // leaves it at 0 and the next call starts again.
    if (mod.initCount != 0) {
        ++mod.initCount;
        return OK;
    }
    mod.sioList = {};
    mod.reqList = {};
    mod.usbTmc488CallbackQueue = nullptr;
    mod.usbdHandle = 0;
    // SEM_DELETE_SAFE holds off deletion of a task that owns the lock, so taskDelete cannot strike
    // the client thread in the middle of building a channel.
    mod.tmcMutex = semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE);
    if (mod.tmcMutex == nullptr) return shutdownSequence(S_usbTmc488Lib_OUT_OF_RESOURCES);
    mod.usbTmc488CallbackQueue = msgQCreate(kQueueDepth, sizeof(usbTmc488Msg), MSG_Q_FIFO);
    if (mod.usbTmc488CallbackQueue == nullptr) return shutdownSequence(S_usbTmc488Lib_OUT_OF_RESOURCES);
    if (usbdClientRegister(kClientName, &mod.usbdHandle) != OK) {
        mod.usbdHandle = 0;
        return shutdownSequence(S_usbTmc488Lib_USBD_FAULT);
    }
    if (usbdDynamicAttachRegister(mod.usbdHandle, Class_UsbTmc, SubclassUsbTmc, ProtocolUsbTmc488, false,
                                  usbTmc488AttachCallback) != OK)
        return shutdownSequence(S_usbTmc488Lib_USBD_FAULT);
    // Created empty, so the thread spawned next blocks on it until it is given through
    // usbTmc488ClientThreadStartSem.
    if (ossSemCreate(kQueueDepth + 1, 0, &mod.clientThreadStartSem) != OK) {
        mod.clientThreadStartSem = nullptr;
        return shutdownSequence(S_usbTmc488Lib_OUT_OF_RESOURCES);
    }
    mod.usbTmc488TaskId = taskSpawn("tusbTmc488", kTaskPriority, 0, kTaskStack, usbTmc488ClientThread);
    if (mod.usbTmc488TaskId == TASK_ID(ERROR)) {
        mod.usbTmc488TaskId = -1;
        return shutdownSequence(S_usbTmc488Lib_USBD_FAULT);
    }
    ++mod.initCount;
    return OK;
}

STATUS usbTmc488DevShutdown() {
    if (mod.initCount == 0) return ossStatus(S_usbTmc488Lib_NOT_INITIALIZED);
    if (--mod.initCount != 0) return OK;
    return shutdownSequence(0);
}

STATUS usbTmc488DynamicAttachRegister(USB_TMC488_ATTACH_CALLBACK callback, void* arg) {
    if (callback == nullptr) return ossStatus(S_usbTmc488Lib_BAD_PARAM);
    if (mod.tmcMutex == nullptr) return ossStatus(S_usbTmc488Lib_NOT_INITIALIZED);
    auto* r = static_cast<attach_request*>(ossCalloc(sizeof(attach_request)));
    if (r == nullptr) return ossStatus(S_usbTmc488Lib_OUT_OF_RESOURCES);
    r->callback = callback;
    r->callbackArg = arg;
    semTake(mod.tmcMutex, WAIT_FOREVER);
    // Linking and the walk over existing channels share one hold of the lock, so a device is
    // neither missed nor announced twice. The callback may therefore run on the registering task,
    // before this function returns.
    usbListLink(&mod.reqList, r, &r->reqLink, LINK_TAIL);
    for (auto* c = static_cast<USB_TMC488_SIO_CHAN*>(usbListFirst(&mod.sioList)); c != nullptr;
         c = static_cast<USB_TMC488_SIO_CHAN*>(usbListNext(&c->sioLink)))
        if (c->connected != 0) callback(arg, &c->sioChan, USB_TMC488_ATTACH);
    semGive(mod.tmcMutex);
    return OK;
}

STATUS usbTmc488DynamicAttachUnRegister(USB_TMC488_ATTACH_CALLBACK callback, void* arg) {
    if (mod.tmcMutex == nullptr) return ossStatus(S_usbTmc488Lib_NOT_REGISTERED);
    semTake(mod.tmcMutex, WAIT_FOREVER);
    int status = S_usbTmc488Lib_NOT_REGISTERED;
    for (auto* r = static_cast<attach_request*>(usbListFirst(&mod.reqList)); r != nullptr;
         r = static_cast<attach_request*>(usbListNext(&r->reqLink))) {
        // Both have to match, and one entry goes per call, so a client registered twice
        // unregisters twice.
        if (r->callback == callback && r->callbackArg == arg) {
            usbListUnlink(&r->reqLink);
            ossFree(r);
            status = 0;
            break;
        }
    }
    semGive(mod.tmcMutex);
    return ossStatus(status);
}

STATUS usbTmc488SioChanLock(SIO_CHAN* chan) {
    if (chan == nullptr) return ERROR;
    ++asChan(chan)->lockCount;
    return OK;
}

STATUS usbTmc488SioChanUnlock(SIO_CHAN* chan) {
    if (chan == nullptr || mod.tmcMutex == nullptr) return ERROR;
    USB_TMC488_SIO_CHAN* c = asChan(chan);
    semTake(mod.tmcMutex, WAIT_FOREVER);
    int status = 0;
    if (c->lockCount == 0) {
        status = S_usbTmc488Lib_NOT_LOCKED;
    } else if (--c->lockCount == 0 && c->connected == 0) {
        // The device went while clients still held the channel; this was the last of them, and
        // chan must not be used afterwards.
        destroySioChan(c);
    }
    semGive(mod.tmcMutex);
    return ossStatus(status);
}

STATUS usbTmc488GetNodeInfo(SIO_CHAN* chan, USBD_NODE_INFO* info) {
    if (chan == nullptr || info == nullptr) return ERROR;
    return usbdNodeInfoGet(mod.usbdHandle, asChan(chan)->nodeId, info, sizeof *info) == OK ? OK : ERROR;
}

SEM_HANDLE usbTmc488ClientThreadStartSem() { return mod.clientThreadStartSem; }
USBD_CLIENT_HANDLE usbTmc488UsbdHandle() { return mod.usbdHandle; }
LIST_HEAD* usbTmc488ChannelList() { return &mod.sioList; }

// The kernel objects went with the kernel's session; the memory goes here.
void usbTmc488OsLayerReset() {
    while (auto* r = static_cast<attach_request*>(usbListFirst(&mod.reqList))) {
        usbListUnlink(&r->reqLink);
        ossFree(r);
    }
    while (auto* c = static_cast<USB_TMC488_SIO_CHAN*>(usbListFirst(&mod.sioList))) {
        // Unlinked and freed directly, without destroySioChan, which would use semaphores and
        // pipes that no longer exist.
        usbListUnlink(&c->sioLink);
        ossFree(c);
    }
    // Resets initCount to 0 as well, so the next usbTmc488DevInit builds everything anew.
    mod = Module{};
}
