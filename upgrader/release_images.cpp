/*
 * Reads the candidate files of the selected images and builds for each the complete message that
 * will carry it, so the file bytes need no second copy later. read_release_images walks the codes,
 * read_code finds the files of one code, and block_of builds and checks one message. Faults are
 * gathered across all codes, so blocks and faults may both be filled and a caller has to look at
 * the faults before using the blocks.
 */
#include "upgrader/release_images.h"

#include <sys/stat.h>

#include <cerrno>
#include <span>
#include <variant>

#include "upgrader/identity.h"
#include "upgrader/image_check.h"
#include "upgrader/upgrade_ui.h"

namespace {

constexpr std::string_view BLOCK_COMMAND = "DIAG:UPD:BLOC? ";
constexpr std::size_t BLOCK_SLACK = 64;

// The block message of the file at `path`, or why it may not be sent.
std::variant<BlockMessage, std::string> block_of(const std::string& path, ImageCode code, const ImageEntry& entry,
                                                 std::size_t length) {
    if (length == 0) return std::string("its length is 0");
    // Larger than its room: refused unread.
    if (length > image_room(code)) return std::string("larger than the image's room");
    std::string head = std::string(BLOCK_COMMAND) + block_header(length);
    BlockMessage m{std::vector<uint8_t>(head.begin(), head.end()), length};
    // Room for the header, the file and 64 spare bytes is taken at once, so appending within it
    // does not move the buffer.
    m.bytes.reserve(head.size() + length + BLOCK_SLACK);
    if (!read_image_file(path, length, &m.bytes)) return std::string("it could not be read whole");
    // The check must see the file's bytes alone. For 65536 bytes the command has 15 characters and
    // "#565536" has 7, so the image starts at byte 22.
    std::string fault = image_fault(code, std::span<const uint8_t>(m.bytes).subspan(head.size()), entry);
    if (!fault.empty()) return fault;
    return m;
}

void read_code(const std::string& directory, ImageCode code, const ImageEntry& entry, ReleaseImages* out) {
    std::vector<std::string> files = image_files(code);
    if (files.empty()) return;   // counted, never sent
    bool found = false;
    for (const std::string& file : files) {
        std::string path = directory + file;
        struct stat st{};
        // Only a file that does not exist is passed over. Any other stat failure leaves st zeroed,
        // so the test for a regular file below reports it.
        if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) continue;
        found = true;
        auto shown = [&](std::string_view what) { return escaped(path) + ", " + escaped(what); };
        if (!S_ISREG(st.st_mode)) {
            out->faults.push_back(shown("not a file that can be read"));
            continue;
        }
        auto block = block_of(path, code, entry, static_cast<std::size_t>(st.st_size));
        if (auto* why = std::get_if<std::string>(&block)) out->faults.push_back(shown(*why));
        else out->blocks.emplace(file, std::move(std::get<BlockMessage>(block)));
    }
    // A file that was there but refused has its own fault already, so it is not called missing
    // too.
    if (found) return;
    std::string names;
    for (const std::string& file : files) names += (names.empty() ? "" : " or ") + escaped(directory + file);
    out->faults.push_back(names + ", missing: the release names " + std::string(IMAGE_CODE_NAMES[code]));
}

}  // namespace

ReleaseImages read_release_images(const std::string& directory, const Release& release) {
    ReleaseImages images;
    for (std::size_t i = 0; i < IMAGE_CODE_COUNT; ++i)
        if (release.images[i].selected) read_code(directory, static_cast<ImageCode>(i), release.images[i], &images);
    return images;
}

std::string block_header(std::size_t length) {
    // The digit count comes before the digits: 1200 has four, which gives "#41200".
    std::string digits = std::to_string(length);
    return "#" + std::to_string(digits.size()) + digits;
}
