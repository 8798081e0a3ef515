// The image files of a release, each read whole and checked (its digest, or
// else its format, its room) before the meter is sent anything: a release
// with one that may not be sent is refused whole.  Which file of a code the
// meter takes shows only once it is identified ("host/K2204duofw.bin" or
// "host/K2204solofw.bin"), so every file the code can name on a supported
// meter that the release holds is read, and at least one must be there.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "upgrader/release_file.h"

// The message that sends one image: "DIAG:UPD:BLOC? ", the block header and
// the file.
struct BlockMessage {
    std::vector<uint8_t> bytes;
    std::size_t length;  // of the file
};

struct ReleaseImages {
    // By file below the release directory ("host/K2204duofw.bin").
    std::map<std::string, BlockMessage> blocks;
    // What may not be sent, one text a fault ("<path>, <what>"), paths and
    // file texts escaped.
    std::vector<std::string> faults;
};

// Reads the files of the images `release` selects below `directory` (which
// ends in "/").
ReleaseImages read_release_images(const std::string& directory, const Release& release);

// The definite-length block header of `length` bytes ("#19", "#565536").
std::string block_header(std::size_t length);
