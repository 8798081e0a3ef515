// Target-shell commands of the flash file system.
#include <cstdio>

#include "src/hardware/hostProcessorAssembly/tffs.h"
#include "src/utils/logging.h"

namespace {

// Holds what the latest get() returned, and each command refreshes it before use.
TFFS* tffs = nullptr;

// Asks TFFS::Create for the "/tffs" object on each command and stores the answer, so the null test
// in a command and the call after it see the same pointer. A command that used tffs without
// calling this first could meet the initial null.
TFFS* get() {
    tffs = TFFS::Create("/tffs");
    return tffs;
}

// Progress callback for the secure erase. The text is an argument of "%s", so a percent sign in it
// is printed as it is, and the two-tick delay blocks the erasing task for a moment so that
// lower-priority tasks can run between messages.
void printProgress(const char* text) {
    vantor1_printf(1, "%s", text);
    taskDelay(2);
}

}  // namespace

bool tffs_initialise() { return get() ? tffs->Initialize() : false; }
bool tffs_secureErase() { return get() ? tffs->SecureErase(printProgress) : false; }
bool tffs_delete() { return get() ? tffs->Delete() : false; }
STATUS tffs_mkdir(const char* name) { return get() ? tffs->CreateDirectory(name) : ERROR; }
STATUS tffs_rmdir(const char* name) { return get() ? tffs->DeleteDirectory(name) : ERROR; }
int tffs_mkfile(const char* name, int flag) { return get() ? tffs->CreateFile(name, flag) : 0; }
STATUS tffs_rm(const char* name) { return get() ? tffs->DeleteFile(name) : ERROR; }
STATUS tffs_rename(const char* from, const char* to) { return get() ? tffs->Rename(from, to) : ERROR; }
STATUS tffs_cpfile(const char* from, const char* to) { return get() ? tffs->CopyFile(from, to) : ERROR; }
STATUS tffs_attrib(const char* name, TFFS::AttrMask attr) { return get() ? tffs->SetAttributes(name, attr) : ERROR; }

STATUS tffs_attribShow(const char* name) {
    if (!get()) return ERROR;
    uint8_t attr = 0;
    STATUS s = tffs->GetAttributes(name, &attr);
    if (s != OK) return s;
    // The index is the bit number of the TFFS::Attributes value, so the order must follow that
    // enum: 0x21 has bits 0 and 5 set and prints "RDONLY ARCHIVE ".
    static const char* const names[] = {"RDONLY ", "HIDDEN ", "SYSTEM ", "VOL_LABEL ", "DIRECTORY ", "ARCHIVE "};
    vantor1_printf(3, "tffs_attribShow() %s: ", name);
    for (int bit = 0; bit < 6; ++bit)
        if (attr & (1u << bit)) vantor1_printf(3, "%s", names[bit]);
    vantor1_printf(3, "\n");
    return OK;
}

STATUS tffs_showFreeSpace() {
    if (!get()) return ERROR;
    int freeSpace = 0;
    STATUS s = tffs->GetFreeSpace(&freeSpace);
    if (s == OK) vantor1_printf(3, "tffs_free() free space = %d bytes\n", freeSpace);
    return s;
}

STATUS tffs_showVolLabel() {
    if (!get()) return ERROR;
    // Room for the 11 characters of a DOS volume label and a final zero; clearing it first keeps
    // the text terminated.
    char label[12] = {};
    STATUS s = tffs->GetVolumeLabel(label);
    if (s == OK) vantor1_printf(3, "tffs_showVolLabel() label = %s\n", label);
    return s;
}

STATUS tffs_setVolLabel(const char* label) { return get() ? tffs->SetVolumeLabel(label) : ERROR; }
STATUS tffs_format() { return get() ? tffs->Format(false, nullptr) : ERROR; }

STATUS tffs_ls(const char* name) {
    if (!get()) return ERROR;
    std::string dev;
    tffs->DevName(dev);
    // A null name lists the device itself; "/logs" lists "/tffs/logs".
    return dosFsLs((dev + (name ? name : "")).c_str()) == OK ? 0 : ERROR;
}

STATUS tffs_showInfo() { return get() ? tffs->ShowInfo() : ERROR; }

int tffs_help() {
    vantor1_printf(3, "%s",
                   "*** tffs_help() ***:\nSTATUS tffs_mkdir( const char *name )\nSTATUS tffs_rmdir( const char *name )\n"
                   "STATUS tffs_rm( const char *name )\nint tffs_mkfile( const char *name, int flag )\n");
    vantor1_printf(3, "%s",
                   "STATUS tffs_cpfile( const char *from, const char *to )\nSTATUS tffs_rename( const char *from, const "
                   "char *to )\nSTATUS tffs_attrib( const char *name, AttrMask attr )\nSTATUS tffs_attribShow( const "
                   "char *name )\n");
    vantor1_printf(3, "%s",
                   "STATUS tffs_showFreeSpace()\nSTATUS tffs_showVolLabel()\nSTATUS tffs_setVolLabel( const char "
                   "*label )\nSTATUS tffs_format()\nSTATUS tffs_ls( const char *name )\n");
    return 0;
}
