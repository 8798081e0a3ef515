#include "src/lan/ftp_ctrl.h"

#include "platform/net/ftp_server.h"
#include "src/lan/lan_manager.h"
#include "src/utils/logging.h"

FTPCtrl* ftpCtrl = nullptr;

FTPCtrl::FTPCtrl(const char* homeDirectory, int maxClients) : m_active(false) {
    ftpdConfigure(TASK_PRIORITY, TASK_PRIORITY - 5, STACK_SIZE, maxClients);
    if (ftpdHomeDirSet(homeDirectory) != OK)
        vantor1_printf(logLevelFault, "FTPCtrl::FTPCtrl(): ftpdHomeDirSet(%s) failed.\n", homeDirectory);
    ftpdLoginInstall(LoginUserVerify);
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

STATUS FTPCtrl::LoginUserVerify(const char* user, const char* password) {
    if (lanManager == nullptr || user == nullptr || password == nullptr) return ERROR;
    BootParamsCtrl* boot = lanManager->GetBootParamsCtrlHandle();
    if (boot == nullptr) return ERROR;
    const char* storedUser = boot->GetNvFTPUserName();
    const char* storedPassword = boot->GetNvFTPPassword();
    // No login at all while either stored field is empty.
    if (storedUser[0] == '\0' || storedPassword[0] == '\0') return ERROR;
    bool userOk = ftpdSameSecret(user, storedUser);
    bool passwordOk = ftpdSameSecret(password, storedPassword);
    return userOk && passwordOk ? OK : ERROR;
}
