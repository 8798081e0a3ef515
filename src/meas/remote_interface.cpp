#include "src/meas/remote_interface.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/istate.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/scum.h"
#include "src/common/process_signals.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/common/language_state.h"

namespace {
constexpr uint8_t LEGACY_REQUEST_GPIB_ONLY = 5;
constexpr const char* GPIB_ONLY_TEXT = "Use GPIB connectivity to access this language!";

// Guards the look at the error queue and the notice's error queued after it,
// and the tasks whose message has read the queue: two connections ending
// messages at once queue one error.
std::mutex noticeLock;
std::vector<TASK_ID> queueReaders;
// A task ended before its message did leaves its mark: the oldest marks go
// beyond this many, more than the connections that parse at once.
constexpr std::size_t MAX_QUEUE_READERS = 16;

// Whether the calling task's message read the error queue (and forgets it).
bool messageReadQueue() {
    auto it = std::find(queueReaders.begin(), queueReaders.end(), taskIdSelf());
    if (it == queueReaders.end()) return false;
    queueReaders.erase(it);
    return true;
}

// The notice's error is queued once and stays the only one until it is read
// (or cleared): a program that empties the queue from the LAN ends. The
// message that read it queues none, or each read would queue the next.
void queueNoticeError() {
    HrScpiHandle* shr = hrScpiHandle;
    std::lock_guard<std::mutex> guard(noticeLock);
    if (messageReadQueue() || shr == nullptr || shr->holdsError(shr, hap_systemError, GPIB_ONLY_TEXT)) return;
    shr->writeString(shr, hap_systemError, "%s", GPIB_ONLY_TEXT);
}
}  // namespace

void set_interface(Qzl_Int32 ist_remote_interface) {
    if (languageState().stat_scpi_init) return;
    Is_Handle is = istateHandle;
    if (is == nullptr) return;
    Qzl_GenericEnum value = ist_remote_interface;
    is->safeWrite(is, IST_remote_interface, &value, 0, QZL_TYPE_ENUM);
    Qzl_GenericEnum lang = 0;
    if (ist_remote_interface != GPIB) is->safeRead(is, IST_lang_mode, &lang, 0, QZL_TYPE_ENUM);
    if (lang == 0) {
        std::lock_guard<std::mutex> guard(noticeLock);
        messageReadQueue();
        return;
    }
    // The message's error is queued with it; the notice on screen follows.
    queueNoticeError();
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

void note_error_queue_read() {
    std::lock_guard<std::mutex> guard(noticeLock);
    const TASK_ID self = taskIdSelf();
    if (std::find(queueReaders.begin(), queueReaders.end(), self) != queueReaders.end()) return;
    if (queueReaders.size() == MAX_QUEUE_READERS) queueReaders.erase(queueReaders.begin());
    queueReaders.push_back(self);
}

Qzl_Int32 selected_qvib_interface() {
    Is_Handle is = istateHandle;
    Qzl_GenericEnum value = -1;
    if (is != nullptr) is->safeRead(is, IST_remote_interface, &value, 0, QZL_TYPE_ENUM);
    return value == GPIB ? 1 : 0;
}
