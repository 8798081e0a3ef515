// Stand-ins for the neighbours of the remote interfaces (see the header).
#include "src/qzl/remote_drivers.h"

#include <new>

#include "src/utils/logging.h"

Remote_GpibOpen qvib_open = nullptr;
Remote_GpibOpen qvib_open_65x = nullptr;
Remote_UsbOpen usb_Open = nullptr;

void KMCB_gpib_config(Drvr_Handle*) {}
void KMCB_int_cfg(Drvr_Handle*) {}
void KMCB_int_cfg_651(Drvr_Handle*) {}
void KMCB_int_cfg_65x(Drvr_Handle*) {}

Drvr_IoWord qvib_control(Drvr_Handle* handle, Drvr_IoWord* io) {
    if (handle == nullptr) return -1;
    return handle->stream.vectors->control(&handle->stream, io);
}

// ---- the idle VXI-11 link ------------------------------------------------------------------
namespace {

struct IdleLink {
    Drvr_Handle drvr;
    SEM_ID endSem;
    bool ended;
};

IdleLink* linkOf(STREAM* s) { return reinterpret_cast<IdleLink*>(s); }

LEX_CHAR idleGetChar(STREAM* s) {
    IdleLink* l = linkOf(s);
    if (!l->ended) semTake(l->endSem, WAIT_FOREVER);
    l->ended = true;
    return LEX_EOF;
}
void idleUngetChar(STREAM*) {}
Qzl_Int32 idleGetBlock(STREAM*, Qzl_UInt8*, Qzl_Int32) { return 0; }
void idlePutChar(STREAM*, Qzl_UInt16) {}
void idlePutBlock(STREAM*, const Qzl_UInt8*, Qzl_Int32) {}
Drvr_IoWord idleControl(STREAM* s, Drvr_IoWord* io) {
    if (io[0] == Ioc_EOF_TERMINATE) semGive(linkOf(s)->endSem);
    return 0;
}
Drvr_IoWord idleStatus(STREAM*, Drvr_IoWord*) { return 0; }
void idleClose(STREAM* s) {
    semDelete(linkOf(s)->endSem);
    delete linkOf(s);
}
void idleSpoll(STREAM*, Qzl_UInt8) {}
Qzl_UInt8 idleSpollRead(STREAM*) { return 0; }
Qzl_Happening idleRegisterHandle(Drvr_Handle*, const char*, void*) { return 0; }
void* idleGetHandle(Drvr_Handle*, const char*) { return nullptr; }
Qzl_Happening idleRegisterFunction(Drvr_Handle*, const char*, Drvr_Function, void*) { return 0; }
Drvr_Function idleGetFunction(Drvr_Handle*, const char*, void** p) {
    if (p) *p = nullptr;
    return nullptr;
}

const STREAMVectors idleVectors = {
    nullptr,     idleClose,  idleGetChar, idleUngetChar, idleGetBlock, idlePutChar,   idlePutBlock, idlePutBlock,
    nullptr,     nullptr,    idleControl, idleStatus,    idleSpoll,    idleSpoll,     idleSpollRead, idleSpoll,
    idleSpollRead,
};

bool vxi11Running = false;

}  // namespace

Drvr_Handle* inet_open(const char*, Qzl_Int32, const char*, Qzl_Int32, Qzl_Int32, Qzl_Int32, Qzl_Int32, Qzl_Int32,
                       MemoryHandle, Qzl_Int32 (*)(Drvr_Handle*, Qzl_Int32, Qzl_Boolean, void*), void*,
                       Qzl_Int32* error) {
    auto* l = new (std::nothrow) IdleLink{};
    if (l == nullptr || (l->endSem = semBCreate(SEM_Q_FIFO, SEM_EMPTY)) == nullptr) {
        delete l;
        if (error) *error = -1;
        return nullptr;
    }
    l->drvr.stream = {idleGetChar, &idleVectors};
    l->drvr.registerHandle = idleRegisterHandle;
    l->drvr.getHandle = idleGetHandle;
    l->drvr.registerFunction = idleRegisterFunction;
    l->drvr.getFunction = idleGetFunction;
    if (error) *error = 0;
    return &l->drvr;
}

Qzl_Int32 inet_start_VXI11_server(Qzl_Int32, Qzl_Int32, Qzl_Int32, Qzl_Int32, Qzl_Int32) {
    vxi11Running = true;
    return 0;
}

Qzl_Int32 inet_shutdown_VXI11_server() {
    vxi11Running = false;
    return 0;
}

// ---- host processor assembly ----------------------------------------------------------------
bool host_usbPresentFlag = false;
static Qzl_UInt8 storedGpibAddress = 13;

bool host_usbPresent() { return host_usbPresentFlag; }
Qzl_UInt8 host_readGpibAddress() { return storedGpibAddress; }
void host_writeGpibAddress(Qzl_UInt8 address) { storedGpibAddress = address; }
const char* host_productName() { return "K2204A"; }

// ---- command-language switching ---------------------------------------------------------------
volatile Qzl_Int32 Flcl_to_rmt = 0;
volatile Qzl_Int32 FNotScpiCMDSend = 0, Gpib_Init = 0, TaskSpawnGpib = 0;
Drvr_Handle* qvibHandle65x = nullptr;
Drvr_Handle* qvibHandleLatest = nullptr;

// ---- measurement side -----------------------------------------------------------------------------
static volatile Qzl_Int32 activeInterface = 0;
void set_interface(Qzl_Int32 interfaceType) { activeInterface = interfaceType; }
Qzl_Int32 get_interface() { return activeInterface; }
void scpi_initialiseLocalMode() {}
