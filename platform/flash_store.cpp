#include "platform/flash_store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Writes the erased state (all 0xFF) into the file itself, not through the
// mapping (which shares the file's pages): a page of the chip becomes part
// of the program's memory only once the firmware touches it.  False (errno
// set) when the host refused.
bool eraseFile(int fd, size_t offset, size_t size) {
    static constexpr size_t kChunk = 64 * 1024;
    static const std::vector<uint8_t> erased(kChunk, 0xFF);
    for (size_t at = 0; at < size;) {
        const ssize_t n =
            ::pwrite(fd, erased.data(), std::min(kChunk, size - at), static_cast<off_t>(offset + at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        at += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FlashStore::FlashStore(const std::string& path, size_t size)
    : size_(size), erasedPages_((size + kPage - 1) / kPage, false) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    fresh_ = st.st_size == 0;
    // After a refusal the file gets its old length back.
    if (int refused = ::posix_fallocate(fd_, 0, static_cast<off_t>(size_)); refused != 0) {
        [[maybe_unused]] int restored = ::ftruncate(fd_, st.st_size);
        std::fprintf(stderr, "duofw: the flash store %s cannot be allocated on the disk (%s); stopping\n",
                     path.c_str(), std::strerror(refused));
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
    if (fresh_ && !eraseFile(fd_, 0, size_)) {
        const int refused = errno;
        [[maybe_unused]] int restored = ::ftruncate(fd_, st.st_size);
        std::fprintf(stderr, "duofw: the flash store %s cannot be written (%s); stopping\n", path.c_str(),
                     std::strerror(refused));
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
    void* m = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (m == MAP_FAILED) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    mem_ = static_cast<uint8_t*>(m);
    if (fresh_) erasedPages_.assign(erasedPages_.size(), true);
}

void FlashStore::erase(size_t offset, size_t length) {
    if (!mem_ || offset >= size_) return;
    length = std::min(length, size_ - offset);
    if (!eraseFile(fd_, offset, length)) std::memset(mem_ + offset, 0xFF, length);   // the mapping still takes it
    for (size_t p = (offset + kPage - 1) / kPage; (p + 1) * kPage <= offset + length; ++p) erasedPages_[p] = true;
}

void FlashStore::writing(size_t offset, size_t length) {
    if (offset >= size_ || length == 0) return;
    const size_t last = std::min(offset + length, size_) - 1;
    for (size_t p = offset / kPage; p <= last / kPage; ++p) erasedPages_[p] = false;
}

FlashStore::~FlashStore() {
    if (mem_) {
        ::msync(mem_, size_, MS_SYNC);
        ::munmap(mem_, size_);
    }
    if (fd_ >= 0) ::close(fd_);
}
