/*
 * Replaces files whole by way of a temporary neighbour. begin() creates it, write() and seek()
 * fill it, and commit() puts it in the target's place; abandon(), which the destructor also calls,
 * drops it. The first write or seek error is kept in the object, so a caller may check commit()
 * alone. Temporary names follow a fixed pattern, by which the clean-up at start recognises
 * leftovers.
 */
#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ".<name>~new-XXXXXX": hidden, and told apart from every name the firmware
// or a user gives by its ending.
constexpr char kMark[] = "~new-";
constexpr size_t kMarkLength = sizeof kMark - 1;
constexpr size_t kUniqueLength = 6;

int syncFolder(const fs::path& folder) {
    // An empty folder is what parent_path() gives for a bare file name, and means the current
    // directory.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// The process's file-creation mask, read without changing it (umask() would
// change it for every thread while it is read back).
mode_t processUmask() {
    std::FILE* f = std::fopen("/proc/self/status", "re");
    unsigned mask = 022;
    if (f == nullptr) return mask;
    char line[128];
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    std::fclose(f);
    return mode_t(mask);
}

}  // namespace

HostFileReplacement::~HostFileReplacement() { abandon(); }

int HostFileReplacement::begin(const std::string& path) {
    // Lets one object serve several replacements in turn: an unfinished one is dropped and its
    // error cleared.
    abandon();
    fs::path target(path);
    if (target.filename().empty()) return EISDIR;
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + kMark)).string() +
                          std::string(kUniqueLength, 'X');
    // mkostemp() writes the chosen characters over the X's, so it needs a writable,
    // null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    ::fchmod(fd, 0666 & ~processUmask());   // mkostemp gives 0600: as any new file of the process
    path_ = path;
    temp_ = name.data();
    fd_ = fd;
    error_ = 0;
    return 0;
}

int HostFileReplacement::write(const void* data, size_t length) {
    if (fd_ < 0) return EBADF;
    const char* bytes = static_cast<const char*>(data);
    while (error_ == 0 && length > 0) {
        ssize_t n = ::write(fd_, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes no bytes sets no errno; it is reported as a full disk, which also
            // keeps the loop from running forever.
            error_ = n < 0 ? errno : ENOSPC;
            break;
        }
        bytes += n;
        length -= size_t(n);
    }
    return error_;
}

int HostFileReplacement::seek(off_t offset) {
    if (fd_ < 0) return EBADF;
    if (error_ == 0 && ::lseek(fd_, offset, SEEK_SET) < 0) error_ = errno;
    return error_;
}

int HostFileReplacement::commit() {
    if (fd_ < 0) return EBADF;
    int result = error_;
    // The contents must be on the disk before the rename; otherwise a power loss could leave the
    // new name on a file with missing data.
    if (result == 0 && ::fsync(fd_) != 0) result = errno;
    // The descriptor is closed even after an earlier error, and the first error is the one
    // returned.
    if (::close(fd_) != 0 && result == 0) result = errno;
    fd_ = -1;
    if (result == 0 && ::rename(temp_.c_str(), path_.c_str()) != 0) result = errno;
    if (result != 0) {
        ::unlink(temp_.c_str());
        temp_.clear();
        return result;
    }
    // With the name cleared, a later abandon() or the destructor has nothing to unlink.
    temp_.clear();
    // The rename is what makes the new contents the file's: it must reach the
    // disk too.
    return syncFolder(fs::path(path_).parent_path());
}

void HostFileReplacement::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    error_ = 0;
}

int hostReplaceFile(const std::string& path, const void* data, size_t length) {
    HostFileReplacement file;
    int result = file.begin(path);
    if (result == 0) result = file.write(data, length);
    // After a failed write, the destructor removes the temporary file.
    return result == 0 ? file.commit() : result;
}

bool hostIsReplacementName(const std::string& name) {
    size_t tail = kMarkLength + kUniqueLength;
    // The tail is 5 + 6 = 11 characters, and a dot and at least one character of the real name
    // come before it. The shortest match has 13, such as ".a~new-Ab12Cd".
    return name.size() > tail + 1 && name[0] == '.' && name.compare(name.size() - tail, kMarkLength, kMark) == 0;
}

int hostRemoveStaleReplacements(const std::string& dir) {
    int removed = 0;
    std::error_code ec;
    // Names are collected first and removed afterwards, so the folders do not change under the
    // iterator.
    std::vector<fs::path> stale;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec) && hostIsReplacementName(it->path().filename().string()))
            stale.push_back(it->path());
    }
    for (const fs::path& p : stale) {
        if (fs::remove(p, ec)) ++removed;
        if (!ec) syncFolder(p.parent_path());
    }
    return removed;
}
