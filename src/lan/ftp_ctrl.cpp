#include "src/lan/ftp_ctrl.h"

#include "platform/net/ftp_server.h"
#include "src/lan/lan_manager.h"
#include "src/utils/logging.h"

FTPCtrl* ftpCtrl = nullptr;

FTPCtrl::FTPCtrl(const char* homeDirectory, int maxClients) : m_active(false) {
    ftpdConfigure(TASK_PRIORITY, TASK_PRIORITY - 5, STACK_SIZE, maxClients);
    if (ftpdHomeDirSet(homeDirectory) != OK)
        vantor1_printf(logLevelFault, "FTPCtrl::FTPCtrl(): ftpdHomeDirSet(%s) failed.\n", homeDirectory);
    ftpdLoginInstall(LoginUserVerify, LoginRefusalText);
    FtpdLimits limits;
    limits.loginSeconds = LOGIN_TIME_LIMIT;
    limits.idleSeconds = IDLE_TIME_LIMIT;
    limits.dataStallSeconds = DATA_STALL_LIMIT;
    limits.failedLoginDelaySeconds = FAILED_LOGIN_DELAY;
    limits.loginTries = LOGIN_TRIES;
    limits.homeBytes = FLASH_FOLDER_LIMIT;
    ftpdLimitsSet(limits);
    if (lanManager != nullptr)
        lanManager->Attach(LanSubject::EVENT_NETWORK_INITIALISED | LanSubject::EVENT_NETWORK_RESTARTING |
                               LanSubject::EVENT_NETWORK_RESTARTED,
                           this);
}

FTPCtrl::~FTPCtrl() { Stop(); }

bool FTPCtrl::Start() {
    if (!m_active && ftpdStart(PORT_NUMBER, STACK_SIZE) == OK) m_active = true;
    return m_active;
}

bool FTPCtrl::Stop() {
    if (m_active) {
        ftpdDelete();
        m_active = false;
    }
    return true;
}

void FTPCtrl::Debug(bool on) { ftpdDebug(on); }

void FTPCtrl::Update(LanSubject* subject) {
    uint32_t event = subject->GetEvent();
    vantor1_printf(logLevelDebug, "FTPCtrl::Update() called,  event=%d\n", int(event));
    if (event == LanSubject::EVENT_NETWORK_RESTARTING) {
        if (!Stop()) vantor1_printf(logLevelFault, "FTPCtrl::Stop() failed\n");
    } else if (event == LanSubject::EVENT_NETWORK_INITIALISED || event == LanSubject::EVENT_NETWORK_RESTARTED) {
        if (!Start()) vantor1_printf(logLevelFault, "FTPCtrl::Start() failed\n");
    } else {
        vantor1_printf(logLevelFault, "ERROR: FTPCtrl::Update() for event=%d not handled\n", int(event));
    }
}

namespace {

BootParamsCtrl* bootParams() { return lanManager != nullptr ? lanManager->GetBootParamsCtrlHandle() : nullptr; }

// Either stored field empty: no login is set up, and none is let in (an
// empty user and password would open the flash to anyone on the network).
bool loginSetUp(BootParamsCtrl* boot) {
    return boot->GetNvFTPUserName()[0] != '\0' && boot->GetNvFTPPassword()[0] != '\0';
}

}  // namespace

STATUS FTPCtrl::LoginUserVerify(const char* user, const char* password) {
    if (user == nullptr || password == nullptr) return ERROR;
    BootParamsCtrl* boot = bootParams();
    if (boot == nullptr || !loginSetUp(boot)) return ERROR;
    const char* storedUser = boot->GetNvFTPUserName();
    const char* storedPassword = boot->GetNvFTPPassword();
    bool userOk = ftpdSameSecret(user, storedUser);
    bool passwordOk = ftpdSameSecret(password, storedPassword);
    return userOk && passwordOk ? OK : ERROR;
}

const char* FTPCtrl::LoginRefusalText() {
    BootParamsCtrl* boot = bootParams();
    if (boot == nullptr || loginSetUp(boot)) return nullptr;
    return "No FTP login is set up: set the boot line's user and password with "
           "DIAG:BOOT:PAR:USER and DIAG:BOOT:PAR:PASS.";
}
