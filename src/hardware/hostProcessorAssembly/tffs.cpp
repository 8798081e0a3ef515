/*
 * Wraps the flash disk and its DOS file system in one shared object. Create returns that object,
 * and Initialize must mount the volume before the file methods can work; those turn a name into a
 * full path with FullName and pass it to the dosFs calls. SecureErase takes the volume away,
 * overwrites and erases the raw flash, then formats and mounts it again. Formatting reports
 * through static callbacks, so their progress state, callback pointer and text buffer are static
 * and shared.
 */
#include "src/hardware/hostProcessorAssembly/tffs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bsp/flash_amd.h"
#include "platform/sys_lib.h"
#include "src/utils/logging.h"

TFFS* TFFS::ms_pInst = nullptr;
// The format callback receives only two counters, so SecureErase leaves its caller's callback here
// for SecureEraseFormatClbk to find.
TFFS::SecEraseClbk TFFS::ms_secEraseClbk = nullptr;
// Shared by the erase and format progress texts. A callback gets a pointer to it and must copy the
// text to keep it, as the next report overwrites it.
char TFFS::ms_secEraseBuff[128];
void (*TFFS::ms_statusLine)(const char*) = nullptr;
bool (*TFFS::ms_clock)(std::tm*) = nullptr;

namespace {

// 128 sectors of 64 KiB make 8 MiB, the whole range that EraseAll overwrites.
constexpr uint32_t kSectorBytes = 0x10000;
constexpr int kSectors = 128;

void showStatus(void (*show)(const char*), const char* text) {
    if (show) show(text);
}

// Only the first letter and a '+' anywhere after it matter, so "rb+" and "r+b" both give O_RDWR.
// Null, empty or unknown modes give -1.
int openFlags(const char* mode) {
    if (!mode || !*mode) return -1;
    bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r': return plus ? O_RDWR : O_RDONLY;
    case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
    }
}

}  // namespace

TFFS* TFFS::Create(const char* devName) {
    // Once the object exists, devName is ignored. The constructor itself sets ms_pInst; null comes
    // back only when memory runs out.
    if (ms_pInst) return ms_pInst;
    return new (std::nothrow) TFFS(devName);
}

TFFS::TFFS(const char* devName) : m_devName(devName ? devName : "") {
    // A binary semaphore that starts free. It is not recursive: a task that calls Lock twice
    // blocks itself, so nothing SecureErase calls while holding it may take it again. If creation
    // fails, Lock and Unlock do nothing.
    m_guardSem = semBCreate(SEM_Q_FIFO, SEM_FULL);
    if (!m_guardSem) vantor1_printf(1, "TFFS: can't create lock\n");
    ms_pInst = this;
}

TFFS::~TFFS() {
    if (m_guardSem) semDelete(m_guardSem);
    // Clearing the pointer lets a later Create build a new object instead of returning the deleted
    // one.
    if (ms_pInst == this) ms_pInst = nullptr;
}

bool TFFS::Initialize() {
    if (usrTffsConfig(m_driveNo, 0, m_devName.c_str()) != OK) {
        // Any failure of the first mount leads to a format, which loses what the volume held; the
        // mount is then tried once more.
        if (Format(false, nullptr) != OK) return false;
        if (STATUS s = usrTffsConfig(m_driveNo, 0, m_devName.c_str()); s != OK) {
            vantor1_printf(1, "TFFS::Initialize(): usrTffsConfig() failed, status=%d.\n", s);
            return false;
        }
    }
    dosFsDateTimeInstall(DateTimeClbk);
    return true;
}

bool TFFS::Delete() { return dosFsDevDelete(m_devName.c_str()) == OK; }

STATUS TFFS::Format(bool ftlFormat, FormatClbk clbk) {
    TffsFormatParams params;
    if (ftlFormat) params.formatFlags = 1;
    // Without a callback of its own, a format reports through the default one, to the log and the
    // status line.
    params.progress = clbk ? clbk : DefaultFormatProgressClbk;
    STATUS s = tffsDevFormat(m_driveNo, &params);
    if (s == ERROR) vantor1_printf(1, "TFFS::Format(): tffsDevFormat() failed, status=%d.\n", s);
    return s;
}

STATUS TFFS::ShowInfo() {
    FlSocket* socket = flSocketOf(m_driveNo);
    // The socket counts its window in 4 KiB units: a base of 0xFF800 prints as 0xff800000 and a
    // size of 2048 as 8192 KiB.
    vantor1_printf(3, "TFFS drive %d, socket %s, window 0x%08x, %u KiB\n", m_driveNo, socket ? socket->name : "none",
                   socket ? socket->windowBase * 0x1000u : 0u, socket ? socket->windowSize * 4u : 0u);
    int freeSpace = 0;
    STATUS s = GetFreeSpace(&freeSpace);
    if (s == OK)
        vantor1_printf(3, "volume %s: %llu bytes, %d free, cluster %u bytes\n", m_devName.c_str(),
                       static_cast<unsigned long long>(TFFS_CAPACITY), freeSpace, TFFS_CLUSTER);
    return s;
}

void TFFS::Lock() {
    if (m_guardSem) semTake(m_guardSem, WAIT_FOREVER);
}

void TFFS::Unlock() {
    if (m_guardSem) semGive(m_guardSem);
}

STATUS TFFS::CreateDirectory(const char* name) { return dosFsMkdir(FullName(name).c_str()); }

STATUS TFFS::DeleteDirectory(const char* name) { return DeleteDir(name); }

// Deletes depth first: each child's path is built from the name relative to the volume and goes
// through FullName again on its own call. The first failed delete ends the work, with the entries
// before it already gone.
STATUS TFFS::DeleteDir(const char* name) {
    std::vector<std::string> entries;
    std::string dir = name ? name : "";
    if (dosFsReadDir(FullName(name).c_str(), &entries) != OK) return ERROR;
    errnoSet(0);
    for (const std::string& e : entries) {
        if (e == "." || e == "..") continue;
        std::string child = dir + "/" + e;
        DosStat st;
        // An entry whose status cannot be read is passed over, leaving the outcome to the final
        // dosFsRmdir.
        if (GetStat(child.c_str(), &st) == OK) {
            if (!st.directory) {
                if (DeleteFile(child.c_str()) == ERROR) return ERROR;
            } else if (DeleteDir(child.c_str()) == ERROR) {
                return ERROR;
            }
        }
        errnoSet(0);
    }
    return dosFsRmdir(FullName(name).c_str());
}

FILE* TFFS::OpenFile(const char* name, const char* mode) {
    // Checked before the open, so a bad mode can neither create nor truncate a file.
    int flags = openFlags(mode);
    if (flags < 0) return nullptr;
    int fd = dosFsOpen(FullName(name).c_str(), flags, 0644);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, mode);
    // Without a stream nobody else owns the descriptor, so it is closed here; otherwise fclose on
    // the stream closes it.
    if (!f) ::close(fd);
    return f;
}

TFFS::FD TFFS::OpenFile(const char* name, int flags, int mode) { return dosFsOpen(FullName(name).c_str(), flags, mode); }

TFFS::FD TFFS::CreateFile(const char* name, int mode) {
    return dosFsOpen(FullName(name).c_str(), O_RDWR | O_CREAT | O_TRUNC, mode);
}

STATUS TFFS::DeleteFile(const char* name) { return dosFsUnlink(FullName(name).c_str()); }

STATUS TFFS::GetStat(const char* name, DosStat* status) { return dosFsStat(FullName(name).c_str(), status); }

STATUS TFFS::CopyFile(const char* from, const char* to) {
    std::string a = FullName(from), b = FullName(to);
    return dosFsCopy(a.c_str(), b.c_str());
}

STATUS TFFS::Rename(const char* from, const char* to) {
    std::string a = FullName(from), b = FullName(to);
    DosStat st;
    // A missing source is reported as ERROR before the rename is tried.
    if (dosFsStat(a.c_str(), &st) != OK) return ERROR;
    return dosFsRename(a.c_str(), b.c_str());
}

STATUS TFFS::GetAttributes(const char* name, uint8_t* attr) {
    DosStat st;
    if (GetStat(name, &st) != OK) return ERROR;
    // attr may be null, which makes the call a plain test that the name exists.
    if (attr) *attr = st.attrib;
    return OK;
}

STATUS TFFS::SetAttributes(const char* name, uint8_t attr) { return dosFsAttribSet(FullName(name).c_str(), attr); }

STATUS TFFS::GetFreeSpace(int* freeSpace) {
    uint64_t bytes = 0;
    if (!freeSpace || dosFsFreeBytes(m_devName.c_str(), &bytes) != OK) return ERROR;
    *freeSpace = static_cast<int>(bytes);
    return OK;
}

STATUS TFFS::SetVolumeLabel(const char* label) { return dosFsLabelSet(m_devName.c_str(), label); }

STATUS TFFS::GetVolumeLabel(char* label) { return dosFsLabelGet(m_devName.c_str(), label); }

STATUS TFFS::GetVolumeLabel(std::string& label) {
    // Room for the 11 characters of a DOS volume label and a closing zero; callers of the char*
    // overload need the same.
    char buf[12] = {};
    STATUS s = GetVolumeLabel(buf);
    label = buf;
    return s;
}

// Zeros into every sector, then every sector erased, each with progress in
// steps of five percent; true when both passes went through.
bool TFFS::EraseAll(SecEraseClbk clbk, std::unique_ptr<uint8_t[]> buf) {
    std::memset(buf.get(), 0, kSectorBytes);
    auto report = [&](int sector, int* next, const char* format) {
        // With 128 sectors a step is under one percent, so no whole percent is skipped and the
        // equality test meets each multiple of five: sector 6 gives 4, sector 7 gives 5. With
        // fewer than 101 sectors values could be skipped and the reports could stall.
        int percent = sector * 100 / (kSectors - 1);
        if (percent != *next) return;
        std::snprintf(ms_secEraseBuff, sizeof ms_secEraseBuff, format, percent);
        if (clbk) clbk(ms_secEraseBuff);
        *next += 5;
    };
    bool ok = true;
    int next = 0;
    for (int s = 0; s < kSectors && ok; ++s) {
        uint32_t addr = FS_FLASH_BASE + kSectorBytes * static_cast<uint32_t>(s);
        // Flash programming can only clear bits, so zeros can be written without erasing first.
        // The second pass then sets every bit to one.
        if (flwAmdWrite(FS_FLASH_BASE, addr, buf.get(), kSectorBytes) != 0) {
            vantor1_printf(1, "TFFS::SecureErase(): sector %d write failed.\n", s);
            ok = false;
            break;
        }
        report(s, &next, "Secure erase in progress.\nProgramming flash with\nall zeros\n%d percent complete.\n");
    }
    // The erase pass needs no data, so the 64 KiB are freed before it starts.
    buf.reset();
    next = 0;
    for (int s = 0; s < kSectors && ok; ++s) {
        if (flwAmdSectorErase(FS_FLASH_BASE, s, 1) != 0) {
            vantor1_printf(1, "TFFS::SecureErase(): sector %d erase failed.\n", s);
            ok = false;
            break;
        }
        report(s, &next, "Secure erase in progress.\nProgramming flash with\n all ones\n%d percent complete.\n");
    }
    return ok;
}

bool TFFS::SecureErase(SecEraseClbk clbk) {
    // Allocated before the volume is touched, so running out of memory leaves the files as they
    // were.
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[kSectorBytes]);
    if (!buf) {
        vantor1_printf(1, "TFFS::SecureErase(): failed to allocate memory buff.\n");
        return false;
    }
    Lock();
    // The volume is removed before the raw writes, so the file system is not working on sectors
    // that are being overwritten.
    Delete();
    bool ok = EraseAll(clbk, std::move(buf));
    ms_secEraseClbk = clbk;
    // Format and Initialize run even after a failed pass, to bring a volume back; the returned
    // value covers the two flash passes only. The callback pointer is set just for this format, so
    // later ones cannot call it.
    Format(true, SecureEraseFormatClbk);
    ms_secEraseClbk = nullptr;
    Initialize();
    Unlock();
    return ok;
}

// Formats and mounts the volume again as well, since it forwards to SecureErase unchanged.
bool TFFS::SecureEraseOnly(SecEraseClbk clbk) { return SecureErase(clbk); }

int TFFS::SecureEraseFormatClbk(int total, int done) {
    static int nextBP = 5;
    if (done == 1) {
        if (ms_secEraseClbk) ms_secEraseClbk("Secure erase in progress.\nFormatting flash\n0 percent complete.\n");
        // nextBP lives on between formats, so each new start has to set it back.
        nextBP = 5;
    } else if (done != total) {
        int percent = total > 0 ? done * 100 / total : 0;
        if (percent == nextBP) {
            std::snprintf(ms_secEraseBuff, sizeof ms_secEraseBuff,
                          "Secure erase in progress.\nFormatting flash\n%d percent complete.\n", percent);
            if (ms_secEraseClbk) ms_secEraseClbk(ms_secEraseBuff);
            nextBP += 5;
        }
    } else if (ms_secEraseClbk) {
        ms_secEraseClbk("Secure erase in progress.\nFormatting flash\n100 percent complete.\n");
    }
    return 0;
}

int TFFS::DefaultFormatProgressClbk(int total, int done) {
    static int bp[21];
    static int nextBp = 1;
    if (done == 1) {
        vantor1_printf(1, "TFFS::Format() formatting TrueFFS...\n");
        showStatus(ms_statusLine, "Formatting flash...");
        taskDelay(2);
        // Marks every twentieth of the work: with a total of 128, bp[1] is 6 and bp[2] is 12, so
        // done = 6 shows 5%. The last mark equals total, which the branch below handles first as
        // the end.
        for (int i = 0; i <= 20; ++i) bp[i] = i * total / 20;
        nextBp = 1;
    } else if (done == total) {
        vantor1_printf(1, "TFFS::Format() formatting finished.\n");
        showStatus(ms_statusLine, "Formatting finished");
        taskDelay(2);
    } else if (nextBp <= 20 && done == bp[nextBp]) {
        // The progress goes to the status line only: the log keeps the start and the end.
        std::snprintf(ms_secEraseBuff, sizeof ms_secEraseBuff, "Formatting flash %d%% complete", nextBp * 5);
        showStatus(ms_statusLine, ms_secEraseBuff);
        taskDelay(2);
        ++nextBp;
    }
    return 0;
}

int TFFS::DateTimeClbk(DosDateTime* dateTime) {
    std::tm now{};
    if (ms_clock) {
        // On failure -1 is returned and dateTime is left as it was.
        if (!ms_clock(&now)) return -1;
    } else {
        // This system's clock, which start-up sets from the real-time
        // clock's fields read as UTC: read back the same way, whatever
        // zone the host gives the process.
        std::time_t t = std::time_t(os_clockGetTime(nullptr));
        if (!gmtime_r(&t, &now)) return -1;
    }
    // struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    dateTime->year = now.tm_year + 1900;
    dateTime->month = now.tm_mon + 1;
    dateTime->day = now.tm_mday;
    dateTime->hour = now.tm_hour;
    dateTime->minute = now.tm_min;
    dateTime->second = now.tm_sec;
    return 0;
}
