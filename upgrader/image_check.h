// What pmupgrade checks of an image file before it sends anything for it:
// the digest the release file gives, or else what the image's format allows
// (a host image's header and word checksum, every INHX8M record's checksum
// and the end record, the boot image's exact size), and always the room
// the meter has for it.
#pragma once

#include <cstdint>
#include <string>
#include <span>
#include <vector>

#include "upgrader/image_codes.h"
#include "upgrader/release_file.h"

// The largest image file of `code`, bytes.
std::size_t image_room(ImageCode code);

// Why `data` may not be sent as `code` (empty when it may).
std::string image_fault(ImageCode code, std::span<const uint8_t> data, const ImageEntry& entry);

// Appends an image file of `length` bytes (checked against its room) to
// `buffer`; false when it could not be read whole or changed its length.
bool read_image_file(const std::string& path, std::size_t length, std::vector<uint8_t>* buffer);
