// Settings of the host the instrument runs on: where it keeps what it stores,
// the offset added to every port it opens, and the boot flags word.
#pragma once

#include <cstdint>
#include <string>

// Folder holding the instrument's NV items, NV RAM window and flash files.
const std::string& hostStateDir();
void hostSetStateDir(const std::string& dir);   // created when missing
// Path of `name` inside the state directory.
std::string hostStatePath(const std::string& name);
// Takes the state directory for this process alone: an exclusive lock on its
// file "duofw.lock", held until the process ends (the kernel lets it go
// however it ends).  False, with the reason in `why`, when another process
// holds it or the file cannot be opened.
bool hostLockStateDir(std::string* why);

// Keeps the state directory to the process's user, as an instrument's NV
// memory is to the instrument: files and folders made from now on are the
// user's alone (umask 077), and the directory (0700) with what it already
// holds loses every permission of group and others.
void hostKeepStatePrivate();

// Added to every TCP/UDP port the instrument opens (0: the instrument's own ports).
int hostPortOffset();
void hostSetPortOffset(int offset);
inline int hostPort(int port) { return port + hostPortOffset(); }

// Whether the instrument's RPC server registers its programs with the PC's
// port mapper (one mapping per program for the whole PC: off by default,
// set by the host program).
bool hostPortMapper();
void hostSetPortMapper(bool on);

// Boot flags word handed over by the boot ROM (0x1000: maintenance boot).
uint32_t hostBootFlags();
void hostSetBootFlags(uint32_t flags);
