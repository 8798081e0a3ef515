// GPIB remote interface: the normal form, whose connection parses in its own
// task, and the old-model form, whose driver the old-model language task reads.
#include "src/qzl/qzl_remote.h"
#include "src/qzl/qzl_remote_control.h"
#include "src/qzl/remote_drivers.h"
#include "src/utils/logging.h"

namespace {
// The object the shell commands act on: the last QzlGpibRemote built. A destructor clears it only
// if it still points to the object being destroyed, so a newer one stays reachable.
QzlGpibRemote* gpibRemote = nullptr;

// Fits qvib_open to the Remote_GpibOpen type. Callers work with the Drvr_Handle inside the
// Qvib_Handle, and null is tested first because the address of a member of a null handle would not
// be a usable null.
Drvr_Handle* openScpi(Qzl_UInt32 chip, Qzl_Int32 bus, Qzl_Int32 in, Qzl_Int32 out, Qzl_Int32 pid, MemoryHandle mem,
                      int mac, int srqc, int rlc, int store) {
    Qvib_Handle* h = qvib_open(chip, bus, in, out, pid, mem, mac, srqc, rlc, store);
    return h != nullptr ? &h->drvr : nullptr;
}
Drvr_Handle* open65x(Qzl_UInt32 chip, Qzl_Int32 bus, Qzl_Int32 in, Qzl_Int32 out, Qzl_Int32 pid, MemoryHandle mem,
                     int mac, int srqc, int rlc, int store) {
    Qvib_Handle* h = qvib_open_65x(chip, bus, in, out, pid, mem, mac, srqc, rlc, store);
    return h != nullptr ? &h->drvr : nullptr;
}
// The glue refuses a handle its driver did not open (a test's own driver).
Qvib_Handle* gpibHandle(Drvr_Handle* h) { return reinterpret_cast<Qvib_Handle*>(h); }

// The connection's address travels as the task's first long argument and the other nine are
// unused. The cast has to name the same class whose this pointer the constructor passed to
// taskSpawn.
int gpibEntry(long connection, long, long, long, long, long, long, long, long, long) {
    return QzlRemoteConnection::RunTask(reinterpret_cast<QzlGpibRemoteConnection*>(connection));
}
QzlGpibRemote65x* gpibRemote65x = nullptr;

// The driver is told first, then the connection's own remote flag is cleared. The flag is cleared
// even when there is no driver handle.
void returnToLocal(QzlRemoteConnection* c) {
    Drvr_Handle* h = c->DrvrHandle();
    if (h != nullptr) {
        Drvr_IoWord io[2] = {Ioc_RETURN_TO_LOCAL, 0};
        h->stream.vectors->control(&h->stream, io);
    }
    c->ClearRemote();
}

// The chip's address status: remote under local lock-out.
bool lockedOut(QzlRemoteConnection* c) {
    Drvr_Handle* h = c != nullptr ? c->DrvrHandle() : nullptr;
    // Without a connection or a driver the interface counts as not locked out.
    if (h == nullptr) return false;
    Drvr_IoWord io[2] = {Ios_ADDRESS_STATUS, 0};
    const Drvr_IoWord status = h->stream.vectors->status(&h->stream, io);
    constexpr Drvr_IoWord remote = 0x80, lockout = 0x40;
    // Both bits must be set: a status of 0xC0 gives true, while 0x80 (remote alone) or 0x40
    // (lock-out alone) gives false.
    return (status & (remote | lockout)) == (remote | lockout);
}
}  // namespace

// The USB entry takes the value usb_Open has when this table is initialised; assigning usb_Open
// later does not change the table.
RemoteDriverOpens remote_driverOpens{openScpi, open65x, usb_Open};
Drvr_Handle* qvibHandle65x = nullptr;
namespace {
volatile Qzl_Int32 TaskSpawnGpib = 0;   // the GPIB task has been spawned
}  // namespace

// ---- normal form ------------------------------------------------------------------------------
QzlGpibRemoteConnection::QzlGpibRemoteConnection(QzlManagerRef* manager, Qzl_UInt32 chipAddress, Qzl_Int32 busAddress,
                                                 Qzl_Int32 inputSize, Qzl_Int32 outputSize)
    : QzlRemoteConnection(nullptr, manager, GPIB, "Gpib", gpibTeeHrIndex),
      m_syncSem(semBCreate(SEM_Q_FIFO, SEM_EMPTY)) {
    // The task comes before the driver because the open below passes TaskSpawnGpib, set once the
    // spawn has worked. m_syncSem was created empty, so the new task blocks in HandleConnection
    // and cannot look at m_handle while this constructor is still filling it in.
    TASK_ID id = taskSpawn("Gpib", REMOTE_TASK_PRIORITY, 0, REMOTE_TASK_STACK,
                           gpibEntry, reinterpret_cast<long>(this));
    // On this path no driver is opened and m_taskSpawned is not set; Start deletes the object when
    // HasTask() is false.
    if (id == 0 || id == ERROR) {
        vantor1_printf(logLevelFault, "QzlGpibRemoteConnection::QzlGpibRemoteConnection(): Failed to create GPIB thread.\n");
        return;
    }
    m_taskSpawned = true;
    TaskSpawnGpib = 1;
    const Remote_GpibOpen open = remote_driverOpens.gpib;
    Drvr_Handle* h = open != nullptr ? open(chipAddress, busAddress, inputSize, outputSize, TaskSpawnGpib,
                                            manager->GetMemMgrHandle(), 0, 0, 1, 1)
                                     : nullptr;
    if (h == nullptr) {
        vantor1_printf(logLevelFault, "QzlGpibRemoteConnection::QzlGpibRemoteConnection(): qvib_open() failed.\n");
    } else {
        m_handle = h;
        if (!languageState().FNotScpiCMDSend && !languageState().Gpib_Init) {
            KMCB_gpib_config(gpibHandle(h));
            KMCB_int_cfg(gpibHandle(h));
        }
    }
    // The task waits for Run: without a driver it then ends at once.
}

void QzlGpibRemoteConnection::Run(QzlRemote* owner) {
    // The owner goes in before the semaphore is given, since the task may run, and even end, as
    // soon as it is released.
    SetOwner(owner);
    semGive(m_syncSem);
}

QzlGpibRemoteConnection::~QzlGpibRemoteConnection() {
    if (m_syncSem != nullptr) semDelete(m_syncSem);
}

Qzl_Int32 QzlGpibRemoteConnection::HandleConnection() {
    semTake(m_syncSem, WAIT_FOREVER);
    // Without a driver there is nothing to serve: the task ends (and frees it) at once.
    Qzl_Int32 result = m_handle == nullptr ? Finish(-1) : QzlRemoteConnection::HandleConnection();
    // Chosen after the connection has ended, by the flag's value at that time: 0 releases
    // LanguageSwitchSemaphore, any other value SCPIParserDataSending, and never both. From here on
    // only globals and the local result are used, no members.
    SEM_ID release = languageState().FNotScpiCMDSend == 0 ? LanguageSwitchSemaphore : SCPIParserDataSending;
    if (release != nullptr) semGive(release);
    return result;
}

QzlGpibRemoteConnection65x::QzlGpibRemoteConnection65x(QzlManagerRef* manager, Qzl_UInt32 chipAddress,
                                                       Qzl_Int32 busAddress, Qzl_Int32 inputSize, Qzl_Int32 outputSize)
    : QzlRemoteConnection(nullptr, manager, GPIB, "Gpib65x", gpibTeeHrIndex) {
    const Remote_GpibOpen open = remote_driverOpens.gpib65x;
    Drvr_Handle* h = open != nullptr ? open(chipAddress, busAddress, inputSize, outputSize, 1, manager->GetMemMgrHandle(),
                                            1, 1, 1, 1)
                                     : nullptr;
    // Stored even when the open failed, so the command-language switching then sees null instead
    // of an earlier handle.
    qvibHandle65x = h;
    if (h == nullptr) {
        vantor1_printf(logLevelFault, "QzlGpibRemoteConnection::QzlGpibRemoteConnection(): qvib_open() failed.\n");
        return;
    }
    m_handle = h;
    // This form spawns no task of its own; the driver's events reach it through these static
    // callbacks, with this as their user argument.
    h->registerFunction(h, "RLCNotify", RLC_Notify, this);
    h->registerFunction(h, "DCASNotify", DCAS_Notify, this);
    h->registerFunction(h, "GETNotify", GET_Notify, this);
    KMCB_gpib_config(gpibHandle(h));
    // Language 1 has its own interrupt set-up and 2 and 4 share one; another value, such as 3,
    // gets neither call.
    if (languageState().currentLang == 1)
        KMCB_int_cfg_651(gpibHandle(h));
    else if (languageState().currentLang == 2 || languageState().currentLang == 4)
        KMCB_int_cfg_65x(gpibHandle(h));
    // Given last, so whoever waits on it finds the driver open and configured. After a failed open
    // the return above leaves the semaphore ungiven.
    if (Parser65xInit != nullptr) semGive(Parser65xInit);
}

QzlGpibRemote::QzlGpibRemote(QzlManagerRef* manager, Qzl_UInt32 chipAddress)
    : QzlRemote(manager), m_remoteConnection(nullptr), m_startAddress(chipAddress) {
    gpibRemote = this;
}

QzlGpibRemote::~QzlGpibRemote() {
    Stop();
    if (gpibRemote == this) gpibRemote = nullptr;
}

// Returns 0 in all cases, also when the task or the driver failed, so the result does not tell
// whether the interface works. While a connection exists the call does nothing, and a new address
// or new sizes take effect only after a stop.
Qzl_Int32 QzlGpibRemote::Start(Qzl_Int32 busAddress, Qzl_Int32 inputSize, Qzl_Int32 outputSize) {
    if (m_remoteConnection != nullptr) return 0;
    auto* c = new QzlGpibRemoteConnection(m_qzlManager, m_startAddress, busAddress, inputSize, outputSize);
    if (!c->HasTask()) {
        delete c;
        return 0;
    }
    // Kept also without a driver: its task then ends at once and frees it, and
    // a stop that comes first waits for that, so the connection never outlives
    // the interface.
    m_remoteConnection = c;
    // Run comes after the pointer is stored: the task may end at once, and ConnectionEnded clears
    // the member only if it already holds this connection.
    c->Run(this);
    return 0;
}

void QzlGpibRemote::ConnectionEnded(QzlRemoteConnection* c) {
    // The comparison ignores a connection that Stop has already taken, so a newer one started
    // since is not forgotten by mistake.
    if (c == m_remoteConnection) m_remoteConnection = nullptr;
}

Qzl_Int32 QzlGpibRemote::Stop() {
    // The lambda empties the member as it hands the connection over, so GoToLocal, LockedOut and
    // IsRemote no longer reach a connection that is being stopped. It yields null when none is
    // running. An error is logged, but the caller still gets 0.
    Qzl_Int32 r = QzlRemoteConnection::StopTaken([this] {
        QzlRemoteConnection* c = m_remoteConnection;
        m_remoteConnection = nullptr;
        return c;
    });
    if (r != 0) vantor1_printf(logLevelFault, "QzlGpibRemote::Stop(): Could not stop GPIB remote connection. error = %d.\n", int(r));
    return 0;
}

void QzlGpibRemote::GoToLocal() {
    if (m_remoteConnection != nullptr) returnToLocal(m_remoteConnection);
}

bool QzlGpibRemote::LockedOut() { return lockedOut(m_remoteConnection); }

bool QzlGpibRemote::IsRemote() { return m_remoteConnection != nullptr && m_remoteConnection->IsRemoteConnection(); }

// ---- old-model form -------------------------------------------------------------------------
QzlGpibRemote65x::QzlGpibRemote65x(QzlManagerRef* manager, Qzl_UInt32 chipAddress)
    : QzlRemote(manager), m_remoteConnection65x(nullptr), m_startAddress(chipAddress) {
    gpibRemote65x = this;
}

QzlGpibRemote65x::~QzlGpibRemote65x() {
    Stop65x();
    if (gpibRemote65x == this) gpibRemote65x = nullptr;
}

// The connection is kept even if its driver did not open, so a further call does nothing until
// Stop65x has deleted it.
Qzl_Int32 QzlGpibRemote65x::Start65x(Qzl_Int32 busAddress, Qzl_Int32 inputSize, Qzl_Int32 outputSize) {
    if (m_remoteConnection65x == nullptr)
        m_remoteConnection65x = new QzlGpibRemoteConnection65x(m_qzlManager, m_startAddress, busAddress, inputSize, outputSize);
    return 0;
}

// The driver handle stays with the old-model language task, which closes it.
Qzl_Int32 QzlGpibRemote65x::Stop65x() {
    delete m_remoteConnection65x;
    m_remoteConnection65x = nullptr;
    return 0;
}

bool QzlGpibRemote65x::LockedOut65x() { return lockedOut(m_remoteConnection65x); }

void QzlGpibRemote65x::GoToLocal65x() {
    if (m_remoteConnection65x != nullptr) returnToLocal(m_remoteConnection65x);
    // Done whether or not a connection exists, as long as the emulation runs.
    if (languageState().emulationRuns()) languageState().Flcl_to_rmt = 0;
}

// ---- shell commands ---------------------------------------------------------------------------
void GpibRemoteGoToLocal() {
    if (gpibRemote != nullptr) gpibRemote->GoToLocal();
}
void GpibRemoteIsRemote() {
    if (gpibRemote != nullptr) vantor1_printf(logLevelFault, "GpibRemoteIsRemote(): remote=%d\n", int(gpibRemote->IsRemote()));
}
