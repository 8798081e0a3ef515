/*
 * Decides whether an image may go to the meter and loads image files into a buffer. image_fault
 * checks the size first, then a digest from the release file if there is one, and only without a
 * digest the image's own format. An empty string means that no fault was found.
 */
#include "upgrader/image_check.h"

#include <fstream>

#include "src/utils/sha256.h"

namespace {

// The meter's rooms: its boot flash's image places, the front-panel loader's
// text (a 64 KiB program is some 180 KiB of records; chosen), the
// configuration flash.
constexpr std::size_t ROOMS[IMAGE_CODE_COUNT] = {
    0x3E0000, 0x3D0000, 0x40000, 0, 0, 0, 0, 0x40000, 0x100000,
};
constexpr std::size_t BOOT_IMAGE_SIZE = 0x40000;

constexpr uint32_t HOST_MAGIC = 0x424F4F54;      // "BOOT"
constexpr uint32_t HOST_VERSIONED = 0x04C795BA;  // the versioned header's marker
constexpr uint32_t HOST_BODY = 0x100;            // the checksummed range's start

// Reads a big-endian word; the caller must make sure that four bytes are there.
uint32_t word_at(std::span<const uint8_t> d, std::size_t at) {
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

std::string host_image_fault(std::span<const uint8_t> d) {
    // Comes first because it keeps the header reads below in bounds, and the multiple of four
    // keeps the last word of the sum whole.
    if (d.size() < HOST_BODY + 4 || d.size() % 4 != 0) return "not a host image (size)";
    if (word_at(d, 0) != HOST_MAGIC || word_at(d, 4) != HOST_VERSIONED) return "not a host image (header)";
    // Offset 20 holds the last byte's offset, not the size: a file of 0x200 bytes must say 0x1FF.
    if (word_at(d, 16) != HOST_BODY || word_at(d, 20) != d.size() - 1 || word_at(d, 24) != 1)
        return "host image header does not describe the file";
    // The stored word makes the sum over the body come to all ones, modulo 2^32: a body adding up
    // to 0x10 needs 0xFFFFFFEF.
    uint32_t sum = word_at(d, 12);
    for (std::size_t at = HOST_BODY; at < d.size(); at += 4) sum += word_at(d, at);
    return sum == 0xFFFFFFFFu ? "" : "host image checksum wrong";
}

int hex_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One record's bytes; false when it is no record.
bool record_bytes(const uint8_t* p, std::size_t n, std::vector<uint8_t>* out) {
    // The shortest record is a colon and five bytes in hex, 11 characters: length, two address
    // bytes, type and checksum.
    if (n < 11 || p[0] != ':' || (n - 1) % 2 != 0) return false;
    out->clear();
    for (std::size_t i = 1; i < n; i += 2) {
        int hi = hex_value(p[i]), lo = hex_value(p[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    // The first byte counts the data bytes only. ":00000001FF" has 0 of them and five bytes in
    // all, so it passes.
    return (*out)[0] + 5u == out->size();
}

std::string panel_image_fault(std::span<const uint8_t> d) {
    bool ended = false;
    std::vector<uint8_t> bytes;
    std::size_t line = 0;
    for (std::size_t at = 0; at < d.size();) {
        std::size_t end = at;
        while (end < d.size() && d[end] != '\n') ++end;
        std::size_t n = end - at;
        // Allows CR LF line ends. Blank lines are counted but otherwise skipped, even after the
        // end record.
        if (n > 0 && d[at + n - 1] == '\r') --n;
        ++line;
        if (n > 0) {
            if (ended) return "data after the end record";
            if (!record_bytes(&d[at], n, &bytes)) return "line " + std::to_string(line) + " is no HEX record";
            uint8_t sum = 0;
            // The checksum byte brings the sum to 0 modulo 256: in the end record above, 01 + FF
            // is 0x100.
            for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
            if (sum != 0) return "record " + std::to_string(line) + " checksum wrong";
            if (bytes[3] == 1) ended = true;
            else if (bytes[3] != 0) return "record " + std::to_string(line) + " of an unknown type";
        }
        at = end + 1;
    }
    return ended ? "" : "no end record";
}

std::string format_fault(ImageCode code, std::span<const uint8_t> d) {
    switch (code) {
        case QVAP:
        case HREC: return host_image_fault(d);
        case HBRM: return d.size() == BOOT_IMAGE_SIZE ? "" : "boot image not 262144 bytes";
        case FPAP: return panel_image_fault(d);
        default: return "";
    }
}

}  // namespace

std::size_t image_room(ImageCode code) { return ROOMS[code]; }

std::string image_fault(ImageCode code, std::span<const uint8_t> data, const ImageEntry& entry) {
    if (data.size() > image_room(code)) return "larger than the image's room";
    if (entry.bad_digest) return "the release file's digest is malformed";
    // A matching digest settles the matter; the format is then not looked at.
    if (entry.digest) return sha256(data.data(), data.size()) == *entry.digest ? "" : "digest does not match";
    return format_fault(code, data);
}

// Appends to what the buffer already holds. A short file gives false, but the buffer has still
// grown by length, with zeros where bytes are missing.
bool read_image_file(const std::string& path, std::size_t length, std::vector<uint8_t>* buffer) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::size_t start = buffer->size();
    buffer->resize(start + length + 1);
    // Asking for one byte too many makes the stream fail on a file of the right size, so the
    // result rests on gcount and not on the stream's state.
    file.read(reinterpret_cast<char*>(buffer->data() + start), static_cast<std::streamsize>(length + 1));
    // One byte more than the length tells a file that grew since.
    bool whole = static_cast<std::size_t>(file.gcount()) == length;
    buffer->resize(start + length);
    return whole;
}
