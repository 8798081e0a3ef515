// A flash chip's contents kept in a file of the state folder, mapped into
// memory: every block is allocated when it is opened (a disk that cannot
// hold it stops the program at start, never faults a later program or
// erase), and a new file starts erased (all 0xFF, written to the file, so
// that only the pages the firmware touches become resident).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class FlashStore {
public:
    FlashStore(const std::string& path, size_t size);
    ~FlashStore();
    FlashStore(const FlashStore&) = delete;
    FlashStore& operator=(const FlashStore&) = delete;

    uint8_t* data() const { return mem_; }   // null when the file could not be opened or mapped
    bool fresh() const { return fresh_; }    // the file was made now

private:
    size_t size_;
    int fd_ = -1;
    uint8_t* mem_ = nullptr;
    bool fresh_ = false;
};
