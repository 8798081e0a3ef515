// The secure blank (screen lock): the password's two entries, the unlock
// attempt, the lock-out after the third wrong attempt and the lock restored
// at start-up.  The password is kept only as the salted digest of
// secure_blank_password.h; an entry is emptied from its state variable the
// moment a handler reads it, and the first entry of a new password waits in
// this module's memory alone until its confirmation.
#pragma once

#include "qzl/core/istate.h"
#include "qzl/core/qzl_types.h"

// Run by the active-function engine after it stored an entry (task FPAN);
// the arguments are not used.
void display_secureBlankPasswordHandler(Is_Index istIndex, Is_Handle istate);
void display_secureBlankConfirmPasswordHandler(Is_Index istIndex, Is_Handle istate);
void display_secureBlankDeactPasswordAttemptHandler(Is_Index istIndex, Is_Handle istate);

// The lock-out: started (from now, the NV item set) unless it runs.
void display_secBlankStartLockout();
