// A flash chip's contents kept in a file of the state folder, mapped into
// memory: every block is allocated when it is opened (a disk that cannot
// hold it stops the program at start, never faults a later program or
// erase), and a new file starts erased (all 0xFF, written to the file, so
// that only the pages the firmware touches become resident).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FlashStore {
public:
    FlashStore(const std::string& path, size_t size);
    ~FlashStore();
    FlashStore(const FlashStore&) = delete;
    FlashStore& operator=(const FlashStore&) = delete;

    uint8_t* data() const { return mem_; }   // null when the file could not be opened or mapped
    // Erases `length` bytes at `offset` (all 0xFF) through the file, so that
    // pages the firmware has not touched stay out of its memory.
    void erase(size_t offset, size_t length);
    // The byte at `offset` lies in a page known to be erased (of a new file
    // or erased since): a read may answer 0xFF without touching the page,
    // which would make it resident.  The chip's contents are the same
    // either way.
    bool knownErased(size_t offset) const { return erasedPages_[offset / kPage]; }
    // Every write through data() says so first: its pages are no longer
    // known to be erased.
    void writing(size_t offset, size_t length);
    bool fresh() const { return fresh_; }    // the file was made now

private:
    static constexpr size_t kPage = 4096;

    size_t size_;
    std::vector<bool> erasedPages_;
    int fd_ = -1;
    uint8_t* mem_ = nullptr;
    bool fresh_ = false;
};
