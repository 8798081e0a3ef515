#include "src/qzl/savrcl_files_standin.h"

#include <filesystem>
#include <system_error>

#include "platform/host_config.h"
#include "src/utils/logging.h"

SavRclFileIo SavRcl::io;

std::string SavRclFileIo::HostPath(const char* path) {
    std::string p = path;
    if (p.rfind("/tffs/", 0) == 0) p = p.substr(5);  // the device name of the flash itself
    return hostStatePath("tffs") + (p.empty() || p[0] != '/' ? "/" : "") + p;
}

bool SavRclFileIo::Open(const char* path, int mode) {
    if (m_guard == nullptr) m_guard = semMCreate(SEM_Q_FIFO);
    semTake(m_guard, WAIT_FOREVER);
    std::string host = HostPath(path);
    {
        KernelBlockingScope blocking;
        if (mode == IO_WRITE) {
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
        }
        m_file = std::fopen(host.c_str(), mode == IO_WRITE ? "wb" : "rb");
    }
    if (m_file == nullptr) {
        vantor1_printf(logLevelFault, "SavRclFileIo: cannot open %s.\n", path);
        semGive(m_guard);
        return false;
    }
    return true;
}

bool SavRclFileIo::Close() {
    if (m_file == nullptr) return false;
    int result;
    {
        KernelBlockingScope blocking;
        result = std::fclose(m_file);
    }
    m_file = nullptr;
    semGive(m_guard);
    if (result != 0) vantor1_printf(logLevelFault, "SavRclFileIo: close failed.\n");
    return result == 0;
}

bool SavRclFileIo::Read(void* buffer, uint32_t length) {
    if (m_file == nullptr) return false;
    KernelBlockingScope blocking;
    return std::fread(buffer, 1, length, m_file) == length;
}

bool SavRclFileIo::Write(const void* buffer, uint32_t length) {
    if (m_file == nullptr) return false;
    KernelBlockingScope blocking;
    return std::fwrite(buffer, 1, length, m_file) == length;
}

bool SavRclFileIo::Seek(uint32_t offset) {
    if (m_file == nullptr) return false;
    KernelBlockingScope blocking;
    return std::fseek(m_file, static_cast<long>(offset), SEEK_SET) == 0;
}

SavRcl::SavRcl(const char* directory) {
    std::snprintf(m_directory, sizeof m_directory, "%s", directory);
}

void SavRcl::PathFromReg(short reg, char* path) const {
    std::sprintf(path, "%s/%02d", m_directory, reg);
}
