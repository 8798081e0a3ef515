// The saved-state register store of persistence as far as the framework
// manager uses it, until persistence arrives: SavRcl, a store of numbered
// register files under a directory of the flash file system, and
// SavRclFileIo, the single file held open between Open and Close.
//
// Instrument paths are rooted at the flash file system ("/save/state/03"
// lives in tffs/save/state/03 of the state directory).  A file opened for
// writing replaces the old one at Close, as a whole; until then, and for good
// when a write failed, the old file stays.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/host_file.h"
#include "platform/kernel.h"

class SavRclFileIo {
public:
    enum Mode { IO_READ = 0, IO_WRITE = 1 };

    // Each returns true on success and logs its own failures.
    bool Open(const char* path, int mode);
    bool Close();
    bool Read(void* buffer, uint32_t length);
    bool Write(const void* buffer, uint32_t length);
    bool Seek(uint32_t offset);

    // Host path of an instrument path.
    static std::string HostPath(const char* path);

private:
    std::FILE* m_file = nullptr;           // open for reading
    HostFileReplacement m_replacement;     // open for writing
    SEM_ID m_guard = nullptr;  // held from Open to Close
};

class SavRcl {
public:
    explicit SavRcl(const char* directory);
    virtual ~SavRcl() = default;

    // "%s/%02d" with the directory and the register number.
    void PathFromReg(short reg, char* path) const;

    static SavRclFileIo io;

protected:
    char m_directory[64];
};
