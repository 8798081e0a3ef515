// The base of every object that keeps its data in files under "/save" of the
// flash file system (SavRcl), and the single file object through which they
// all open, read, write and close those files (SavRclFileIo).
//
// Paths are relative to the flash volume ("/save/state/03" is the file
// tffs/save/state/03 of the state directory).  The volume's lock is held from
// Open to Close, so one save file is open at a time in the whole program.  A
// file opened for writing replaces the old one at Close, as a whole; until
// then, and for good when a write failed, the old file stays.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "platform/host_file.h"

class TFFS;

class SavRclFileIo {
public:
    enum IoMode { IO_READ = 0, IO_WRITE = 1 };

    SavRclFileIo();

    // Each returns true on success and logs its own failures.
    bool Open(const char* name, IoMode ioMode);
    bool Close();
    bool Read(void* buf, uint32_t len);
    bool Write(const void* buf, uint32_t len);
    bool Seek(int32_t offset);
    bool MkDir(const char* dirName);
    bool Exists(const char* name);

    // The standard-I/O mode string of a mode; null outside IO_READ..IO_WRITE.
    static const char* IoToTffsMode(int ioMode);
    // Host path of a path of the flash volume.
    static std::string HostPath(const char* path);

private:
    TFFS* Volume();
    void Unlock();

    std::FILE* f = nullptr;                // open for reading
    HostFileReplacement m_replacement;     // open for writing
};

class SavRcl {
public:
    explicit SavRcl(const char* dir);
    virtual ~SavRcl();
    SavRcl(const SavRcl&) = delete;
    SavRcl& operator=(const SavRcl&) = delete;

    virtual bool Save() = 0;
    virtual bool Recall() = 0;

    // "%s/%02d" with the directory and the register number.
    void PathFromReg(int16_t reg, char* path) const;
    // "%s/%s" with the directory and the file name.
    void PathFromFile(const char* fname, char* path) const;

    // Recreates every registered directory that is missing, "/save" first;
    // true when all of them exist afterwards.
    static bool RestoreDirs();

    static constexpr int PATH_SIZE = 64;
    static const char* const rootDir;
    static SavRclFileIo* io;

protected:
    const char* saveDir;

private:
    static bool Prepare(const char* dir);

    static int ioRefCount;
    static std::set<std::string> dirSet;
};
