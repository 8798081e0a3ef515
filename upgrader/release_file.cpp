#include "upgrader/release_file.h"

#include <fstream>
#include <sstream>

namespace {

constexpr std::string_view DIGEST_TAG = "sha256=";
// How much of the MBAP line holds its version.
constexpr std::size_t VERSION_FIELD = 10;

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<Digest> parse_digest(std::string_view hex) {
    if (hex.size() != 2 * Digest().size()) return std::nullopt;
    Digest d{};
    for (std::size_t i = 0; i < d.size(); ++i) {
        int hi = hex_value(hex[2 * i]), lo = hex_value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        d[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return d;
}

// The digest word of what follows the code (and the version).
void read_digest(std::string_view rest, ImageEntry* entry) {
    std::istringstream words{std::string(rest)};
    for (std::string word; words >> word;) {
        if (word.rfind(DIGEST_TAG, 0) != 0) continue;
        entry->digest = parse_digest(std::string_view(word).substr(DIGEST_TAG.size()));
        entry->bad_digest = !entry->digest;
        return;
    }
}

std::string line_fault(std::size_t number, std::string_view what) {
    return "line " + std::to_string(number) + ": " + std::string(what);
}

void read_mb_version(std::string_view line, std::size_t number, Release* release) {
    auto field = line.substr(0, VERSION_FIELD);
    auto v = field.find('V');
    if (v != std::string_view::npos) release->mb_version = std::string(trim_right(field.substr(v + 1)));
    if (v == std::string_view::npos || release->mb_version.empty()) {
        release->version_missing = true;
        release->faults.push_back(line_fault(number, "the MBAP line has no version (MBAP V<version>)"));
    }
}

void read_line(std::string_view line, std::size_t number, Release* release) {
    if (trim_right(line).empty() || line[0] == '#' || line[0] == ';') return;
    auto code = line.substr(0, 4);
    for (std::size_t i = 0; i < IMAGE_CODE_COUNT; ++i) {
        if (code != IMAGE_CODE_NAMES[i] || (line.size() > 4 && line[4] != ' ' && line[4] != '\t')) continue;
        ImageEntry& entry = release->images[i];
        entry.selected = true;
        if (i == MBAP) read_mb_version(line, number, release);
        std::size_t after = i == MBAP ? std::min(line.size(), VERSION_FIELD) : 4;
        entry.digest.reset();
        entry.bad_digest = false;
        read_digest(line.substr(std::min(after, line.size())), &entry);
        if (entry.bad_digest) release->faults.push_back(line_fault(number, "sha256= takes 64 hex digits"));
        return;
    }
    release->faults.push_back(line_fault(number, "no image code"));
}

}  // namespace

Release parse_release(std::string_view text) {
    Release release;
    for (std::size_t number = 1; !text.empty(); ++number) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        read_line(line, number, &release);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    bool any = false;
    for (const ImageEntry& e : release.images) any = any || e.selected;
    if (!any) release.faults.push_back("no image is named (one image code a line: QVAP, HBRM, ...)");
    return release;
}

std::optional<Release> read_release_file(const std::string& directory) {
    std::ifstream file(directory + std::string(RELEASE_FILE_NAME), std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return parse_release(text.str());
}
