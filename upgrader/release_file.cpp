/*
 * Turns the text of a release file into a Release and collects what is wrong as texts instead of
 * stopping at the first fault. Control runs from read_release_file through parse_release, which
 * cuts the lines, to read_line, which finds the image code and marks its entry selected, and then
 * to a LineReader for the words after the code. They all write into the one Release that
 * parse_release owns. No value means the file could not be read; a Release that is returned may
 * still carry faults, so callers must look at them.
 */
#include "upgrader/release_file.h"

#include <fstream>
#include <sstream>

namespace {

constexpr std::string_view DIGEST_TAG = "sha256=";
constexpr std::string_view NO_VERSION = "the MBAP line has no version (MBAP V<version>)";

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
    // Two hex characters make one byte, so a 32-byte digest needs exactly 64 characters; this also
    // keeps the indexing below in range.
    if (hex.size() != 2 * Digest().size()) return std::nullopt;
    Digest d{};
    for (std::size_t i = 0; i < d.size(); ++i) {
        int hi = hex_value(hex[2 * i]), lo = hex_value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "a7" gives hi 10 and lo 7, so 10 * 16 + 7 = 167.
        d[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return d;
}

std::string line_fault(std::size_t number, std::string_view what) {
    return "line " + std::to_string(number) + ": " + std::string(what);
}

// "0106", "1.05": digits, a dot between two of them.
bool is_version_number(std::string_view v) {
    if (v.empty() || v.front() == '.' || v.back() == '.' || v.find("..") != std::string_view::npos) return false;
    return v.find_first_not_of("0123456789.") == std::string_view::npos;
}

std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < text.size();) {
        at = text.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) break;
        // The last word has no blank after it: find_first_of then gives npos, and min turns that
        // into the end of the text.
        std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// One line's reading: what follows its image code, word by word.
struct LineReader {
    std::size_t number;
    ImageCode code;
    Release* release;
    bool versioned = false;   // the MBAP line gave its version

    void fault(std::string_view what) const { release->faults.push_back(line_fault(number, what)); }
    void version_fault(std::string_view what) const {
        release->version_fault = true;
        fault(what);
    }

    void digest(std::string_view hex) const {
        ImageEntry& entry = release->images[code];
        // bad_digest counts as given too, so a good digest after a malformed one is still a fault
        // and does not replace it.
        if (entry.digest || entry.bad_digest) return fault("a second sha256=");
        entry.digest = parse_digest(hex);
        entry.bad_digest = !entry.digest;
        if (entry.bad_digest) fault("sha256= takes 64 hex digits");
    }

    void version(std::string_view word) {
        if (versioned) return version_fault("a second version (" + std::string(word) + ")");
        // Set before the word is checked, so that read() does not also report a malformed version
        // as a missing one.
        versioned = true;
        // word() has seen the leading 'V', so there is a first character to drop: "V0106" leaves
        // "0106".
        std::string_view v = word.substr(1);
        if (v.empty()) return version_fault(NO_VERSION);
        if (!is_version_number(v)) return version_fault("the version " + std::string(word) + " is no number");
        release->mb_version = std::string(v);
    }

    void word(std::string_view w) {
        if (w.starts_with(DIGEST_TAG)) return digest(w.substr(DIGEST_TAG.size()));
        // words_of yields no empty word, so front() is defined here.
        if (code == MBAP && w.front() == 'V') return version(w);
        fault("'" + std::string(w) + "' after " + std::string(IMAGE_CODE_NAMES[code]) + ": only " +
              (code == MBAP ? "V<version> and " : "") + "sha256=<digest> may follow");
    }

    void read(std::string_view rest) {
        for (std::string_view w : words_of(rest)) word(w);
        if (code == MBAP && !versioned) version_fault(NO_VERSION);
    }
};

// The image code at the start of `line`, or nullopt.
std::optional<ImageCode> code_of(std::string_view line) {
    // Every code has four characters, so a fifth must be a blank: "QVAP sha256=..." passes and
    // "QVAPX" does not. A shorter line fails the comparison below.
    if (line.size() > 4 && line[4] != ' ' && line[4] != '\t') return std::nullopt;
    for (std::size_t i = 0; i < IMAGE_CODE_COUNT; ++i)
        if (line.substr(0, 4) == IMAGE_CODE_NAMES[i]) return static_cast<ImageCode>(i);
    return std::nullopt;
}

void read_line(std::string_view line, std::size_t number, Release* release) {
    // The blank test comes first because line[0] needs a line that is not empty.
    if (trim_right(line).empty() || line[0] == '#' || line[0] == ';') return;
    auto code = code_of(line);
    if (!code) return release->faults.push_back(line_fault(number, "no image code"));
    ImageEntry& entry = release->images[*code];
    // A repeated code leaves the first entry as it was, and the rest of the repeated line is not
    // read.
    if (entry.selected)
        return release->faults.push_back(line_fault(number, std::string(IMAGE_CODE_NAMES[*code]) + " named a second time"));
    entry.selected = true;
    // code_of matched four characters, so substr(4) is valid and may be empty.
    LineReader{number, *code, release}.read(line.substr(4));
}

}  // namespace

Release parse_release(std::string_view text) {
    Release release;
    // Blank and comment lines count as well, so the number in a fault is the line an editor shows.
    // A final newline leaves the text empty and adds no further line.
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
