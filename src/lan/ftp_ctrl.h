// Control of the FTP server that serves the flash file system: configures
// it, decides who may log in (the boot line's user and password), and starts
// and stops it with the network as a LAN observer.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "src/common/lan_subject.h"

class FTPCtrl : public LanObserver {
public:
    static constexpr int STACK_SIZE = 8192;
    static constexpr int TASK_PRIORITY = 200;
    static constexpr int PORT_NUMBER = 21;

    // What one client may take of the server (chosen values): connections
    // that never log in or fall silent, data connections that move nothing
    // and password guessing would otherwise hold the 2 places for ever.
    static constexpr int LOGIN_TIME_LIMIT = 60;         // s from connecting to logging in
    static constexpr int IDLE_TIME_LIMIT = 300;         // s without a command
    static constexpr int DATA_STALL_LIMIT = 60;         // s a data connection may move no byte
    static constexpr int FAILED_LOGIN_DELAY = 2;        // s before a refused login is answered
    static constexpr int LOGIN_TRIES = 3;               // refused logins before the connection is closed
    // Chosen: the size of the host board's file-system flash, which the
    // folder stands for; an upload beyond it is refused.
    static constexpr uint64_t FLASH_FOLDER_LIMIT = 8u << 20;   // bytes

    FTPCtrl(const char* homeDirectory, int maxClients);
    virtual ~FTPCtrl();

    void Update(LanSubject* subject) override;
    bool Start();
    bool Stop();
    void Debug(bool on);
    bool IsActive() const { return m_active; }

    // OK only when both stored fields are set and both texts match them.
    static STATUS LoginUserVerify(const char* user, const char* password);
    // What a refused login is told: while no login is set up, how to set one.
    static const char* LoginRefusalText();

private:
    bool m_active;
};

extern FTPCtrl* ftpCtrl;
