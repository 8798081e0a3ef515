// The NV RAM window of this host: "nvram.bin" in the state directory, mapped
// shared, so that every write reaches the file and survives a restart of the
// program.  It is mapped at one fixed address when the host allows it, so that
// the NV RAM manager hands out the same addresses on every start.
//
// The window is written in place, as battery-backed RAM is: a kill keeps
// every store made before it (the mapping is the file's own cache), and a
// state value being written at that moment is old or new, each aligned value
// whole.  A file found shorter than the window has lost its tail on the host's
// disk: os_nvRamWindowWasCut() tells the boot, which then starts as at the
// first power-up.
//
// Every block of the file is allocated when the window is mapped: a disk that
// cannot hold it is found then, and the program stops with the reason, rather
// than dying of SIGBUS at the first store into a hole the disk has no room
// for.
#include "platform/sys_lib.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host_config.h"

namespace {

// Far from the heap, the stacks and the sanitizers' shadow memory.
void* const preferredAddress = reinterpret_cast<void*>(0x5e0000000000ull);

void* window = nullptr;
size_t windowSize = 0;
bool windowWasCut = false;

// The board has no NV RAM without its store: the program cannot go on.
[[noreturn]] void stopWithoutStore(const std::string& path, const char* what, int error) {
    std::fprintf(stderr, "duofw: the NV RAM store %s %s (%s); stopping\n", path.c_str(), what, std::strerror(error));
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

void* os_nvRamWindow(size_t numBytes) {
    if (window != nullptr) return window;
    if (numBytes == 0) return nullptr;
    std::string path = hostStatePath("nvram.bin");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) stopWithoutStore(path, "cannot be opened", errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) stopWithoutStore(path, "cannot be read", errno);
    // Grows the file to the window as well.  After a refusal the file gets
    // its old length back (should that fail too, the next start reads the
    // length found, as after any cut).
    if (int refused = ::posix_fallocate(fd, 0, static_cast<off_t>(numBytes)); refused != 0) {
        [[maybe_unused]] int restored = ::ftruncate(fd, st.st_size);
        stopWithoutStore(path, "cannot be allocated on the disk", refused);
    }
    windowWasCut = st.st_size > 0 && static_cast<size_t>(st.st_size) < numBytes;
    void* mapped = ::mmap(preferredAddress, numBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED_NOREPLACE, fd, 0);
    if (mapped == MAP_FAILED) mapped = ::mmap(nullptr, numBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) return nullptr;
    window = mapped;
    windowSize = numBytes;
    return window;
}

size_t os_nvRamWindowSize() { return windowSize; }

bool os_nvRamWindowWasCut() { return window != nullptr && windowWasCut; }

void os_nvRamFlush() {
    if (window != nullptr) ::msync(window, windowSize, MS_SYNC);
}

void os_nvRamWindowClose() {
    if (window == nullptr) return;
    os_nvRamFlush();
    ::munmap(window, windowSize);
    window = nullptr;
    windowSize = 0;
}
