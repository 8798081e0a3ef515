/*
 * Keeps the host settings in file-level variables behind plain getters and setters, and prepares
 * the state folder: creates it, locks it and closes it to other users.
 */
#include "platform/host_config.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {
std::string stateDir = "state";
int portOffset = 0;
uint32_t bootFlags = 0;
bool portMapper = false;
}

const std::string& hostStateDir() { return stateDir; }

void hostSetStateDir(const std::string& dir) {
    stateDir = dir;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
}

// Creates the folder again if it has gone missing; a failure is not reported here but shows when
// the caller opens the path. `name` has to be relative, since an absolute one would replace the
// folder.
std::string hostStatePath(const std::string& name) {
    std::error_code ec;
    std::filesystem::create_directories(stateDir, ec);
    return (std::filesystem::path(stateDir) / name).string();
}

bool hostLockStateDir(std::string* why) {
    const std::string path = hostStatePath("duofw.lock");
    // Left open on purpose: the lock lives as long as the descriptor, which
    // no child and no restarted image inherits.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // The lock belongs to this open of the file, so a second call, even in the same process, is
    // refused as well. LOCK_NB makes it fail at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    // Kept before close(), which may change errno.
    const int error = errno;
    ::close(fd);
    *why = error == EWOULDBLOCK ? "another duofw runs on the state folder " + stateDir
                                : "cannot lock " + path + ": " + std::strerror(error);
    return false;
}

void hostKeepStatePrivate() {
    namespace fs = std::filesystem;
    ::umask(077);
    std::error_code ec;
    auto keepPrivate = [&](const fs::path& p) {
        fs::permissions(p, fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove | fs::perm_options::nofollow, ec);
    };
    keepPrivate(stateDir);
    // Runs after the umask is set, so files made during the walk are private already. Symbolic
    // links are passed over, which leaves their targets' permissions alone.
    for (auto it = fs::recursive_directory_iterator(stateDir, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (!it->is_symlink(ec)) keepPrivate(it->path());
}

int hostPortOffset() { return portOffset; }
bool hostPortMapper() { return portMapper; }
void hostSetPortMapper(bool on) { portMapper = on; }
void hostSetPortOffset(int offset) { portOffset = offset; }

uint32_t hostBootFlags() { return bootFlags; }
void hostSetBootFlags(uint32_t flags) { bootFlags = flags; }
