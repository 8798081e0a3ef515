#include "src/saveRecall/savrcl.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/sys_lib.h"
#include "src/utils/logging.h"

SavRclFileIo SavRcl::io;

std::string SavRclFileIo::HostPath(const char* path) {
    return sysFlashFilePath(path);
}

bool SavRclFileIo::Open(const char* path, int mode) {
    if (m_guard == nullptr) m_guard = semMCreate(SEM_Q_FIFO);
    semTake(m_guard, WAIT_FOREVER);
    std::string host = HostPath(path);
    bool opened;
    {
        KernelBlockingScope blocking;
        if (mode == IO_WRITE) {
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
            opened = m_replacement.begin(host) == 0;
        } else {
            m_file = std::fopen(host.c_str(), "rb");
            opened = m_file != nullptr;
        }
    }
    if (!opened) {
        vantor1_printf(logLevelFault, "SavRclFileIo: cannot open %s.\n", path);
        semGive(m_guard);
        return false;
    }
    return true;
}

bool SavRclFileIo::Close() {
    if (m_file == nullptr && !m_replacement.active()) return false;
    int result = 0;
    {
        KernelBlockingScope blocking;
        if (m_file != nullptr) result = std::fclose(m_file) == 0 ? 0 : errno;
        else result = m_replacement.commit();
    }
    m_file = nullptr;
    semGive(m_guard);
    if (result != 0) vantor1_printf(logLevelFault, "SavRclFileIo: close failed (%s).\n", std::strerror(result));
    return result == 0;
}

bool SavRclFileIo::Read(void* buffer, uint32_t length) {
    if (m_file == nullptr) return false;
    KernelBlockingScope blocking;
    return std::fread(buffer, 1, length, m_file) == length;
}

bool SavRclFileIo::Write(const void* buffer, uint32_t length) {
    if (!m_replacement.active()) return false;
    KernelBlockingScope blocking;
    return m_replacement.write(buffer, length) == 0;
}

bool SavRclFileIo::Seek(uint32_t offset) {
    KernelBlockingScope blocking;
    if (m_replacement.active()) return m_replacement.seek(static_cast<off_t>(offset)) == 0;
    return m_file != nullptr && std::fseek(m_file, static_cast<long>(offset), SEEK_SET) == 0;
}

SavRcl::SavRcl(const char* directory) {
    std::snprintf(m_directory, sizeof m_directory, "%s", directory);
}

void SavRcl::PathFromReg(short reg, char* path) const {
    std::sprintf(path, "%s/%02d", m_directory, reg);
}
