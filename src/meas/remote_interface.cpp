#include "src/meas/remote_interface.h"

#include "qzl/core/istate.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/scum.h"
#include "src/common/process_signals.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/common/language_state.h"

namespace {
constexpr uint8_t LEGACY_REQUEST_GPIB_ONLY = 5;
}  // namespace

void set_interface(Qzl_Int32 ist_remote_interface) {
    if (languageState().stat_scpi_init) return;
    Is_Handle is = istateHandle;
    if (is == nullptr) return;
    Qzl_GenericEnum value = ist_remote_interface;
    is->safeWrite(is, IST_remote_interface, &value, 0, QZL_TYPE_ENUM);
    if (ist_remote_interface == GPIB) return;
    Qzl_GenericEnum lang = 0;
    is->safeRead(is, IST_lang_mode, &lang, 0, QZL_TYPE_ENUM);
    if (lang == 0) return;
    // The message's error is queued with it; the notice on screen follows.
    if (HrScpiHandle* shr = hrScpiHandle)
        shr->writeString(shr, hap_systemError, "%s", "Use GPIB connectivity to access this language!");
    // One notice at a time: while one waits or is shown, this message is
    // told by it too.
    if (legacy_mess_avail == nullptr || legacy_notice_pending.exchange(true)) return;
    // Built in a buffer of its own: the GPIB interrupt service may be filling
    // the request buffer with a message this very moment, which must arrive
    // whole.  A full queue drops the notice, as it drops any request.
    char request[LEGACY_MESS_LEN] = {};
    request[0] = char(LEGACY_REQUEST_GPIB_ONLY);
    if (msgQSend(legacy_mess_avail, request, sizeof request, NO_WAIT, MSG_PRI_NORMAL) != OK)
        legacy_notice_pending = false;
}

Qzl_Int32 selected_qvib_interface() {
    Is_Handle is = istateHandle;
    Qzl_GenericEnum value = -1;
    if (is != nullptr) is->safeRead(is, IST_remote_interface, &value, 0, QZL_TYPE_ENUM);
    return value == GPIB ? 1 : 0;
}
