// The boot code that runs before the firmware at each start of the program,
// as the board's boot ROM would: it takes the boot table from the NV store
// and starts the highest-priority image of the boot flash whose header and
// checksum are sound.  The header test is written here from the image
// format, apart from the firmware's own, so that each checks the other.
//
// A boot flash that is wholly erased (a new state directory) first gets the
// factory set: a main and a recovery application of the build's version, a
// boot-ROM image, the boot table, the boot-valid word and the meter's
// identity (factory_identity.h).
#pragma once

#include <cstdint>
#include <string>

struct BootChoice {
    bool started = false;
    uint32_t address = 0;   // bus address of the image started
    std::string version;    // its version text ("" when its header has none)
    std::string why;        // when nothing started: the reason
};

// Runs the boot code on the boot flash of the current state directory.
BootChoice bootCodeRun(const std::string& buildVersion);

// Writes one host application image: a versioned header (entry at 0x100, a
// word sum from 0x100 to the end) with the version text, then `size` bytes in
// all (at least 0x100, a multiple of 4).  The image tool writes the same.
std::string bootMakeAppImage(const std::string& version, uint32_t size, uint32_t seed);
// The image's size when its header and checksum are sound, else 0.
uint32_t bootImageSize(const uint8_t* image, uint32_t room);
