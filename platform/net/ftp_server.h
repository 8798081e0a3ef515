// A small FTP server (passive mode only) serving one folder of the flash file
// system.  Every path a client sends is kept inside the home directory
// (symbolic links that lead out are refused).  Logins are decided by the
// installed check; none installed refuses every login.
#pragma once

#include "platform/kernel.h"

using FtpLoginCheck = STATUS (*)(const char* user, const char* password);

// Task priorities, connection stack and client limit (before ftpdStart).
void ftpdConfigure(int serverPriority, int connectionPriority, int connectionStack, int maxClients);
// The home directory as the instrument names it ("/tffs" is the flash file
// system: the folder "tffs" of the state directory).  ERROR when it cannot be
// made or reached.
STATUS ftpdHomeDirSet(const char* path);
void ftpdLoginInstall(FtpLoginCheck check);
// Starts the server task listening on hostPort(port).
STATUS ftpdStart(int port, int stackSize);
// Stops listening and ends every connection.
STATUS ftpdDelete();
void ftpdDebug(bool on);
bool ftpdRunning();
// Compares two secrets in a time independent of where they differ.
bool ftpdSameSecret(const char* a, const char* b);
