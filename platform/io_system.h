// The I/O system's device registry: drivers installed with their entry
// points, devices added under names, and files opened on them.  A file
// descriptor of this registry is not a host descriptor: use iosRead,
// iosWrite, iosIoctl and iosClose with it.
//
// The driver's read and write results are handed back unchanged (a driver
// may return a status rather than a byte count).  The registry's lock is not
// held while a driver's entry point runs.
#pragma once

#include <cstddef>

#include "platform/kernel.h"

constexpr int S_iosLib_NO_DRIVER = 0xC0001;       // no such driver, or none installed
constexpr int S_iosLib_NO_DEVICE = 0xC0002;       // no device of that name
constexpr int S_iosLib_BAD_DESCRIPTOR = 0xC0003;  // not an open file of the registry
constexpr int S_iosLib_DEVICE_EXISTS = 0xC0004;
constexpr int S_iosLib_TABLE_FULL = 0xC0005;

constexpr size_t IOS_NAME_MAX = 32;

// A device's header: the first member of the driver's own device record.
struct DEV_HDR {
    int drvNum;
    char name[IOS_NAME_MAX];
};

// Entry points; any may be null (the call then fails with ERROR).  open
// returns the file's value for the other calls, or ERROR.
using IOS_CREATE = long (*)(DEV_HDR* dev, const char* rest, int mode);
using IOS_REMOVE = STATUS (*)(DEV_HDR* dev);
using IOS_OPEN = long (*)(DEV_HDR* dev, const char* rest, int flags, int mode);
using IOS_CLOSE = STATUS (*)(long file);
using IOS_READ = int (*)(long file, char* buffer, size_t bytes);
using IOS_WRITE = int (*)(long file, char* buffer, size_t bytes);
using IOS_IOCTL = int (*)(long file, int request, void* arg);

// The driver number (1 and up), or ERROR with S_iosLib_TABLE_FULL.
int iosDrvInstall(IOS_CREATE create, IOS_REMOVE remove, IOS_OPEN open, IOS_CLOSE close, IOS_READ read,
                  IOS_WRITE write, IOS_IOCTL ioctl);
// Removes a driver; its open files are closed when forceClose is set, else
// a driver with open files stays (ERROR).  Its devices leave the registry.
STATUS iosDrvRemove(int drvNum, bool forceClose);
STATUS iosDevAdd(DEV_HDR* dev, const char* name, int drvNum);
// Takes the device out of the registry; files still open on it are
// forgotten (their calls give ERROR, their driver is not called again).
void iosDevDelete(DEV_HDR* dev);
DEV_HDR* iosDevFind(const char* name);   // the device of exactly this name, or null

// Files: a descriptor (never 0, 1 or 2), or ERROR.  A name is the device's
// name, optionally followed by a path handed to the driver.
int iosOpen(const char* name, int flags, int mode);
STATUS iosClose(int fd);
int iosRead(int fd, char* buffer, size_t bytes);
int iosWrite(int fd, char* buffer, size_t bytes);
int iosIoctl(int fd, int request, void* arg);
// Removes a device through its driver's remove entry (the shell's "rm" of a device).
STATUS iosRemove(const char* name);
