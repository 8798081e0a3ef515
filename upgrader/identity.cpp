/*
 * Tells a meter by the start of its identity reply and derives its image file names from the table
 * row found. image_files asks image_file for each row, so a new meter needs only a new row.
 */
#include "upgrader/identity.h"

#include <algorithm>
#include <array>

namespace {

// The prefixes in METERS must have exactly this length, or their row can never match.
constexpr std::size_t PREFIX_LENGTH = 26;

constexpr std::array<MeterIdentity, 5> METERS = {{
    {"Corvane Technologies,K2202", "K2202", "K220x", "K2204", true},
    {"Corvane Technologies,K2201", "K2201", "K220x", "K2204", false},
    {"Corvane Technologies,K3302", "K3302", "K330x", "K3302", true},
    {"Corvane Technologies,K2204", "K2204", "K220x", "K2204", true},
    {"Corvane Technologies,K2203", "K2203", "K220x", "K2204", false},
}};

constexpr std::string_view REVISION_MARKER = "Firmware Revision";
// The marker's 17 characters and the separator after it.
constexpr std::size_t REVISION_OFFSET = 18;
constexpr std::size_t REVISION_LENGTH = 4;

}  // namespace

std::optional<MeterIdentity> identify(std::string_view reply) {
    if (reply.size() < PREFIX_LENGTH) return std::nullopt;
    for (const auto& m : METERS)
        if (reply.substr(0, PREFIX_LENGTH) == m.prefix) return m;
    return std::nullopt;
}

std::string image_file(ImageCode code, const MeterIdentity& meter) {
    switch (code) {
        case QVAP: return "host/" + std::string(meter.image_prefix) + (meter.two_channels ? "duofw.bin" : "solofw.bin");
        case HREC: return "host/" + std::string(meter.image_prefix) + "RecoveryApp.bin";
        case HBRM: return "host/vxWorksBootROM.bin";
        case FPAP: return "fpanel/FPanel.hex";
        case MBAP: return "mb/MB.img";
        // An empty name means that the code has no file; image_files leaves it out.
        default: return {};
    }
}

std::vector<std::string> image_files(ImageCode code) {
    std::vector<std::string> files;
    for (const auto& m : METERS) {
        std::string file = image_file(code, m);
        // Meters share files: the five rows give three files for QVAP and one for FPAP.
        if (!file.empty() && std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
    }
    return files;
}

std::string motherboard_revision(std::string_view reply) {
    auto at = reply.find(REVISION_MARKER);
    // Also keeps substr from throwing when the reply ends right after the marker.
    if (at == std::string_view::npos || at + REVISION_OFFSET >= reply.size()) return {};
    return std::string(reply.substr(at + REVISION_OFFSET, REVISION_LENGTH));
}
