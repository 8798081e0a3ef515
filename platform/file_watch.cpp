#include "platform/file_watch.h"

#include "platform/kernel.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace {

constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
constexpr uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;

void poke(int eventFd) {
    const uint64_t one = 1;
    (void)!::write(eventFd, &one, sizeof one);
}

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
    startRelay();
}

FileWatch::~FileWatch() { giveUp(); }

// The relay's thread takes no signal: those are for the threads that
// handle them.  Without an eventfd or a thread every look reads.
void FileWatch::startRelay() {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return;
    sigset_t all, was;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &was);
    relayed_ = true;
    try {
        relay_ = std::thread(&FileWatch::relayMain, this);
    } catch (const std::system_error&) {
        relayed_ = false;
    }
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
    if (!relayed_) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
}

void FileWatch::stopRelay() {
    if (relay_.joinable()) {
        stop_ = true;
        poke(wakeFd_);
        relay_.join();
    }
    relayed_ = false;
    if (wakeFd_ >= 0) ::close(wakeFd_);
    wakeFd_ = -1;
}

// Waits on the instance while no mark is set, and on the wake-up always.
// A failed wait leaves every look to read.
void FileWatch::relayMain() {
    pthread_setname_np(pthread_self(), "fileWatch");
    while (!stop_.load(std::memory_order_acquire)) {
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
        const nfds_t count = marked_.load(std::memory_order_acquire) ? 1 : 2;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            relayed_ = false;
            if (void (*fn)() = notify_.load()) fn();   // every look reads from now on
            return;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t pokes = 0;
            (void)!::read(wakeFd_, &pokes, sizeof pokes);
        }
        if (count == 2 && fds[1].revents != 0) {
            marked_.store(true, std::memory_order_release);
            if (void (*fn)() = notify_.load()) fn();
        }
    }
}

// The file as it is named now (a replacement is another inode); a missing
// file is watched again when its name comes back.
void FileWatch::watchFile() {
    const int wd = ::inotify_add_watch(fd_, path_.c_str(), kFileEvents);
    if (fileWd_ >= 0 && wd != fileWd_) ::inotify_rm_watch(fd_, fileWd_);
    fileWd_ = wd;
}

void FileWatch::giveUp() {
    stopRelay();
    if (fd_ >= 0) ::close(fd_);
    fd_ = folderWd_ = fileWd_ = -1;
}

// On the virtual clock a test's change must be seen at the next tick
// whatever the host's threads do meanwhile: every look reads there.
bool FileWatch::eventsWaiting() const {
    return first_ || fd_ < 0 || !relayed_.load(std::memory_order_acquire) ||
           marked_.load(std::memory_order_acquire) || kernelIsVirtual();
}

bool FileWatch::changed() {
    if (!eventsWaiting()) return false;
    bool seen = first_ || fd_ < 0;
    first_ = false;
    // Cleared before the read: an event after it marks the instance again.
    const bool wasMarked = marked_.exchange(false, std::memory_order_acq_rel);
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
    if (wasMarked && relayed_) poke(wakeFd_);   // to wait on the instance again
    return seen;
}
