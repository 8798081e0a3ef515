// The upgrade run: read and check every image file of the release before
// the meter is sent anything, identify the meter, ask before saved states
// go, skip a motherboard image already installed, put the meter into update
// mode, send each selected image as one definite-length block, wait for the
// meter after its host application, end the update mode and, when all went
// well, restart the meter.
#pragma once

#include <optional>
#include <string>

#include "upgrader/identity.h"
#include "upgrader/release_file.h"
#include "upgrader/upgrade_ui.h"

enum class RunResult {
    not_started,  // no instrument, or none found
    refused,      // an image file may not be sent: no update begun
    stopped,      // a question answered no
    nothing,      // no image selected
    failed,       // an image failed
    lost,         // the meter did not come back after its host application
    complete,     // all sent and the meter restarted
};

struct RunInput {
    std::string release_dir;  // ends in "/"
    std::string instrument;   // as typed
    Release release;
};

RunResult run_upgrade(const RunInput& input, UpgradeUi& ui);

// The meter's identity, asked with *IDN?; nullopt when it is none of ours
// or does not answer.
std::optional<MeterIdentity> identify_instrument(const std::string& resource, UpgradeUi& ui);
