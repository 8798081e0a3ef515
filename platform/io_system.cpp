/*
 * Keeps the tables of drivers, devices and open files, and passes calls on a descriptor to the
 * driver that owns it. iosOpen() picks the device by the start of the path and stores the value
 * its driver returns; the other calls look that value up by descriptor and hand it back to the
 * driver. The tables are read and changed under one lock, but the drivers' entries are called
 * after it is released, so a driver that blocks does not hold up the rest. The tables belong to
 * one kernel session and are built anew for the next.
 */
#include "platform/io_system.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kMaxDrivers = 32;
constexpr int kFirstFd = 0x100;

struct Driver {
    bool used = false;
    IOS_CREATE create;
    IOS_REMOVE remove;
    IOS_OPEN open;
    IOS_CLOSE close;
    IOS_READ read;
    IOS_WRITE write;
    IOS_IOCTL ioctl;
};

// `value` is what the driver's open returned. It means something only to that driver, and its
// close, read, write and ioctl get it as their first argument.
struct File {
    int drvNum;
    DEV_HDR* dev;
    long value;
};

struct Registry {
    uint64_t session = 0;
    SEM_ID lock = nullptr;   // the drivers, devices and open files (locked)
    // Driver numbers run from 1 to kMaxDrivers; slot 0 is never given out.
    Driver drivers[kMaxDrivers + 1];
    std::vector<DEV_HDR*> devices;
    std::map<int, File> files;
    int nextFd = kFirstFd;
};

Registry* registry = nullptr;

// The registry of the running kernel session (one of an earlier session is
// forgotten: its objects died with it).
Registry& reg() {
    if (registry == nullptr || (kernelRunning() && registry->session != kernelSession())) {
        delete registry;
        registry = new Registry;
        registry->session = kernelSession();
        registry->lock = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    }
    return *registry;
}

// Runs `f` on the registry with the lock held and returns its result. The result is stored in a
// variable, so `f` must return a value; callers with nothing to say return 0.
template <class F>
auto locked(F f) {
    Registry& r = reg();
    semTake(r.lock, WAIT_FOREVER);
    auto result = f(r);
    semGive(r.lock);
    return result;
}

int fail(int status) {
    errnoSet(status);
    return ERROR;
}

bool validDriver(const Registry& r, int drvNum) { return drvNum >= 1 && drvNum <= kMaxDrivers && r.drivers[drvNum].used; }

// The device whose name is the longest prefix of the path.
DEV_HDR* deviceOf(Registry& r, const char* name, const char** rest) {
    DEV_HDR* best = nullptr;
    size_t bestLen = 0;
    for (DEV_HDR* d : r.devices) {
        size_t n = std::strlen(d->name);
        // With "/a" and "/ab" installed, the path "/ab/x" goes to "/ab" and `rest` becomes "/x".
        // The >= lets a device with an empty name match too, as a fallback for paths that no other
        // device takes.
        if (n >= bestLen && std::strncmp(name, d->name, n) == 0) {
            best = d;
            bestLen = n;
        }
    }
    if (best != nullptr) *rest = name + bestLen;
    return best;
}

}  // namespace

// Null entries are accepted and show only on use: a missing open makes iosOpen() fail, a missing
// close counts as success, and a missing read, write or ioctl returns ERROR.
int iosDrvInstall(IOS_CREATE create, IOS_REMOVE remove, IOS_OPEN open, IOS_CLOSE close, IOS_READ read,
                  IOS_WRITE write, IOS_IOCTL ioctl) {
    return locked([&](Registry& r) {
        for (int n = 1; n <= kMaxDrivers; ++n) {
            if (r.drivers[n].used) continue;
            r.drivers[n] = {true, create, remove, open, close, read, write, ioctl};
            return n;
        }
        return fail(S_iosLib_TABLE_FULL);
    });
}

STATUS iosDrvRemove(int drvNum, bool forceClose) {
    std::vector<File> toClose;
    IOS_CLOSE close = nullptr;
    STATUS status = locked([&](Registry& r) -> STATUS {
        if (!validDriver(r, drvNum)) return fail(S_iosLib_NO_DRIVER);
        for (const auto& [fd, f] : r.files)
            if (f.drvNum == drvNum) toClose.push_back(f);
        // Files still open stop the removal unless it is forced; this refusal sets no errno.
        if (!toClose.empty() && !forceClose) return ERROR;
        std::erase_if(r.files, [&](const auto& entry) { return entry.second.drvNum == drvNum; });
        std::erase_if(r.devices, [&](DEV_HDR* d) { return d->drvNum == drvNum; });
        close = r.drivers[drvNum].close;
        r.drivers[drvNum] = {};
        return OK;
    });
    // The files have left the table by now, so their descriptors are already invalid when the
    // driver closes them. The entry was copied out before its slot was cleared.
    if (status == OK && close != nullptr)
        for (const File& f : toClose) close(f.value);
    return status;
}

// The registry stores the pointer and writes the name and driver number into the caller's record.
// That record must therefore stay valid until iosDevDelete() or iosDrvRemove() takes it out.
STATUS iosDevAdd(DEV_HDR* dev, const char* name, int drvNum) {
    if (dev == nullptr || name == nullptr || std::strlen(name) >= IOS_NAME_MAX) return fail(S_iosLib_NO_DEVICE);
    return locked([&](Registry& r) -> STATUS {
        if (!validDriver(r, drvNum)) return fail(S_iosLib_NO_DRIVER);
        for (DEV_HDR* d : r.devices)
            if (d == dev || std::strcmp(d->name, name) == 0) return fail(S_iosLib_DEVICE_EXISTS);
        dev->drvNum = drvNum;
        std::strcpy(dev->name, name);
        r.devices.push_back(dev);
        return OK;
    });
}

void iosDevDelete(DEV_HDR* dev) {
    locked([&](Registry& r) {
        std::erase(r.devices, dev);
        // Files still open on it die with it: their record may be freed next.
        std::erase_if(r.files, [&](const auto& entry) { return entry.second.dev == dev; });
        return 0;
    });
}

DEV_HDR* iosDevFind(const char* name) {
    if (name == nullptr) return nullptr;
    return locked([&](Registry& r) -> DEV_HDR* {
        for (DEV_HDR* d : r.devices)
            if (std::strcmp(d->name, name) == 0) return d;
        return nullptr;
    });
}

int iosOpen(const char* name, int flags, int mode) {
    if (name == nullptr) return fail(S_iosLib_NO_DEVICE);
    const char* rest = nullptr;
    IOS_OPEN open = nullptr;
    DEV_HDR* dev = nullptr;
    int drvNum = 0;
    int status = locked([&](Registry& r) -> int {
        dev = deviceOf(r, name, &rest);
        if (dev == nullptr) return fail(S_iosLib_NO_DEVICE);
        drvNum = dev->drvNum;
        open = r.drivers[drvNum].open;
        return open == nullptr ? fail(S_iosLib_NO_DRIVER) : OK;
    });
    if (status != OK) return ERROR;
    // Called without the lock, so the driver may have been removed by the time it returns; hence
    // the second check below.
    long value = open(dev, rest, flags, mode);
    if (value == ERROR) return ERROR;
    return locked([&](Registry& r) {
        if (!validDriver(r, drvNum)) return fail(S_iosLib_NO_DRIVER);   // removed meanwhile
        // Numbers only count up within a session, so a closed descriptor is not given to another
        // file, and its late use fails as a bad descriptor.
        int fd = r.nextFd++;
        r.files[fd] = {drvNum, dev, value};
        return fd;
    });
}

namespace {
// The driver's entry and the file's value, under the lock.
template <class Entry>
bool fileCall(int fd, Entry Driver::*entry, Entry* call, long* value, bool forget = false) {
    return locked([&](Registry& r) {
        auto it = r.files.find(fd);
        // fail() sets the errno and returns ERROR; comparing that with OK gives the false this
        // lambda has to return as a bool.
        if (it == r.files.end()) return fail(S_iosLib_BAD_DESCRIPTOR) == OK;
        *call = r.drivers[it->second.drvNum].*entry;
        *value = it->second.value;
        // Looked up and erased under the same hold of the lock, so of two tasks closing one
        // descriptor only one reaches the driver.
        if (forget) r.files.erase(it);
        return true;
    });
}
}  // namespace

STATUS iosClose(int fd) {
    IOS_CLOSE close = nullptr;
    long value = 0;
    if (!fileCall(fd, &Driver::close, &close, &value, true)) return ERROR;
    return close == nullptr ? OK : close(value);
}

int iosRead(int fd, char* buffer, size_t bytes) {
    IOS_READ read = nullptr;
    long value = 0;
    if (!fileCall(fd, &Driver::read, &read, &value)) return ERROR;
    return read == nullptr ? ERROR : read(value, buffer, bytes);
}

int iosWrite(int fd, char* buffer, size_t bytes) {
    IOS_WRITE write = nullptr;
    long value = 0;
    if (!fileCall(fd, &Driver::write, &write, &value)) return ERROR;
    return write == nullptr ? ERROR : write(value, buffer, bytes);
}

int iosIoctl(int fd, int request, void* arg) {
    IOS_IOCTL ioctl = nullptr;
    long value = 0;
    if (!fileCall(fd, &Driver::ioctl, &ioctl, &value)) return ERROR;
    return ioctl == nullptr ? ERROR : ioctl(value, request, arg);
}

// Takes the device's full name, not a path below it, because iosDevFind() compares for equality. A
// null name ends as S_iosLib_NO_DEVICE.
STATUS iosRemove(const char* name) {
    IOS_REMOVE remove = nullptr;
    DEV_HDR* dev = iosDevFind(name);
    if (dev == nullptr) return fail(S_iosLib_NO_DEVICE);
    locked([&](Registry& r) {
        if (validDriver(r, dev->drvNum)) remove = r.drivers[dev->drvNum].remove;
        return 0;
    });
    return remove == nullptr ? fail(S_iosLib_NO_DRIVER) : remove(dev);
}
