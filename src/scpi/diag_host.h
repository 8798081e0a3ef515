// Host-board service commands: DIAGnostic:HW:HOSTproc (image files loaded
// into the boot flash, boot vectors and mode, restart), DIAGnostic:DBUG (the
// log threshold and internal happenings) and DIAGnostic:BOOT:PARams (the
// boot line's remote host, user, password, file and flags).  The FTP
// password is written only: no answer, log line or record shows it.
#pragma once

#include "qzl/core/qzl_types.h"

class HardwareManager;

// An image file is taken only from the flash file system: its name starts
// with the volume's name and a separator (the volume keeps every name inside
// itself).  Any other name would reach the host's files.  False as well
// without the host board or its file system.
bool diag_onFlashVolume(HardwareManager* manager, const char* name);

// The answer of DIAGnostic:BOOT:PARams:PASSword? for a stored password: the
// same mask whatever its length.
inline constexpr const char* DIAG_PASSWORD_MASK = "********";
// The saved states a new main application makes unusable.
inline constexpr const char* DIAG_SAVED_STATE_DIR = "/save/state";
