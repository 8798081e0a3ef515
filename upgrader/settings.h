// pmupgrade's settings file ($XDG_CONFIG_HOME/pmupgrade/settings): the last
// release directory, the instruments an instrument search lists and the
// GPIB boards' controller endpoints.  One "Key=value" a line, "#" starts a
// comment; the file is replaced whole when written.
//
//     ReleaseDirectory=/srv/releases/A2.01.09/
//     Instrument=TCPIP0::192.168.1.20::INSTR
//     Gpib0=/var/lib/duofw/gpib
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "upgrader/visa.h"

struct Settings {
    std::string release_directory;  // empty: none stored yet
    std::vector<std::string> instruments;
    std::vector<visa::GpibBoard> gpib_boards;
    std::vector<visa::UsbPort> usb_ports;
};

// The settings file's path: `given`, or the one below $XDG_CONFIG_HOME (or
// ~/.config).
std::string settings_path(const std::string& given);

// The settings in `path` (none stored when it does not exist).
Settings read_settings(const std::string& path);
std::string settings_text(const Settings& settings);
Settings parse_settings(const std::string& text);

// Writes the settings whole (a new file renamed over the old); false when
// that fails.
bool write_settings(const std::string& path, const Settings& settings);
