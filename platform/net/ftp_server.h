// A small FTP server (passive mode only) serving one folder of the flash file
// system.  Every path a client sends is kept inside the home directory
// (symbolic links that lead out are refused).  Logins are decided by the
// installed check; none installed refuses every login.  A passive data
// connection is taken only from the address of the control connection's
// client; during a transfer the control connection is watched, so that ABOR
// or the client's leaving ends the transfer at once.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

using FtpLoginCheck = STATUS (*)(const char* user, const char* password);
// The text a refused login is answered with after "530 ", asked at each
// refusal; null (or a null hook) gives "Login incorrect.".
using FtpLoginRefusal = const char* (*)();

// Task priorities, connection stack and client limit (before ftpdStart).
void ftpdConfigure(int serverPriority, int connectionPriority, int connectionStack, int maxClients);
// The home directory as the instrument names it ("/tffs" is the flash file
// system: the folder "tffs" of the state directory).  ERROR when it cannot be
// made or reached.
STATUS ftpdHomeDirSet(const char* path);
void ftpdLoginInstall(FtpLoginCheck check, FtpLoginRefusal refusal = nullptr);

// What a client may take of the server; 0 leaves a limit off (the default).
// Times are counted on the kernel clock.
struct FtpdLimits {
    int loginSeconds = 0;         // from connecting to a successful login ("421")
    int idleSeconds = 0;          // waiting for the next command ("421")
    int dataStallSeconds = 0;     // a data connection that moves no byte ("426")
    int failedLoginDelaySeconds = 0;   // before a refused login is answered
    int loginTries = 0;           // refused logins on one connection before it is closed ("421")
    uint64_t homeBytes = 0;       // the files of the home directory together ("552")
};
// Applies to connections made after the call.
void ftpdLimitsSet(const FtpdLimits& limits);
// Starts the server task listening on hostPort(port).
STATUS ftpdStart(int port, int stackSize);
// Stops listening and ends every connection.
STATUS ftpdDelete();
void ftpdDebug(bool on);
bool ftpdRunning();
// Compares two secrets in a time independent of where they differ.
bool ftpdSameSecret(const char* a, const char* b);
