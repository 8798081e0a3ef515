#include "platform/flash_store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

FlashStore::FlashStore(const std::string& path, size_t size) : size_(size) {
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
    void* m = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (m == MAP_FAILED) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    mem_ = static_cast<uint8_t*>(m);
    if (fresh_) std::memset(mem_, 0xFF, size_);
}

FlashStore::~FlashStore() {
    if (mem_) {
        ::msync(mem_, size_, MS_SYNC);
        ::munmap(mem_, size_);
    }
    if (fd_ >= 0) ::close(fd_);
}
