// Remote-interface and connection base classes: the connection task, the stop
// hand-shake and the driver notifications.
#include "src/qzl/qzl_remote.h"

#include "qzl/scpi/scpi.h"
#include "src/qzl/qzl_remote_control.h"
#include "src/qzl/remote_drivers.h"
#include "src/utils/logging.h"

volatile Qzl_Int32 m_connTypeBak = 0;

namespace {
int connectionEntry(long connection, long, long, long, long, long, long, long, long, long) {
    return QzlRemoteConnection::RunTask(reinterpret_cast<QzlRemoteConnection*>(connection));
}

// Connections told to stop whose task has not ended yet.  Their interface has
// let them go and their stopper only holds them in its frame, which is gone
// when the program ends during the stop (a network restart cut short): this
// list keeps them owned until their task frees them.  Never destroyed.
std::vector<QzlRemoteConnection*>& stopping() {
    static auto* list = new std::vector<QzlRemoteConnection*>;
    return *list;
}

// The start-up hold: whether it holds the commands, and the wake-ups of
// the connections waiting for them, each given by the admission or by the
// connection's stop.  Made once, never destroyed.
struct CommandHold {
    SEM_ID lock = semMCreate(SEM_Q_FIFO);   // held and waiters
    bool held = false;
    std::vector<SEM_ID> waiters;
};
CommandHold* commandHold = nullptr;
}  // namespace

void remoteCommandsHold() {
    if (commandHold == nullptr) commandHold = new CommandHold;
    semTake(commandHold->lock, WAIT_FOREVER);
    commandHold->held = true;
    semGive(commandHold->lock);
}

void remoteCommandsAdmit() {
    if (commandHold == nullptr) return;
    semTake(commandHold->lock, WAIT_FOREVER);
    commandHold->held = false;
    for (SEM_ID wake : commandHold->waiters) semGive(wake);
    commandHold->waiters.clear();
    semGive(commandHold->lock);
    vantor1_printf(logLevelInfo, "Remote commands admitted: start-up has made what they reach.\n");
}

// ---- QzlRemote --------------------------------------------------------------------------------
void QzlRemote::GoToLocal() { vantor1_printf(logLevelDebug, "QzlRemote::GoToLocal():Does not exist for this interface.\n"); }
bool QzlRemote::IsRemote() { return false; }
Qzl_Int32 QzlRemote::connectNotify(Drvr_Handle*, Qzl_Boolean) { return 0; }
Qzl_Int32 QzlRemote::connectNotify(Drvr_Handle*, Qzl_Int32, Qzl_Boolean) { return 0; }

Qzl_Int32 QzlRemote::Connect_Notify(Drvr_Handle* handle, Qzl_Boolean connect, void* user) {
    return static_cast<QzlRemote*>(user)->connectNotify(handle, connect);
}

Qzl_Int32 QzlRemote::Connect_Notify(Drvr_Handle* handle, Qzl_Int32 count, Qzl_Boolean connect, void* user) {
    return static_cast<QzlRemote*>(user)->connectNotify(handle, count, connect);
}

// ---- QzlRemoteConnection ----------------------------------------------------------------------
QzlRemoteConnection::QzlRemoteConnection(Drvr_Handle* handle, QzlManagerRef* manager, ConnType type,
                                         const char* name, Qzl_Int32 teeIndex)
    : teeHrIndex(teeIndex),
      m_remote(false),
      m_handle(handle),
      m_qzlManager(manager),
      m_stopDoneSem(nullptr),
      m_connName(name),
      m_connType(type) {}

bool QzlRemoteConnection::SpawnTask(const char* taskName) {
    TASK_ID id = taskSpawn(taskName, REMOTE_TASK_PRIORITY, 0, REMOTE_TASK_STACK,
                           connectionEntry, reinterpret_cast<long>(this));
    return id != 0 && id != ERROR;
}

Drvr_IoWord QzlRemoteConnection::Control(Drvr_IoWord request, Drvr_IoWord argument) {
    if (m_handle == nullptr || m_handle->stream.vectors->control == nullptr) return -1;
    Drvr_IoWord io[2] = {request, argument};
    return m_handle->stream.vectors->control(&m_handle->stream, io);
}

Drvr_IoWord QzlRemoteConnection::Status(Drvr_IoWord request) {
    if (m_handle == nullptr || m_handle->stream.vectors->status == nullptr) return 0;
    Drvr_IoWord io[2] = {request, 0};
    return m_handle->stream.vectors->status(&m_handle->stream, io);
}

void QzlRemoteConnection::RegisterParserPmt() {
    Scpi_Handle* lp = m_qzlManager->GetScpiLpHandle(this);
    if (lp != nullptr)
        lp->registerFunction(lp, "PMTNotify", PMT_Notify, this);
}

int QzlRemoteConnection::RunTask(QzlRemoteConnection* c) {
    Qzl_Int32 result = c->HandleConnection();
    SEM_ID stopDone = c->m_releaseAtEnd;
    delete c;
    if (stopDone != nullptr) semGive(stopDone);
    return result;
}

Qzl_Int32 QzlRemoteConnection::Finish(Qzl_Int32 result) {
    if (m_handle != nullptr && m_handle->stream.vectors->close != nullptr)
        m_handle->stream.vectors->close(&m_handle->stream);
    m_handle = nullptr;
    m_releaseAtEnd = m_stopDoneSem;
    if (m_owner != nullptr) m_owner->ConnectionEnded(this);
    std::erase(stopping(), this);
    return result;
}

bool QzlRemoteConnection::AwaitCommands() {
    if (commandHold == nullptr) return true;
    semTake(commandHold->lock, WAIT_FOREVER);
    if (!commandHold->held || m_stopAsked) {
        semGive(commandHold->lock);
        return !m_stopAsked;
    }
    SEM_ID wake = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    m_holdWake = wake;
    commandHold->waiters.push_back(wake);
    semGive(commandHold->lock);
    semTake(wake, WAIT_FOREVER);
    semTake(commandHold->lock, WAIT_FOREVER);
    m_holdWake = nullptr;
    std::erase(commandHold->waiters, wake);
    semGive(commandHold->lock);
    semDelete(wake);
    return !m_stopAsked;
}

void QzlRemoteConnection::WakeFromHold() {
    if (commandHold == nullptr) return;
    semTake(commandHold->lock, WAIT_FOREVER);
    if (m_holdWake != nullptr) semGive(m_holdWake);
    semGive(commandHold->lock);
}

Qzl_Int32 QzlRemoteConnection::HandleConnection() {
    if (!m_qzlManager->OpenScpiModules(this, m_handle)) {
        // A connection that cannot parse is not kept: its client is let go.
        m_qzlManager->CloseScpiModules(this);
        vantor1_printf(logLevelFault, "(%s) connection closed: no module set.\n", m_connName);
        return Finish(-1);
    }
    // Its module set is there (the power-up values read the GPIB address
    // through it); its commands and bus events wait for start-up.
    if (!AwaitCommands()) {
        m_qzlManager->CloseScpiModules(this);
        vantor1_printf(logLevelInfo, "(%s) connection stopped during start-up.\n", m_connName);
        return Finish(0);
    }
    m_connTypeBak = m_connType;
    set_interface(m_connType);
    m_handle->registerFunction(m_handle, "DCASNotify", DCAS_Notify, this);
    m_handle->registerFunction(m_handle, "RLCNotify", RLC_Notify, this);
    m_handle->registerFunction(m_handle, "GETNotify", GET_Notify, this);
    PreParse();
    m_qzlManager->ParseScpi(this);
    PostParse();
    m_qzlManager->CloseScpiModules(this);
    return Finish(0);
}

SEM_ID QzlRemoteConnection::StopSemaphore() {
    // In an old-model language the stop does not wait: the language switch
    // may run in the connection's own task.
    return languageState().currentLang == 0 ? semBCreate(SEM_Q_FIFO, SEM_EMPTY) : nullptr;
}

Qzl_Int32 QzlRemoteConnection::StopWith(SEM_ID done) {
    m_owner = nullptr;
    m_stopDoneSem = done;
    m_stopAsked = true;
    WakeFromHold();
    stopping().push_back(this);
    // A connection without a driver has nothing to end: its task ends by itself.
    Drvr_IoWord result = m_handle != nullptr ? Control(Ioc_EOF_TERMINATE) : 0;
    if (done != nullptr) {
        semTake(done, WAIT_FOREVER);  // given by the ending task
        semDelete(done);
    }
    return Qzl_Int32(result);
}

Qzl_Int32 QzlRemoteConnection::Stop() {
    return StopTaken([this] { return this; });
}

void QzlRemoteConnection::DcasNotify() {
    vantor1_printf(logLevelDebug, "(%s) DCAS notify.\n", m_connName);
    ::DCASNotify();
}
void QzlRemoteConnection::MacNotify(Qzl_Int32 status) {
    vantor1_printf(logLevelDebug, "(%s) MAC notify: addressStatus = %d.\n", m_connName, int(status));
}
void QzlRemoteConnection::RlcNotify(Qzl_Int32 status) {
    vantor1_printf(logLevelDebug, "(%s) RLC notify: addressStatus = %d.\n", m_connName, int(status));
    m_remote = (status & 0x80) != 0;
}
void QzlRemoteConnection::GetNotify() { ::GETNotify(); }
void QzlRemoteConnection::SrqcNotify(Qzl_Int32 value) {
    vantor1_printf(logLevelDebug, "(%s) SRQC Notify: rsvValue = %d.\n", m_connName, int(value));
}
void QzlRemoteConnection::UntermNotify() { vantor1_printf(logLevelDebug, "(%s) Unterminated notify.\n", m_connName); }
void QzlRemoteConnection::InterrNotify() { vantor1_printf(logLevelDebug, "(%s) Interrupted notify.\n", m_connName); }
void QzlRemoteConnection::DeadlockNotify() { vantor1_printf(logLevelDebug, "(%s) Deadlock notify.\n", m_connName); }

Qzl_Happening QzlRemoteConnection::PmtNotify(void*, Qzl_Happening) {
    m_remote = true;
    set_interface(m_connType);
    return hap_OK;
}

void QzlRemoteConnection::DCAS_Notify(void* u) { static_cast<QzlRemoteConnection*>(u)->DcasNotify(); }
void QzlRemoteConnection::MAC_Notify(Qzl_Int32 s, void* u) { static_cast<QzlRemoteConnection*>(u)->MacNotify(s); }
void QzlRemoteConnection::RLC_Notify(Qzl_Int32 s, void* u) { static_cast<QzlRemoteConnection*>(u)->RlcNotify(s); }
void QzlRemoteConnection::GET_Notify(void* u) { static_cast<QzlRemoteConnection*>(u)->GetNotify(); }
void QzlRemoteConnection::SRQC_Notify(Qzl_Int32 v, void* u) { static_cast<QzlRemoteConnection*>(u)->SrqcNotify(v); }
void QzlRemoteConnection::Unterm_Notify(void* u) { static_cast<QzlRemoteConnection*>(u)->UntermNotify(); }
void QzlRemoteConnection::Interr_Notify(void* u) { static_cast<QzlRemoteConnection*>(u)->InterrNotify(); }
void QzlRemoteConnection::Deadlock_Notify(void* u) { static_cast<QzlRemoteConnection*>(u)->DeadlockNotify(); }
Qzl_Happening QzlRemoteConnection::PMT_Notify(Scpi_OpInfo* info, Qzl_Happening hap, void* u) {
    return static_cast<QzlRemoteConnection*>(u)->PmtNotify(info, hap);
}
