// What the firmware asks of its board by name: the boot flags, the NV RAM
// window, the files of the flash file system and the instrument's own TCP and
// UDP ports.  Where these live on this host (the state folder, the port
// offset of the run) is the host layer's business and stays behind this
// header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/kernel.h"

// Boot flags word handed over by the boot ROM (0x1000: maintenance boot).
uint32_t sysBootFlags();

// ---- the NV RAM window ---------------------------------------------------------------
// The motherboard's battery-backed NV RAM, mapped at the same address on every
// start (grown with zeros to numBytes when shorter, every block allocated).
// Writes are kept as they are made; os_nvRamFlush() forces them out.  A store
// the host cannot open or hold (a full disk) stops the program with the
// reason; null when the window cannot be mapped.
// A second call with the window mapped returns the same window.
void* os_nvRamWindow(size_t numBytes);
size_t os_nvRamWindowSize();
// True when the window's store existed but was shorter than the window: its
// contents were lost, as with a battery that ran out.
bool os_nvRamWindowWasCut();
void os_nvRamFlush();
// Unmaps the window (power-down); the next os_nvRamWindow maps it again.
void os_nvRamWindowClose();
// The mark the NV RAM gets once its first boot has initialised it; setting
// it returns 0 or the errno of the refusal (the mark is then not set).
bool sysNvRamMarked();
int sysNvRamMark();

// ---- the time of day -----------------------------------------------------------------
// This system's clock (seconds and nanoseconds since 1970), kept against the
// host's clock: setting it never changes the host's own clock.  Setting
// returns 0, or -1 for a time before 1970 or nanoseconds outside 0..999999999.
int os_clockSetTime(int64_t seconds, long nanoseconds);
int64_t os_clockGetTime(long* nanoseconds);

// ---- the flash file system -------------------------------------------------------------
// The file that holds `path` of the flash file system ("/tffs/save/x" or
// "save/x"), to open with the C library.
std::string sysFlashFilePath(const char* path);

// ---- the instrument's ports -------------------------------------------------------------
// Binds a TCP or UDP socket to the instrument's port `port` on every local
// address; 0, or -1 with errno set.  The port the socket really got is what
// getsockname reports.
int sysBindPort(int socket, uint16_t port);

// Whether the RPC server registers its programs with the port mapper: one
// mapping per program serves the whole PC, so this is the host's choice.
bool sysPortMapperRegistration();

// ---- reboot --------------------------------------------------------------------------------
// Hooks that run, in the order added, when the system reboots; a hook added
// again keeps its place, and those of an earlier kernel session are
// forgotten.  ERROR for a null hook.
using RebootHook = void (*)(int startType);
STATUS rebootHookAdd(RebootHook hook);
// Runs the hooks, then restarts the system with the host's restart action:
// the program starts again (duofw), or the call is only counted (tests).
STATUS reboot(int startType);
// The host program's restart action; null: reboots are only counted.
void sysRebootActionSet(void (*action)(int startType));
int sysRebootCount();          // reboots since the program started
int sysRebootLastStartType();

// The version text of the image the boot code started ("" when its header
// carries none, or in a test that started no boot code).
const char* sysBootImageVersion();
