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
#include "platform/sys_lib.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_config.h"

namespace {

// Far from the heap, the stacks and the sanitizers' shadow memory.
void* const preferredAddress = reinterpret_cast<void*>(0x5e0000000000ull);

void* window = nullptr;
size_t windowSize = 0;
bool windowWasCut = false;

}  // namespace

void* os_nvRamWindow(size_t numBytes) {
    if (window != nullptr) return window;
    if (numBytes == 0) return nullptr;
    int fd = ::open(hostStatePath("nvram.bin").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    struct stat st {};
    bool sized = ::fstat(fd, &st) == 0 &&
                 (static_cast<size_t>(st.st_size) >= numBytes || ::ftruncate(fd, static_cast<off_t>(numBytes)) == 0);
    windowWasCut = sized && st.st_size > 0 && static_cast<size_t>(st.st_size) < numBytes;
    void* mapped = MAP_FAILED;
    if (sized) {
        mapped = ::mmap(preferredAddress, numBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED_NOREPLACE, fd, 0);
        if (mapped == MAP_FAILED) mapped = ::mmap(nullptr, numBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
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
