// The flash file system of the host board: one object that mounts, formats
// and uses the DOS volume "/tffs" on the file-system flash, with a lock for
// users that need exclusive access, recursive directory deletion, a two-pass
// secure erase of the whole flash, format progress on the splash screen and
// the file system's date-and-time hook.  Names passed in begin with "/" and
// are appended to the device name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "platform/kernel.h"
#include "platform/tffs_fs.h"

class TFFS {
public:
    using AttrMask = uint8_t;
    using FD = int;
    using SecEraseClbk = void (*)(const char* text);
    using FormatClbk = int (*)(int totalUnitsToFormat, int totalUnitsFormattedSoFar);
    enum Attributes {
        ATTR_RDONLY = 1,
        ATTR_HIDDEN = 2,
        ATTR_SYSTEM = 4,
        ATTR_VOL_LABEL = 8,
        ATTR_DIRECTORY = 16,
        ATTR_ARCHIVE = 32,
    };

    static TFFS* Create(const char* devName);
    virtual ~TFFS();
    TFFS(const TFFS&) = delete;
    TFFS& operator=(const TFFS&) = delete;

    bool Initialize();
    bool Delete();
    STATUS Format(bool ftlFormat, FormatClbk clbk);
    STATUS ShowInfo();
    void DevName(std::string& name) const { name = m_devName; }
    void Lock();
    void Unlock();

    STATUS CreateDirectory(const char* name);
    STATUS DeleteDirectory(const char* name);
    FILE* OpenFile(const char* name, const char* mode);
    FD OpenFile(const char* name, int flags, int mode);
    FD CreateFile(const char* name, int mode);
    STATUS DeleteFile(const char* name);
    STATUS GetStat(const char* name, DosStat* status);
    STATUS CopyFile(const char* from, const char* to);
    STATUS Rename(const char* from, const char* to);
    STATUS GetAttributes(const char* name, uint8_t* attr);
    STATUS SetAttributes(const char* name, uint8_t attr);
    STATUS GetFreeSpace(int* freeSpace);
    STATUS SetVolumeLabel(const char* label);
    STATUS GetVolumeLabel(char* label);
    STATUS GetVolumeLabel(std::string& label);

    bool SecureErase(SecEraseClbk clbk);
    bool SecureEraseOnly(SecEraseClbk clbk);

    static int DefaultFormatProgressClbk(int totalUnitsToFormat, int totalUnitsFormattedSoFar);
    static int SecureEraseFormatClbk(int totalUnitsToFormat, int totalUnitsFormattedSoFar);
    static int DateTimeClbk(DosDateTime* dateTime);

    // Where the format progress is shown (the splash screen's first status
    // line) and where the date and time come from (the real-time clock); the
    // hardware start-up connects them.  Without them the progress is logged
    // only and the time is the host's.
    static void SetStatusLineHook(void (*show)(const char* text)) { ms_statusLine = show; }
    static void SetClockHook(bool (*read)(std::tm* now)) { ms_clock = read; }

private:
    explicit TFFS(const char* devName);
    std::string FullName(const char* name) const { return m_devName + (name ? name : ""); }
    STATUS DeleteDir(const char* name);
    bool EraseAll(SecEraseClbk clbk, std::unique_ptr<uint8_t[]> buf);

    std::string m_devName;
    std::string m_fullName;
    int m_driveNo = 0;
    SEM_ID m_guardSem = nullptr;   // the volume's files, for one open file (Lock; a binary semaphore used as a lock)

    static TFFS* ms_pInst;
    static SecEraseClbk ms_secEraseClbk;
    static char ms_secEraseBuff[128];
    static void (*ms_statusLine)(const char*);
    static bool (*ms_clock)(std::tm*);
};

// Shell commands.
bool tffs_initialise();
bool tffs_secureErase();
bool tffs_delete();
STATUS tffs_mkdir(const char* name);
STATUS tffs_rmdir(const char* name);
int tffs_mkfile(const char* name, int flag);
STATUS tffs_rm(const char* name);
STATUS tffs_rename(const char* from, const char* to);
STATUS tffs_cpfile(const char* from, const char* to);
STATUS tffs_attrib(const char* name, TFFS::AttrMask attr);
STATUS tffs_attribShow(const char* name);
STATUS tffs_showFreeSpace();
STATUS tffs_showVolLabel();
STATUS tffs_setVolLabel(const char* label);
STATUS tffs_format();
STATUS tffs_ls(const char* name);
STATUS tffs_showInfo();
int tffs_help();
