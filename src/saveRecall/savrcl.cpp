#include "src/saveRecall/savrcl.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/kernel.h"
#include "platform/sys_lib.h"
#include "src/hardware/hostProcessorAssembly/tffs.h"
#include "src/utils/logging.h"

namespace {

// Indexed by SavRclFileIo::IoMode.
const char* const modeStr[] = {"rb+", "wb+"};

}  // namespace

// ---- SavRclFileIo ---------------------------------------------------------------------------

SavRclFileIo::SavRclFileIo() {
    if (Volume() == nullptr) vantor1_printf(logLevelFault, "SavRclFileIo: no flash volume.\n");
}

// The flash volume of the host board (the object that the host-processor
// assembly holds); asked at each use, so that a volume made again after an
// erase is the one locked.
TFFS* SavRclFileIo::Volume() { return TFFS::Create("/tffs"); }

std::string SavRclFileIo::HostPath(const char* path) { return sysFlashFilePath(path); }

const char* SavRclFileIo::IoToTffsMode(int ioMode) {
    if (ioMode < IO_READ || ioMode > IO_WRITE) return nullptr;
    return modeStr[ioMode];
}

void SavRclFileIo::Unlock() {
    if (TFFS* volume = Volume()) volume->Unlock();
}

bool SavRclFileIo::Open(const char* name, IoMode ioMode) {
    if (IoToTffsMode(ioMode) == nullptr) {
        vantor1_printf(logLevelFault, "SavRclFileIo::Open - unknown mode.\n");
        return false;
    }
    TFFS* volume = Volume();
    if (volume == nullptr) {
        vantor1_printf(logLevelFault, "SavRclFileIo::Open TFFS lock failed.\n");
        return false;
    }
    volume->Lock();
    std::string host = HostPath(name);
    bool opened;
    {
        KernelBlockingScope blocking(HostCall::Bounded);
        if (ioMode == IO_WRITE) {
            // The new contents go to a file beside the old one, which they
            // replace at Close: a save that fails half-way loses nothing.
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
            opened = m_replacement.begin(host) == 0;
        } else {
            // chosen: read-only ("rb"), so that a write-protected volume
            // still recalls; a recall never writes.
            f = std::fopen(host.c_str(), "rb");
            opened = f != nullptr;
        }
    }
    if (!opened) {
        vantor1_printf(logLevelFault, "SavRclFileIo::Open of '%s' failed.\n", name);
        volume->Unlock();
        return false;
    }
    return true;
}

bool SavRclFileIo::Close() {
    if (f == nullptr && !m_replacement.active()) return false;
    int result;
    {
        KernelBlockingScope blocking(HostCall::Bounded);
        if (f != nullptr) result = std::fclose(f) == 0 ? 0 : errno;
        else result = m_replacement.commit();
    }
    f = nullptr;
    Unlock();
    if (result != 0) vantor1_printf(logLevelFault, "SavRclFileIo::Close failed.\n");
    return result == 0;
}

bool SavRclFileIo::Read(void* buf, uint32_t len) {
    if (f == nullptr) return false;
    KernelBlockingScope blocking(HostCall::Bounded);
    if (std::fread(buf, 1, len, f) == len) return true;
    if (!std::feof(f)) vantor1_printf(logLevelFault, "SavRclFileIo::Read failed.\n");
    return false;
}

bool SavRclFileIo::Write(const void* buf, uint32_t len) {
    if (!m_replacement.active()) return false;
    KernelBlockingScope blocking(HostCall::Bounded);
    if (m_replacement.write(buf, len) == 0) return true;
    vantor1_printf(logLevelFault, "SavRclFileIo::Write failed.\n");
    return false;
}

bool SavRclFileIo::Seek(int32_t offset) {
    if (offset < 0) return false;
    KernelBlockingScope blocking(HostCall::Bounded);
    if (m_replacement.active()) return m_replacement.seek(static_cast<off_t>(offset)) == 0;
    return f != nullptr && std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0;
}

bool SavRclFileIo::MkDir(const char* dirName) {
    std::error_code ec;
    {
        KernelBlockingScope blocking(HostCall::Bounded);
        std::filesystem::create_directory(HostPath(dirName), ec);
    }
    if (!ec) return true;
    vantor1_printf(logLevelFault, "SavRclFileIo::MkDir of '%s' failed.\n", dirName);
    return false;
}

bool SavRclFileIo::Exists(const char* name) {
    std::error_code ec;
    KernelBlockingScope blocking(HostCall::Bounded);
    return std::filesystem::exists(HostPath(name), ec);
}

// ---- SavRcl ---------------------------------------------------------------------------------

const char* const SavRcl::rootDir = "/save";
SavRclFileIo* SavRcl::io = nullptr;
int SavRcl::ioRefCount = 0;
std::set<std::string> SavRcl::dirSet;

SavRcl::SavRcl(const char* dir) : saveDir(dir) {
    if (++ioRefCount == 1) io = new SavRclFileIo;
    if (io == nullptr) {
        vantor1_printf(logLevelFault, "SavRcl failed to create file system driver.\n");
        return;
    }
    if (Prepare(rootDir)) Prepare(saveDir);
}

SavRcl::~SavRcl() {
    if (--ioRefCount == 0) {
        delete io;
        io = nullptr;
    }
}

bool SavRcl::Prepare(const char* dir) {
    if (!io->Exists(dir) && !io->MkDir(dir)) {
        vantor1_printf(logLevelFault, "SavRcl failed to create save directory.\n");
        return false;
    }
    dirSet.insert(dir);
    return true;
}

bool SavRcl::RestoreDirs() {
    if (io == nullptr) return false;
    bool all = true;
    for (const std::string& dir : dirSet) {
        if (io->Exists(dir.c_str())) continue;
        if (!io->MkDir(dir.c_str())) {
            vantor1_printf(logLevelFault, "SavRcl failed to create %s directory.\n", dir.c_str());
            all = false;
        }
    }
    return all;
}

void SavRcl::PathFromReg(int16_t reg, char* path) const {
    std::snprintf(path, PATH_SIZE, "%s/%02d", saveDir, reg);
}

void SavRcl::PathFromFile(const char* fname, char* path) const {
    std::snprintf(path, PATH_SIZE, "%s/%s", saveDir, fname);
}
