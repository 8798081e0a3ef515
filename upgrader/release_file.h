// The release file "Firmware_Upgrade.txt": which images a release holds, the
// motherboard version it brings and, where a line carries one, the SHA-256
// digest of an image's file ("QVAP sha256=<64 hex>", "MBAP V0106
// sha256=<64 hex>").  Each code is named once; after it come only its
// digest and, on the MBAP line, its version (a number: "0106", "1.05").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "upgrader/image_codes.h"

using Digest = std::array<uint8_t, 32>;

struct ImageEntry {
    bool selected = false;
    std::optional<Digest> digest;
    bool bad_digest = false;  // a sha256= that is no 64 hex digits
};

struct Release {
    std::array<ImageEntry, IMAGE_CODE_COUNT> images;
    std::string mb_version;
    // The MBAP line's version is missing, no number or given twice.
    bool version_fault = false;
    // What is wrong with the file, one text a fault ("line 3: ..."); a
    // release with a fault is not sent.
    std::vector<std::string> faults;
};

constexpr std::string_view RELEASE_FILE_NAME = "Firmware_Upgrade.txt";

Release parse_release(std::string_view text);

// Reads the release file of `directory` (which ends in "/"); nullopt when it
// cannot be read.
std::optional<Release> read_release_file(const std::string& directory);
