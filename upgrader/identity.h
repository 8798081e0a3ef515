// The meters pmupgrade supports, told by their identity reply, and what
// their images are called.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "upgrader/image_codes.h"

struct MeterIdentity {
    std::string_view prefix;        // the reply's first 26 characters
    std::string_view model;         // "K2204"
    std::string_view family;        // "K220x"
    std::string_view image_prefix;  // the host images' file-name prefix
    bool two_channels;
};

// The first identity whose prefix the reply starts with, in the table's
// order; nullopt for any other reply.
std::optional<MeterIdentity> identify(std::string_view idn_reply);

// The file of `code` below the release directory ("host/K2204duofw.bin").
std::string image_file(ImageCode code, const MeterIdentity& meter);
// Every file `code` names on one of the supported meters, each once, in the
// table's order (none for the acquisition-board codes).
std::vector<std::string> image_files(ImageCode code);

// The motherboard revision in the reply to DIAG:HW:INFO? MBOARD: the four
// characters after "Firmware Revision" and its comma; empty without one.
std::string motherboard_revision(std::string_view info_reply);
