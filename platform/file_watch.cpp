#include "platform/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
constexpr uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;

}  // namespace

FileWatch::FileWatch(const std::string& path) : path_(path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    folderWd_ = ::inotify_add_watch(fd_, folder.c_str(), kFolderEvents);
    if (folderWd_ < 0) {
        giveUp();
        return;
    }
    watchFile();
}

FileWatch::~FileWatch() { giveUp(); }

// The file as it is named now (a replacement is another inode); a missing
// file is watched again when its name comes back.
void FileWatch::watchFile() {
    const int wd = ::inotify_add_watch(fd_, path_.c_str(), kFileEvents);
    if (fileWd_ >= 0 && wd != fileWd_) ::inotify_rm_watch(fd_, fileWd_);
    fileWd_ = wd;
}

void FileWatch::giveUp() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = folderWd_ = fileWd_ = -1;
}

bool FileWatch::changed() {
    bool seen = first_ || fd_ < 0;
    first_ = false;
    bool renamed = false;
    alignas(inotify_event) char buf[4096];
    ssize_t n;
    while (fd_ >= 0 && (n = ::read(fd_, buf, sizeof buf)) > 0) {
        for (ssize_t at = 0; at < n;) {
            inotify_event e;
            std::memcpy(&e, buf + at, sizeof e);
            const char* name = buf + at + sizeof e;
            at += static_cast<ssize_t>(sizeof e + e.len);
            if (e.mask & IN_Q_OVERFLOW) {
                seen = renamed = true;
            } else if (e.wd == folderWd_ && (e.mask & IN_IGNORED)) {
                seen = true;   // the folder went: look at every call from now on
                giveUp();
                break;
            } else if (e.wd == folderWd_) {
                if (e.len > 0 && name_ == name) seen = renamed = true;
            } else if (e.wd == fileWd_) {
                seen = true;
                if (e.mask & IN_IGNORED) fileWd_ = -1;   // its inode went
            }
        }
    }
    if (renamed && fd_ >= 0) watchFile();
    return seen;
}
