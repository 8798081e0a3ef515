// Opening and closing the GPIB driver, the chip's set-up, the handle's
// registry and signals, and the board glue that brings the chip's interrupt
// through the FPGA's interrupt demultiplexer.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "bsp/board_support.h"
#include "bsp/fpga_int.h"
#include "platform/pci.h"
#include "qzl/core/qzl_types.h"
#include "qzl/qvib/qvib_internal.h"

using namespace qvib;

Qvib_Handle* qvibHandleScpi = nullptr;
Qvib_Handle* qvibHandleLatest = nullptr;
volatile Qzl_UInt8 FgetChStruct = 0;

namespace {

Drvr_Handle* qvib_stream = nullptr;   // the handle opened with STORE_HANDLE

constexpr int kSignals = 5;
constexpr int kDefaultDwell = 41;
constexpr int kOldModelDwell = 164;
constexpr Qzl_UInt32 kFpgaGpibIntEnable = 0x60000001;
constexpr Qzl_UInt32 kFpgaGpibTransceivers = 0x60000003;

// The handles open now (tasks open and close; the glue and vSignalString ask).
std::mutex openLock;
std::vector<const Qvib_Handle*> openHandles;   // guarded by openLock

void* allocate(MemoryHandle m, size_t size) { return m != nullptr ? m->malloc(m, size) : std::malloc(size); }
void release(MemoryHandle m, void* p) {
    if (p == nullptr) return;
    if (m != nullptr)
        m->free(m, p);
    else
        std::free(p);
}

Qvib_Signals* os_obtainSignals(MemoryHandle m) {
    auto* s = static_cast<Qvib_Signals*>(allocate(m, sizeof(Qvib_Signals)));
    if (s == nullptr) return nullptr;
    for (int i = 0; i < kSignals; ++i) {
        s->sem[i] = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        if (s->sem[i] != nullptr) continue;
        while (i-- > 0) semDelete(s->sem[i]);
        release(m, s);
        return nullptr;
    }
    return s;
}

void os_releaseSignals(MemoryHandle m, Qvib_Signals* s) {
    if (s == nullptr) return;
    for (SEM_ID sem : s->sem) semDelete(sem);
    release(m, s);
}

Qzl_Happening registerHandle(Drvr_Handle* d, const char* name, void* value) {
    if (name == nullptr || std::strcmp(name, "hapreporter") != 0) return hap_systemError;
    reinterpret_cast<Qvib_Handle*>(d)->hrHandle = static_cast<HrHandle*>(value);
    return hap_OK;
}

void* getHandle(Drvr_Handle* d, const char* name) {
    if (name == nullptr || std::strcmp(name, "hapreporter") != 0) return nullptr;
    return reinterpret_cast<Qvib_Handle*>(d)->hrHandle;
}

// The pair of a callback name and whether its callback takes a value first
// (else only its context); null for an unknown name.
Qvib_Notify* notifySlot(Qvib_Handle* h, const char* name, bool* valued = nullptr) {
    if (name == nullptr) return nullptr;
    struct Entry {
        const char* name;
        Qvib_Notify Qvib_Handle::*slot;
    };
    static const Entry entries[] = {
        {"MACNotify", &Qvib_Handle::MACNotify},       {"RLCNotify", &Qvib_Handle::RLCNotify},
        {"DCASNotify", &Qvib_Handle::DCASNotify},     {"GETNotify", &Qvib_Handle::GETNotify},
        {"SRQCNotify", &Qvib_Handle::SRQCNotify},     {"UntermNotify", &Qvib_Handle::untermNotify},
        {"InterrNotify", &Qvib_Handle::interrNotify}, {"DeadlockNotify", &Qvib_Handle::deadlockNotify},
    };
    for (const Entry& e : entries)
        if (std::strcmp(e.name, name) == 0) {
            Qvib_Notify* n = &(h->*e.slot);
            if (valued != nullptr) *valued = n == &h->MACNotify || n == &h->RLCNotify || n == &h->SRQCNotify;
            return n;
        }
    return nullptr;
}

Qzl_Happening registerFunction(Drvr_Handle* d, const char* name, Drvr_Function f, void* context) {
    bool valued = false;
    Qvib_Notify* n = notifySlot(reinterpret_cast<Qvib_Handle*>(d), name, &valued);
    if (n == nullptr) return hap_systemError;
    bool fits = f == nullptr || (valued ? f.holds<void (*)(Qzl_Int32, void*)>() : f.holds<void (*)(void*)>());
    if (!fits) return hap_systemError;
    // The interrupt routine calls the slot: it sees the old pair or the new one.
    int key = intLock();
    *n = {f, context};
    intUnlock(key);
    return hap_OK;
}

Drvr_Function getFunction(Drvr_Handle* d, const char* name, void** context) {
    Qvib_Notify* n = notifySlot(reinterpret_cast<Qvib_Handle*>(d), name);
    if (n == nullptr) return nullptr;
    int key = intLock();
    Qvib_Notify pair = *n;
    intUnlock(key);
    if (context != nullptr) *context = pair.context;
    return pair.function;
}

STREAM* streamOpen(STREAM* s) { return s; }
void streamClose(STREAM* s) { qvib_close(of(s)); }
Drvr_IoWord streamControl(STREAM* s, Drvr_IoWord* io) { return qvib_control(of(s), io); }
Drvr_IoWord streamStatus(STREAM* s, Drvr_IoWord* io) { return qvib_status(of(s), io); }
void streamSpollSet(STREAM* s, Qzl_UInt8 b) { qvib_spoll_set(of(s), b); }
void streamSpollClear(STREAM* s, Qzl_UInt8 b) { qvib_spoll_clear(of(s), b); }
Qzl_UInt8 streamSpollRead(STREAM* s) { return qvib_spoll_read(of(s)); }
void streamSenSet(STREAM* s, Qzl_UInt8 b) { qvib_sen_set(of(s), b); }
Qzl_UInt8 streamSenRead(STREAM* s) { return qvib_sen_read(of(s)); }

void clearNotifications(Qvib_Handle* h) {
    int key = intLock();
    for (Qvib_Notify* n : {&h->MACNotify, &h->RLCNotify, &h->DCASNotify, &h->GETNotify, &h->SRQCNotify,
                           &h->untermNotify, &h->interrNotify, &h->deadlockNotify, &h->startCritical,
                           &h->endCritical})
        *n = {nullptr, nullptr};
    intUnlock(key);
}

// Everything the open obtains, in its order; undone in reverse on a failure.
struct Obtained {
    MemoryHandle mem;
    Qzl_UInt16* bi1 = nullptr;
    Qzl_UInt16* bi2 = nullptr;
    Qzl_UInt8* bo = nullptr;
    Qvib_Handle* h = nullptr;
    Qvib_Signals* signals = nullptr;
    SEM_ID isrSem = nullptr;

    bool get(Qzl_Int32 inputSize, Qzl_Int32 outputSize) {
        const size_t biBytes = size_t(inputSize) * 2 + 2;
        bi1 = static_cast<Qzl_UInt16*>(allocate(mem, biBytes));
        if (bi1 != nullptr) bi2 = static_cast<Qzl_UInt16*>(allocate(mem, biBytes));
        if (bi2 != nullptr) bo = static_cast<Qzl_UInt8*>(allocate(mem, size_t(outputSize) + 2));
        if (bo != nullptr) h = static_cast<Qvib_Handle*>(allocate(mem, sizeof(Qvib_Handle)));
        if (h != nullptr) signals = os_obtainSignals(mem);
        if (signals != nullptr) isrSem = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
        if (isrSem != nullptr) return true;
        os_releaseSignals(mem, signals);
        release(mem, h);
        release(mem, bo);
        release(mem, bi2);
        release(mem, bi1);
        return false;
    }
};

// The handle's fields as an open leaves them, over buffers it owns already.
void initialise(Qvib_Handle* h, Qzl_Int32 inputSize, Qzl_Int32 outputSize) {
    reset_output(h, outputSize);
    h->int0 = h->int1 = 0;
    h->driverState = QVIB_STATE_NORMAL;
    mepe_init(&h->mepeState, &mepeBinding, h);
    h->statusEnable = h->statusImage = h->putBlocked = 0;
    h->biDwell = h->boDwell = kDefaultDwell;
    reset_input(h, inputSize);
    h->biCode = qvbi_buff;
    h->drvr.stream.vectors = &qvib_vectors;
    h->drvr.stream.getChar = qvib_get_char;
}

Qvib_Handle* openCommon(const Obtained& o, Qzl_UInt32 chipAddress, Qzl_Int32 busAddress, Qzl_Int32 inputSize,
                        Qzl_Int32 outputSize) {
    Qvib_Handle* h = o.h;
    std::memset(static_cast<void*>(h), 0, sizeof *h);
    h->biBuf1 = o.bi1;
    h->biBuf2 = o.bi2;
    h->boBottom = o.bo;
    h->parserPid = o.signals;
    h->isrSem = o.isrSem;
    h->memMgrHandle = o.mem;
    h->busAddress = static_cast<Qzl_UInt8>(busAddress);
    h->chipAddress = chipAddress;
    h->inputSize = inputSize;
    h->outputSize = outputSize;
    FgetChStruct = 0;
    initialise(h, inputSize, outputSize);
    h->drvr.registerHandle = registerHandle;
    h->drvr.getHandle = getHandle;
    h->drvr.registerFunction = registerFunction;
    h->drvr.getFunction = getFunction;
    std::lock_guard<std::mutex> g(openLock);
    openHandles.push_back(h);
    return h;
}

void chipMasks(Qvib_Handle* h) {
    chipWrite(h, W_MASK0, h->mask0);
    chipWrite(h, W_MASK1, h->mask1);
}

// A driver is opened in the middle of a language switch, which the
// controller may follow at once with its next message: addressed to listen,
// the chip then holds that message's first byte.  A reset would unaddress it
// in the middle of the write and a holdoff release would let the second byte
// overwrite the first, so the open keeps a listening chip's addressed state
// and held byte, which the new routine then reads; a chip that is not
// listening is reset.
bool listening(Qvib_Handle* h) { return (chipRead(h, R_ADDRESS_STATUS) & AS_LADS) != 0; }
// The old-model open keeps a talker too: a controller that wrote a query
// behind the switch in the same write asks for its answer at once.
bool addressed(Qvib_Handle* h) { return (chipRead(h, R_ADDRESS_STATUS) & (AS_LADS | AS_TADS)) != 0; }

void ChipInit(Qvib_Handle* h) {
    const bool keep = listening(h);
    if (!keep) aux(h, AUX_SWRST_SET);
    chipWrite(h, W_ADDRESS, h->busAddress);
    chipWrite(h, W_SPOLL, 0);
    chipMasks(h);
    aux(h, AUX_DAI_CLEAR);
    aux(h, AUX_VSTDL_SET);
    aux(h, AUX_HDFA_CLEAR);
    aux(h, AUX_HDFE_CLEAR);
    if (!keep) aux(h, AUX_SWRST_CLEAR);
}

void ChipInit65x(Qvib_Handle* h, bool pollRegisters) {
    const bool keep = addressed(h);
    if (!keep) {
        aux(h, AUX_SWRST_SET);
        aux(h, AUX_RHDF_SET);
    }
    // The 652/653 bus layer releases the holdoff after each byte it has
    // taken, and keeps it at a message's end until the message is parsed:
    // reading a byte must not release it by itself.
    if (pollRegisters) aux(h, AUX_HDFA_SET);
    chipWrite(h, W_ADDRESS, h->busAddress);
    if (pollRegisters) {
        chipWrite(h, W_SPOLL, 0);
        chipWrite(h, W_PPOLL, 0);
    }
    chipMasks(h);
    aux(h, AUX_DAI_CLEAR);
    aux(h, AUX_DAI_CLEAR);
    if (!keep) aux(h, AUX_SWRST_CLEAR);
}

bool sizesSound(Qzl_Int32 inputSize, Qzl_Int32 outputSize) {
    return inputSize > 0 && inputSize < 0x7FFF && outputSize > 21 && outputSize < 0x7FFF;
}

}  // namespace

Drvr_Handle* qvib_publishedStream() { return qvib_stream; }

const STREAMVectors qvib_vectors = {
    streamOpen,        streamClose,        qvib_get_char,  qvib_unget_char, qvib_get_block, qvib_put_char,
    qvib_put_block,    qvib_put_unbuff_block, qvib_put_call, qvib_put_wait,  streamControl,  streamStatus,
    streamSpollSet,    streamSpollClear,   streamSpollRead, streamSenSet,   streamSenRead,
};

bool qvib_isOpen(const Qvib_Handle* h) {
    if (h == nullptr) return false;
    std::lock_guard<std::mutex> g(openLock);
    return std::find(openHandles.begin(), openHandles.end(), h) != openHandles.end();
}

Qvib_Handle* qvib_open(Qzl_UInt32 hardware_address, Qzl_Int32 bus_address, Qzl_Int32 input_size,
                       Qzl_Int32 output_size, Qzl_Int32 /*process_id*/, MemoryHandle memMgrHandle, int mac_opt,
                       int srqc_opt, int rlc_opt, int storeHandle) {
    if (!sizesSound(input_size, output_size)) return nullptr;
    Obtained o{memMgrHandle};
    if (!o.get(input_size, output_size)) return nullptr;
    Qvib_Handle* h = openCommon(o, hardware_address, bus_address, input_size, output_size);
    h->mask0 = static_cast<Qzl_UInt8>(INT0_BI | INT0_BO | ((srqc_opt & 1) ? INT0_SPAS : 0) |
                                      ((rlc_opt & 1) ? INT0_RLC : 0) | ((mac_opt & 1) ? INT0_MAC : 0));
    h->mask1 = static_cast<Qzl_UInt8>(INT1_GET | INT1_ERR | INT1_DCAS | ((mac_opt & 1) ? INT1_IFC : 0));
    if (!lang().notScpiCmdSend() && !lang().gpibInit()) {
        dropCarriedInput("no old-model language took them");
        ChipInit(h);
    }
    if (storeHandle == STORE_HANDLE) qvib_stream = &h->drvr;
    qvibHandleScpi = h;
    return h;
}

Qvib_Handle* qvib_open_65x(Qzl_UInt32 hardware_address, Qzl_Int32 bus_address, Qzl_Int32 input_size,
                           Qzl_Int32 output_size, Qzl_Int32 /*process_id*/, MemoryHandle memMgrHandle, int mac_opt,
                           int srqc_opt, int /*rlc_opt*/, int storeHandle) {
    if (!sizesSound(input_size, output_size)) return nullptr;
    Obtained o{memMgrHandle};
    if (!o.get(input_size, output_size)) return nullptr;
    Qvib_Handle* h = openCommon(o, hardware_address, bus_address, input_size, output_size);
    const bool is651 = lang().currentLang() == 1;
    if (is651) {
        h->mask0 = static_cast<Qzl_UInt8>(INT0_BI | INT0_BO | INT0_END | INT0_RLC | ((srqc_opt & 1) ? INT0_SPAS : 0));
        h->mask1 = static_cast<Qzl_UInt8>(INT1_DCAS | INT1_MA | ((mac_opt & 1) ? INT1_IFC : 0));
        h->boCode = NEXT_COMMAND_651;
        h->biCode = qvbi_buff_651;
    } else {
        h->mask0 = INT0_BI | INT0_BO | INT0_SPAS | INT0_RLC | INT0_MAC;
        h->mask1 = static_cast<Qzl_UInt8>(~INT1_APT);   // all but the address pass-through
        h->boCode = NEXT_COMMAND_65X;
        h->biCode = qvbi_buff_65X;
    }
    h->trCode = DISCARD_LOOP;
    h->biDwell = h->boDwell = kOldModelDwell;
    ChipInit65x(h, !is651);
    if (storeHandle == STORE_HANDLE) qvib_stream = &h->drvr;
    qvibHandleLatest = h;
    return h;
}

void qvib_close(Qvib_Handle* h) {
    {
        std::lock_guard<std::mutex> g(openLock);
        auto it = std::find(openHandles.begin(), openHandles.end(), h);
        if (h == nullptr || it == openHandles.end()) {
            std::fprintf(stderr, "qvib_close: refused a handle that is not open (%p)\n", static_cast<void*>(h));
            return;
        }
        openHandles.erase(it);
    }
    if (drivesChip(h)) {
        chipWrite(h, W_MASK0, 0);
        chipWrite(h, W_MASK1, 0);
        // No routine keeps serving the handle once it is freed.
        fpgaIntDisconnect(KMCB_srvc);
        fpgaIntDisconnect(KMCB_srvc_65x);
        fpgaIntDisconnect(KMCB_srvc_651);
        // The end of the message that ended a 652/653 run is still held
        // off: released now that no routine of this handle takes a byte, so
        // that the controller's write ends and its next message waits in the
        // chip for the next driver.
        if (h->holdsReadByte) aux(h, AUX_RHDF);
        if (h == qvibHandleLatest) dropCarriedInput("their language ended");
    }
    if (qvibHandleScpi == h) qvibHandleScpi = nullptr;
    if (qvibHandleLatest == h) qvibHandleLatest = nullptr;
    if (qvib_stream == &h->drvr) qvib_stream = nullptr;
    MemoryHandle m = h->memMgrHandle;
    os_releaseSignals(m, h->parserPid);
    semDelete(h->isrSem);
    release(m, h->biStruct1.buffer);
    release(m, h->biStruct2.buffer);
    release(m, h->boBottom);
    release(m, h);
}

void vSignalString(Qvib_Handle* h) {
    if (!qvib_isOpen(h)) {
        std::fprintf(stderr, "vSignalString: refused a handle that is not open (%p)\n", static_cast<void*>(h));
        return;
    }
    // Within the buffers this handle's open allocated.
    initialise(h, h->inputSize, h->outputSize);
    clearNotifications(h);
    signal(h, SIG_INPUT);
}

void qvib_auxCommand(Qvib_Handle* h, Qzl_UInt8 command) {
    if (h == nullptr || (command == AUX_RHDF && carriedRelease(h))) return;
    aux(h, command);
}

void qvib_writeSerialPoll(Qvib_Handle* h, Qzl_UInt8 status) {
    if (h != nullptr) chipWrite(h, W_SPOLL, status);
}

void qvib_writeParallelPoll(Qvib_Handle* h, Qzl_UInt8 lines) {
    if (h != nullptr) chipWrite(h, W_PPOLL, lines);
}

Qzl_UInt8 qvib_readPassThrough(Qvib_Handle* h) { return h != nullptr ? chipRead(h, R_CPT) : 0; }

// ---- board glue -------------------------------------------------------------------------------
namespace {
bool glueRefuses(Qvib_Handle* h, const char* who) {
    if (qvib_isOpen(h)) return false;
    std::fprintf(stderr, "%s: refused a handle that is not open\n", who);
    return true;
}

void intCfg(Qvib_Handle* h, FPGA_INT_ROUTINE routine, const char* who) {
    if (glueRefuses(h, who)) return;
    if (fpgaIntLibInit() == -1) std::printf("KMCB_int_cfg fpgaIntLibInit failed!\n");
    if (fpgaIntConnect(routine, reinterpret_cast<long>(h)) == -1) std::printf("KMCB_int_cfg fpgaIntConnect failed!\n");
    if (intEnable(31) == ERROR) std::printf("KMCB_int_cfg intEnable failed!\n");
}
}  // namespace

void KMCB_gpib_config(Qvib_Handle* h) {
    if (glueRefuses(h, "KMCB_gpib_config")) return;
    busWrite8(kFpgaGpibIntEnable, 0x20);
    busWrite8(h->chipAddress + 8, 0);
    busWrite8(h->chipAddress + 9, 0x20);
    sysGpibDcrIntConfig();
    busWrite8(kFpgaGpibTransceivers, 1);
}

void KMCB_int_cfg(Qvib_Handle* h) { intCfg(h, KMCB_srvc, "KMCB_int_cfg"); }
void KMCB_int_cfg_651(Qvib_Handle* h) {
    oldModelServiceReset();
    intCfg(h, KMCB_srvc_651, "KMCB_int_cfg_651");
}
void KMCB_int_cfg_65x(Qvib_Handle* h) {
    oldModelServiceReset();
    intCfg(h, KMCB_srvc_65x, "KMCB_int_cfg_65x");
}

void KMCB_int_cfg_Disconnect() {
    if (fpgaIntDisconnect(KMCB_srvc) == -1) std::printf("KMCB_int_cfg fpgaIntDisconnect failed!\n");
}
void KMCB_int_cfg_Disconnect_651() {
    if (fpgaIntDisconnect(KMCB_srvc_651) == -1) std::printf("KMCB_int_cfg fpgaIntDisconnect_651 failed!\n");
}
void KMCB_int_cfg_Disconnect_65x() {
    if (fpgaIntDisconnect(KMCB_srvc_65x) == -1) std::printf("KMCB_int_cfg fpgaIntDisconnect_65x failed!\n");
}

// ---- shared helpers ---------------------------------------------------------------------------
namespace qvib {

void kmcb_local_delay(Qzl_UInt32 counts) {
    const Qzl_UInt32 start = static_cast<Qzl_UInt32>(hostTimeBaseGet());
    while (static_cast<Qzl_UInt32>(hostTimeBaseGet()) - start < counts) {
    }
}

void maskChip(Qvib_Handle* h) {
    semTake(h->isrSem, WAIT_FOREVER);
    aux(h, AUX_DAI_SET);
    h->ti9914_ints_off = 1;
}

void unmaskChip(Qvib_Handle* h) {
    h->ti9914_ints_off = 0;
    aux(h, AUX_DAI_CLEAR);
    semGive(h->isrSem);
}

void os_signal(Qvib_Signals* s, int index) {
    if (s != nullptr && index >= 0 && index < kSignals) semGive(s->sem[index]);
}

void os_wait(Qvib_Signals* s, int index) {
    if (s != nullptr && index >= 0 && index < kSignals) semTake(s->sem[index], WAIT_FOREVER);
}

void notify(const Qvib_Notify& n) {
    if (auto f = n.function.get<void (*)(void*)>()) f(n.context);
}

void notifyValue(const Qvib_Notify& n, Qzl_Int32 value) {
    if (auto f = n.function.get<void (*)(Qzl_Int32, void*)>()) f(value, n.context);
}

}  // namespace qvib
