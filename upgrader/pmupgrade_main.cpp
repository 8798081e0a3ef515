// pmupgrade: uploads a release's firmware images to a meter.
//
//   pmupgrade --release DIR --instrument RESOURCE [--yes]   upgrade
//   pmupgrade --list                                         instrument search
//   pmupgrade --version
//
// --release reads DIR's release file and stores DIR as the release
// directory (without it the stored one, or the working directory, is
// taken); --instrument without "::" is a host, TCPIP0::<host>::INSTR;
// --yes answers the questions (without it they are asked on the terminal);
// --settings FILE replaces the settings file; --gpib0 PATH (--gpibN) names
// board N's controller endpoint for this run, --usb0 PATH (--usbN) board N's
// USB port (the meter's cable socket).
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "upgrader/instrument_search.h"
#include "upgrader/release_file.h"
#include "upgrader/settings.h"
#include "upgrader/terminal_ui.h"
#include "upgrader/upgrade_run.h"
#include "upgrader/visa.h"

namespace {

constexpr int EXIT_USAGE = 2;

struct Options {
    std::string release, instrument, settings;
    std::vector<visa::GpibBoard> gpib_boards;
    std::vector<visa::UsbPort> usb_ports;
    bool yes = false, list = false, version = false;
};

int usage(const char* why) {
    std::fprintf(stderr, "pmupgrade: %s\nusage: pmupgrade [--release DIR] [--instrument RESOURCE] [--yes] "
                         "[--settings FILE] [--gpibN PATH] [--usbN PATH] | --list | --version\n", why);
    return EXIT_USAGE;
}

// "--gpibN" or "--usbN" (`name`), N of one to three digits.
bool board_option(const std::string& word, const std::string& name, int* board) {
    if (word.rfind(name, 0) != 0 || word.size() == name.size() || word.size() > name.size() + 3) return false;
    if (word.find_first_not_of("0123456789", name.size()) != std::string::npos) return false;
    *board = std::stoi(word.substr(name.size()));
    return true;
}

// nullopt: a usage error, reported.
std::optional<Options> parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        bool has_value = i + 1 < argc;
        int board = 0;
        if (word == "--yes") o.yes = true;
        else if (word == "--list") o.list = true;
        else if (word == "--version") o.version = true;
        else if (!has_value) return usage(("unknown option or missing value: " + word).c_str()), std::nullopt;
        else if (word == "--release") o.release = argv[++i];
        else if (word == "--instrument") o.instrument = argv[++i];
        else if (word == "--settings") o.settings = argv[++i];
        else if (board_option(word, "--gpib", &board)) o.gpib_boards.push_back({board, argv[++i]});
        else if (board_option(word, "--usb", &board)) o.usb_ports.push_back({board, argv[++i]});
        else return usage(("unknown option: " + word).c_str()), std::nullopt;
    }
    return o;
}

bool printable(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// The release directory as the chooser hands it over: absolute, ending in
// "/"; empty when it is no directory.
std::string chosen_directory(const std::string& given) {
    char resolved[PATH_MAX];
    if (::realpath(given.c_str(), resolved) == nullptr) return {};
    std::string dir = resolved;
    return dir.back() == '/' ? dir : dir + "/";
}

std::string working_directory() {
    char here[PATH_MAX];
    return ::getcwd(here, sizeof here) ? std::string(here) + (here[1] ? "/" : "") : "./";
}

void configure_library(const Settings& settings, const Options& o) {
    visa::Configuration c{settings.instruments, settings.gpib_boards, {}, settings.usb_ports};
    for (const auto& b : o.gpib_boards) {
        std::erase_if(c.gpib_boards, [&b](const visa::GpibBoard& old) { return old.board == b.board; });
        c.gpib_boards.push_back(b);
    }
    for (const auto& u : o.usb_ports) {
        std::erase_if(c.usb_ports, [&u](const visa::UsbPort& old) { return old.board == u.board; });
        c.usb_ports.push_back(u);
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    c.lock_folder = runtime && *runtime ? runtime : "/tmp";
    visa::configure(std::move(c));
}

int list_instruments(TerminalUi& ui) {
    ui.set_log("Finding VISA instruments...");
    auto found = find_instruments();
    ui.append_log("done\r\n");
    for (const auto& name : found) std::printf("%s\n", escaped(name).c_str());
    return 0;
}

// The release directory and its release file, as Browse leaves them.
std::optional<RunInput> browse(const Options& o, Settings* settings, const std::string& settings_file, TerminalUi& ui) {
    RunInput in{settings->release_directory.empty() ? working_directory() : settings->release_directory, o.instrument, {}};
    if (!o.release.empty()) {
        in.release_dir = chosen_directory(o.release);
        if (in.release_dir.empty() || !printable(in.release_dir)) {
            ui.message("Error", "Invalid directory");
            return std::nullopt;
        }
        settings->release_directory = in.release_dir;
        if (!write_settings(settings_file, *settings))
            ui.diagnostic("pmupgrade: cannot write the settings file " + escaped(settings_file) + "\n");
    }
    auto release = read_release_file(in.release_dir);
    if (!release) {
        ui.message("Error", std::string("Config File missing or corrupt") + REPORT_SUFFIX);
        return std::nullopt;
    }
    // Nothing is sent under a release file with a fault: it would be an
    // image whose release the program itself calls wrong.
    if (!release->faults.empty()) {
        std::string what = release->version_fault ? "Version String File Error." : "Config File corrupt.";
        for (const std::string& fault : release->faults)
            what += "\n" + escaped(in.release_dir + std::string(RELEASE_FILE_NAME)) + ", " + escaped(fault);
        ui.message("Error", what + REPORT_SUFFIX);
        return std::nullopt;
    }
    in.release = *release;
    return in;
}

}  // namespace

int main(int argc, char** argv) {
    // A meter that restarts closes its connections: a write then fails
    // with EPIPE (the RPC library's too) instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    auto o = parse_options(argc, argv);
    if (!o) return EXIT_USAGE;
    if (o->version) {
        std::printf("Version 2.0\n");
        return 0;
    }
    std::string settings_file = settings_path(o->settings);
    Settings settings = read_settings(settings_file);
    configure_library(settings, *o);
    TerminalUi ui(o->yes, ::isatty(STDIN_FILENO) ? stdin : nullptr);
    if (o->list) return list_instruments(ui);
    auto in = browse(*o, &settings, settings_file, ui);
    if (!in) return 1;
    RunResult r = run_upgrade(*in, ui);
    return r == RunResult::complete || r == RunResult::nothing ? 0 : 1;
}
