// Control of the FTP server that serves the flash file system: configures
// it, decides who may log in (the boot line's user and password), and starts
// and stops it with the network as a LAN observer.
#pragma once

#include "platform/kernel.h"
#include "src/common/lan_subject.h"

class FTPCtrl : public LanObserver {
public:
    static constexpr int STACK_SIZE = 8192;
    static constexpr int TASK_PRIORITY = 200;
    static constexpr int PORT_NUMBER = 21;

    FTPCtrl(const char* homeDirectory, int maxClients);
    virtual ~FTPCtrl();

    void Update(LanSubject* subject) override;
    bool Start();
    bool Stop();
    void Debug(bool on);
    bool IsActive() const { return m_active; }

    // OK only when both stored fields are set and both texts match them.
    static STATUS LoginUserVerify(const char* user, const char* password);

private:
    bool m_active;
};

extern FTPCtrl* ftpCtrl;
