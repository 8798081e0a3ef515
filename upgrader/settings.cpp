/*
 * Keeps the settings as lines of "key=value". read_settings loads the file and parse_settings
 * hands each pair to read_pair, while write_settings saves what settings_text builds. Reader and
 * writer must agree on the keys, and since the file is rewritten whole, only what Settings holds
 * survives a save; comments and unknown keys do not.
 */
#include "upgrader/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* GPIB_KEY = "Gpib";
constexpr const char* USB_KEY = "Usb";

// The board number of a key `word` followed by one to three digits.
std::optional<int> board_key(const std::string& key, const std::string& word) {
    // At most three digits are let through, so stoi cannot overflow: "Gpib12" gives 12, while
    // "Gpib" and "Gpib1234" are no board keys.
    if (key.rfind(word, 0) != 0 || key.size() == word.size() || key.size() > word.size() + 3) return std::nullopt;
    if (key.find_first_not_of("0123456789", word.size()) != std::string::npos) return std::nullopt;
    return std::stoi(key.substr(word.size()));
}

bool make_folders(const std::string& path) {
    // Starts at 1 to pass over a leading "/". For "/a/b/settings" it makes "/a" and then "/a/b";
    // the last part is the file and is not made.
    for (std::size_t at = 1; (at = path.find('/', at)) != std::string::npos; ++at) {
        std::string folder = path.substr(0, at);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

void read_pair(const std::string& key, const std::string& value, Settings* s) {
    if (key == "ReleaseDirectory") {
        // A later ReleaseDirectory line replaces an earlier one, while instruments and boards add
        // up.
        s->release_directory = value;
    } else if (key == "Instrument") {
        if (!value.empty()) s->instruments.push_back(value);
    } else if (auto gpib = board_key(key, GPIB_KEY); gpib && !value.empty()) {
        s->gpib_boards.push_back({*gpib, value});
    } else if (auto usb = board_key(key, USB_KEY); usb && !value.empty()) {
        s->usb_ports.push_back({*usb, value});
    }
}

}  // namespace

std::string settings_path(const std::string& given) {
    if (!given.empty()) return given;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base = config && *config ? config : std::string(std::getenv("HOME") ? std::getenv("HOME") : ".") + "/.config";
    return base + "/pmupgrade/settings";
}

Settings parse_settings(const std::string& text) {
    Settings s;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // The first "=" splits the line, so a value may contain more of them. Blanks are not
        // trimmed: "Instrument =x" has the key "Instrument " and is ignored.
        auto eq = line.find('=');
        if (eq != std::string::npos) read_pair(line.substr(0, eq), line.substr(eq + 1), &s);
    }
    return s;
}

Settings read_settings(const std::string& path) {
    std::ifstream file(path);
    // A file that cannot be opened, as before the first save, gives the default settings.
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return parse_settings(text.str());
}

std::string settings_text(const Settings& s) {
    std::string text = "# pmupgrade's settings\n";
    if (!s.release_directory.empty()) text += "ReleaseDirectory=" + s.release_directory + "\n";
    for (const auto& i : s.instruments) text += "Instrument=" + i + "\n";
    for (const auto& b : s.gpib_boards) text += GPIB_KEY + std::to_string(b.board) + "=" + b.path + "\n";
    for (const auto& u : s.usb_ports) text += USB_KEY + std::to_string(u.board) + "=" + u.path + "\n";
    return text;
}

bool write_settings(const std::string& path, const Settings& settings) {
    if (!make_folders(path)) return false;
    // The text goes to a second file in the same folder, and the rename then replaces the old file
    // in one step, so a failed write leaves the old settings in place.
    std::string fresh = path + ".new";
    {
        std::ofstream file(fresh, std::ios::trunc);
        file << settings_text(settings);
        // Flushed before the test so that an error in writing the buffered text shows in the
        // stream's state.
        file.flush();
        if (!file) return false;
    }
    return std::rename(fresh.c_str(), path.c_str()) == 0;
}
