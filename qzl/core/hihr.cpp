// Human-interface happening reporter: message queues for the display and the
// history of the queues marked for it.
#include "qzl/core/hihr.h"

#include <cstdio>
#include <cstring>

#include "qzl/core/mcat.h"
#include "qzl/core/os_wrap.h"

// Stores reported happenings as text messages in fixed-size queues that a display reads back. A
// write finds the action list of the code in the table given to hihr_open and runs it under the
// handle's lock. An add action builds the text, then either raises the count of a matching entry
// or moves an element from the queue's free list into its entry list. A handle opened with
// HIHR_HISTBUFF keeps a single queue and stores only messages whose own queue has historyFlag set.
// Reading copies entries into the caller's buffer and may remove them.
static constexpr Qzl_UInt32 MIN_CONSTR_SIZE = 33;

// The downcast holds only for handles made by hihr_open. A null pointer stays null, so callers
// test the result.
static Hihr_Handle* asHihr(HrHandle* hr) {
    return static_cast<Hihr_Handle*>(hr);
}

static Qzl_Int32 hihr_getRev(HrHandle*) {
    return qzl_revisionFromText(HIHR_REVISION_TEXT);
}

// When this returns false the caller gives up without touching the queues; after true, every way
// out has to pass unlockHihr.
static bool lockHihr(Hihr_Handle* h) {
    return os_lockSemaphore(h->semaphore) == OS_OK;
}

static void unlockHihr(Hihr_Handle* h) {
    os_unlockSemaphore(h->semaphore);
}

// ---- queue mechanics ----------------------------------------------------------------
static Hihr_QueueElement* element(Hihr_QueueData* q, Qzl_Int16 i) {
    return &q->listOfQElements[i];
}

// An element has two stamps side by side, for its first and its last occurrence. With tsSize 8,
// those of element 3 start at byte 48. The result is null until the stamp areas have been
// allocated.
static Qzl_UInt8* timeStampSlot(Hihr_QueueData* q, Qzl_Int16 i) {
    return q->listOfTSElements == nullptr ? nullptr : q->listOfTSElements + i * 2 * q->tsSize;
}

// All elements on the free list in order, no entries.
static void resetQueue(Hihr_QueueData* q) {
    Hihr_QueSize size = q->qSem->size;
    Qzl_UInt32 slot = q->qSem->maxStrLen + 1u;
    std::memset(q->stringBuffer, 0, size * slot);
    if (q->listOfTSElements != nullptr) std::memset(q->listOfTSElements, 0, size * 2 * q->tsSize);
    for (Qzl_Int16 i = 0; i < size; ++i) {
        Hihr_QueueElement* e = element(q, i);
        e->prev = static_cast<Qzl_Int16>(i - 1);
        e->next = i + 1 < size ? static_cast<Qzl_Int16>(i + 1) : HIHR_ENDOFLIST;
        e->data = Hihr_QueueElementData{};
        // Resetting data also wiped the two addresses, so they are set again from the element's
        // index. With maxStrLen 40 a slot is 41 bytes, and the text of element 2 starts at byte
        // 82.
        e->data.hapString = q->stringBuffer + i * slot;
        e->data.timeStamp = timeStampSlot(q, i);
    }
    q->head = q->tail = HIHR_ENDOFLIST;
    q->free = size > 0 ? 0 : HIHR_ENDOFLIST;
}

static Qzl_Int32 entryCount(Hihr_QueueData* q) {
    Qzl_Int32 n = 0;
    for (Qzl_Int16 i = q->head; i != HIHR_ENDOFLIST; i = element(q, i)->next) ++n;
    return n;
}

// Unlinks an entry, clears it and puts it on the free list.
static void removeEntry(Hihr_QueueData* q, Qzl_Int16 i) {
    Hihr_QueueElement* e = element(q, i);
    if (e->prev != HIHR_ENDOFLIST) element(q, e->prev)->next = e->next;
    else q->head = e->next;
    if (e->next != HIHR_ENDOFLIST) element(q, e->next)->prev = e->prev;
    else q->tail = e->prev;
    std::memset(e->data.hapString, 0, q->qSem->maxStrLen + 1u);
    if (e->data.timeStamp != nullptr) std::memset(e->data.timeStamp, 0, 2 * q->tsSize);
    // The text and stamp addresses belong to the element's place in the buffers. They have to
    // survive the reset, or the next message stored here would have nowhere to go.
    char* text = e->data.hapString;
    Qzl_UInt8* stamp = e->data.timeStamp;
    e->data = Hihr_QueueElementData{};
    e->data.hapString = text;
    e->data.timeStamp = stamp;
    e->prev = HIHR_ENDOFLIST;
    // From here on next leads into the free list, so a loop that removes entries must fetch the
    // successor beforehand.
    e->next = q->free;
    if (q->free != HIHR_ENDOFLIST) element(q, q->free)->prev = i;
    q->free = i;
}

// Takes an element off the free list; HIHR_ENDOFLIST when none is left.
static Qzl_Int16 takeFree(Hihr_QueueData* q) {
    Qzl_Int16 i = q->free;
    if (i == HIHR_ENDOFLIST) return i;
    q->free = element(q, i)->next;
    if (q->free != HIHR_ENDOFLIST) element(q, q->free)->prev = HIHR_ENDOFLIST;
    return i;
}

// Links element i in after `after` (HIHR_ENDOFLIST: at the head).
static void linkAfter(Hihr_QueueData* q, Qzl_Int16 after, Qzl_Int16 i) {
    Hihr_QueueElement* e = element(q, i);
    e->prev = after;
    // In an empty queue the old head is HIHR_ENDOFLIST, so the new element has no successor and
    // becomes both head and tail.
    e->next = after == HIHR_ENDOFLIST ? q->head : element(q, after)->next;
    if (e->next != HIHR_ENDOFLIST) element(q, e->next)->prev = i;
    else q->tail = i;
    if (after != HIHR_ENDOFLIST) element(q, after)->next = i;
    else q->head = i;
}

static Hihr_Priority priorityOf(const Hihr_QueueElement* e) {
    return e->data.report->reportAttributes.hapPriority;
}

// All callers hold the handle's lock here, so the update function runs under it.
static void callUpdate(Hihr_Handle* h, Hihr_QueueData* q) {
    if (h->update != nullptr) h->update(h, q->qSem, h->updateUserPtr);
}

// The queue of this handle with the given semantics, or null.
static Hihr_QueueData* queueFor(Hihr_Handle* h, const Hihr_QueueSemantics* qSem) {
    if (qSem == nullptr) return nullptr;
    // A history handle keeps its queue in place 0, so the index in the semantics is only checked
    // and not used to find it.
    if (h->historyMode) {
        Hihr_QueueData* q = h->queueArray[0];
        return qSem->index == HIHR_HISTORY_QUEUE_INDEX && q != nullptr && q->qSem == qSem ? q : nullptr;
    }
    if (qSem->index < 0 || qSem->index >= h->numQueues) return nullptr;
    Hihr_QueueData* q = h->queueArray[qSem->index];
    // Addresses are compared, not contents: the caller must pass the very record from the table,
    // and a copy with the same index is refused.
    return q != nullptr && q->qSem == qSem ? q : nullptr;
}

// ---- storing --------------------------------------------------------------------------
static const char* catalogueText(Hihr_Handle* h, Mcat_Message message) {
    if (h->mcatHandle == nullptr || message == nullptr) return "";
    return h->mcatHandle->getMessage(h->mcatHandle, message);
}

// Standard text, separator and the caller's text in the construction area,
// cut to the construction area and then to maxStrLen.
static void buildText(Hihr_Handle* h, const Hihr_ReportData* r, const char* sep, Qzl_UInt16 sepSize,
                      const char* format, va_list args, Qzl_UInt16 maxStrLen) {
    char* area = h->stringBuf;
    // limit is the index of the last byte, kept for the terminator. With stringConstrSize 81, a
    // standard text of 10 characters and a separator of 2, vsnprintf gets 80 - 12 + 1 = 69 bytes
    // and ends at byte 80 at the latest.
    Qzl_UInt32 limit = h->stringConstrSize - 1;
    std::memset(area, 0, h->stringConstrSize);
    std::strncpy(area, catalogueText(h, r->message), limit);
    Qzl_UInt32 len = static_cast<Qzl_UInt32>(std::strlen(area));
    // The caller's text is left out altogether when the standard text and the separator already
    // fill the area.
    if (!r->noCustomString && format != nullptr && len + sepSize < limit) {
        Qzl_UInt32 start = len;
        if (len > 0 && sep != nullptr) {
            std::memcpy(area + len, sep, sepSize);
            len += sepSize;
            area[len] = '\0';
        }
        va_list copy;
        va_copy(copy, args);
        std::vsnprintf(area + len, limit - len + 1, format, copy);
        va_end(copy);
        if (area[len] == '\0') area[start] = '\0';  // nothing to explain: no separator
    }
    area[limit] = '\0';
    if (std::strlen(area) > maxStrLen) area[maxStrLen] = '\0';
}

static void stampFirst(Hihr_Handle* h, Hihr_QueueElement* e) {
    if (h->timeStamp != nullptr && e->data.timeStamp != nullptr) h->timeStamp(e->data.timeStamp, h->timeStampUserPtr);
}

// The second stamp is written only when a repeat is packed. Until then it stays zero, because
// resetQueue and removeEntry clear both halves.
static void stampLast(Hihr_Handle* h, Hihr_QueueData* q, Hihr_QueueElement* e) {
    if (h->timeStamp != nullptr && e->data.timeStamp != nullptr)
        h->timeStamp(e->data.timeStamp + q->tsSize, h->timeStampUserPtr);
}

// The stored entry that the new message packs into, or HIHR_ENDOFLIST.
static Qzl_Int16 packTarget(Hihr_QueueData* q, const Hihr_ReportData* r, const char* text) {
    Hihr_Pack pack = r->pack == HIHR_PACK_QUEUE ? q->qSem->hapPack : r->pack;
    if (pack == HIHR_PACK_OFF) return HIHR_ENDOFLIST;
    auto matches = [&](Qzl_Int16 i) {
        const Hihr_QueueElement* e = element(q, i);
        // Report and finished text must both agree, so the same happening with other arguments
        // gets an entry of its own.
        return e->data.report == r && std::strcmp(e->data.hapString, text) == 0;
    };
    // In a chronological queue the tail is the newest entry, so adjacent packing looks at it
    // alone. In priority order the position does not tell the age, and the whole queue is
    // searched.
    if (pack == HIHR_PACK_ADJACENT && q->qSem->storageOrder == HIHR_CHRONOLOGICAL)
        return q->tail != HIHR_ENDOFLIST && matches(q->tail) ? q->tail : HIHR_ENDOFLIST;
    for (Qzl_Int16 i = q->head; i != HIHR_ENDOFLIST; i = element(q, i)->next)
        if (matches(i)) return i;
    return HIHR_ENDOFLIST;
}

// Makes room in a full queue; false when the new message is to be dropped.
static bool makeRoom(Hihr_QueueData* q, Hihr_Priority priority) {
    if (entryCount(q) < q->qSem->size) return true;
    if (q->head == HIHR_ENDOFLIST) return false;  // a queue of no places
    switch (q->qSem->discardHap) {
    case HIHR_NEW:
        return false;
    case HIHR_HEAD:
        // In priority order the head ranks highest. A message above it would become the head and
        // so be the one to discard: with a head of priority 5, a new 7 is dropped, while a new 5
        // pushes the head out.
        if (q->qSem->storageOrder == HIHR_PRIORITY && priority > priorityOf(element(q, q->head))) return false;
        removeEntry(q, q->head);
        return true;
    case HIHR_TAIL:
        // The same idea at the low end: a message that would itself become the tail is dropped.
        // With a tail of priority 3, a new 3 is dropped and a new 4 replaces the tail.
        if (q->qSem->storageOrder == HIHR_PRIORITY && priority <= priorityOf(element(q, q->tail))) return false;
        removeEntry(q, q->tail);
        return true;
    }
    return false;
}

// Where a new entry goes: chronological at the end; by priority behind the
// last entry of at least the same priority.
static Qzl_Int16 insertionPoint(Hihr_QueueData* q, Hihr_Priority priority) {
    if (q->qSem->storageOrder != HIHR_PRIORITY) return q->tail;
    Qzl_Int16 after = HIHR_ENDOFLIST;
    // The scan runs to the end so that equals stay in order of arrival: with 9, 5, 5, 2 stored, a
    // new 5 lands behind the second 5.
    for (Qzl_Int16 i = q->head; i != HIHR_ENDOFLIST; i = element(q, i)->next)
        if (priorityOf(element(q, i)) >= priority) after = i;
    return after;
}

// Stores one message; false when it was dropped.
static bool storeMessage(Hihr_Handle* h, const Hihr_ReportData* r, Qzl_Happening hap, const char* format,
                         va_list args) {
    const Hihr_QueueSemantics* target = r->queue;
    const char* sep = r->queue->sepString;
    Qzl_UInt16 sepSize = r->queue->sepSize;
    if (h->historyMode) {
        // A message from an unmarked queue counts as handled, so the write does not return an
        // error for it.
        if (!r->queue->historyFlag) return true;
        target = h->info->historyQSem;
        // The history's own separator wins; without one, the separator of the message's queue is
        // used.
        if (target->sepString != nullptr) {
            sep = target->sepString;
            sepSize = target->sepSize;
        }
    }
    Hihr_QueueData* q = queueFor(h, target);
    if (q == nullptr) return false;

    buildText(h, r, sep, sepSize, format, args, r->queue->maxStrLen);
    const char* text = h->stringBuf;
    // Packing is tried before makeRoom, because a repeat needs no new place and must not push an
    // entry out of a full queue. The packed entry keeps its position and read state.
    Qzl_Int16 packed = packTarget(q, r, text);
    if (packed != HIHR_ENDOFLIST) {
        Hihr_QueueElement* e = element(q, packed);
        ++e->data.packCount;
        stampLast(h, q, e);
        callUpdate(h, q);
        return true;
    }
    Hihr_Priority priority = r->reportAttributes.hapPriority;
    if (!makeRoom(q, priority)) return false;
    // The position is looked up only after makeRoom, which may have removed the very entry the new
    // one would have followed.
    Qzl_Int16 after = insertionPoint(q, priority);
    Qzl_Int16 i = takeFree(q);
    if (i == HIHR_ENDOFLIST) return false;
    linkAfter(q, after, i);
    Hihr_QueueElement* e = element(q, i);
    e->data.report = r;
    e->data.hap = hap;
    e->data.packCount = 1;
    e->data.happeningState = HIHR_NOTREAD;
    std::strncpy(e->data.hapString, text, q->qSem->maxStrLen);
    // strncpy writes no terminator when the text fills the whole length.
    e->data.hapString[q->qSem->maxStrLen] = '\0';
    stampFirst(h, e);
    callUpdate(h, q);
    return true;
}

// Removes every entry made by the report; true when something was removed.
static bool deleteReport(Hihr_QueueData* q, const Hihr_ReportData* r) {
    bool removed = false;
    for (Qzl_Int16 i = q->head; i != HIHR_ENDOFLIST;) {
        Qzl_Int16 next = element(q, i)->next;
        if (element(q, i)->data.report == r) {
            removeEntry(q, i);
            removed = true;
        }
        i = next;
    }
    return removed;
}

// Runs one action; false when it failed.
static bool runAction(Hihr_Handle* h, const Hihr_HapAction* a, Qzl_Happening hap, const char* format, va_list args) {
    switch (a->type) {
    case HIHR_CLEAR: {
        // Clear and delete apply to the display queues only. A history handle skips them and
        // returns true, so it does not flag an error for an action meant for the other kind.
        if (h->historyMode) return true;
        Hihr_QueueData* q = queueFor(h, static_cast<const Hihr_HapActionClear*>(a)->queue);
        if (q == nullptr) return false;
        resetQueue(q);
        callUpdate(h, q);
        return true;
    }
    case HIHR_CLEAR_HISTORY: {
        if (!h->historyMode) return true;
        // Place 0 is filled in a history handle, since hihr_open fails without that queue.
        Hihr_QueueData* q = h->queueArray[0];
        resetQueue(q);
        callUpdate(h, q);
        return true;
    }
    case HIHR_DELETE: {
        if (h->historyMode) return true;
        const Hihr_ReportData* r = static_cast<const Hihr_HapActionDelete*>(a)->report;
        Hihr_QueueData* q = r == nullptr ? nullptr : queueFor(h, r->queue);
        if (q == nullptr) return false;
        if (deleteReport(q, r)) callUpdate(h, q);
        return true;
    }
    case HIHR_ADD: {
        const Hihr_ReportData* r = static_cast<const Hihr_HapActionAdd*>(a)->report;
        if (r == nullptr || r->queue == nullptr) return false;
        // Messages below the threshold count as handled. With threshold 5, priority 5 is stored
        // and priority 4 is ignored.
        if (h->threshold > r->reportAttributes.hapPriority) return true;
        return storeMessage(h, r, hap, format, args);
    }
    }
    return false;
}

// ---- the write slots ------------------------------------------------------------------
static Qzl_Boolean hihr_vWriteString(HrHandle* hr, Qzl_Happening hap, const char* format, va_list args) {
    Hihr_Handle* h = asHihr(hr);
    if (h == nullptr || h->info == nullptr) return 1;
    if (format == nullptr) format = "";
    const Hihr_HapAction* a = hr_findAction(h->info->hapSemArray, static_cast<Qzl_UInt16>(h->info->numberOfHaps), hap);
    // An unlisted code is no error and returns before the lock is taken.
    if (a == nullptr) return 0;
    if (!lockHihr(h)) return 1;
    Qzl_Boolean result = 0;
    for (; a != nullptr; a = a->next) {
        // A va_list cannot be walked twice, so each action in the chain gets a fresh copy. A
        // failing action does not stop the ones after it; it only sets the result.
        va_list copy;
        va_copy(copy, args);
        if (!runAction(h, a, hap, format, copy)) result = 1;
        va_end(copy);
    }
    unlockHihr(h);
    return result;
}

static Qzl_Boolean hihr_write(HrHandle* hr, Qzl_Happening hap) {
    // The empty format adds no text of its own, so the message is the report's standard text. The
    // detour through the variadic function supplies the va_list that the v slot needs.
    return hr_writeString(hr, hap, "");
}

static Qzl_Boolean hihr_vWriteMcatString(HrHandle* hr, Qzl_Happening hap, Mcat_Message message, va_list args) {
    Hihr_Handle* h = asHihr(hr);
    if (h == nullptr || h->mcatHandle == nullptr) return 1;
    return hihr_vWriteString(hr, hap, h->mcatHandle->getMessage(h->mcatHandle, message), args);
}

// ---- reading ----------------------------------------------------------------------------
static Hihr_ReadState readQueue(Hihr_Handle* h, Hihr_HapReadInfo* info, char* buffer, Qzl_UInt32 bufferSize,
                                Hihr_QueSize first, Hihr_QueSize count, const Hihr_QueueSemantics* qSem,
                                Hihr_QueSize* readCount, void* timeStamps, Hihr_DisplayStyle* queueStyle,
                                bool consume) {
    if (h == nullptr || h->info == nullptr) return HIHR_BAD_HANDLE;
    if (info == nullptr) return HIHR_PARAMETER_ERROR;
    if (qSem == nullptr) return HIHR_QUEUE_ID_ERROR;
    Hihr_QueueData* q = queueFor(h, qSem);
    if (q == nullptr) return HIHR_QUEUE_ID_ERROR;
    if (buffer == nullptr || bufferSize == 0 || first > qSem->size || first < 0 || readCount == nullptr ||
        queueStyle == nullptr)
        return HIHR_PARAMETER_ERROR;
    *readCount = 0;
    *queueStyle = qSem->displayStyle;
    // After this point nothing returns early: an overflow leaves the loop by break, so the unlock
    // below is reached.
    if (!lockHihr(h)) return HIHR_BAD_HANDLE;

    Qzl_Int16 i = q->head;
    // Skipping past the last entry is no error; the call then delivers nothing and returns HIHR_OK
    // with a count of 0.
    for (Hihr_QueSize skip = 0; skip < first && i != HIHR_ENDOFLIST; ++skip) i = element(q, i)->next;
    Hihr_ReadState state = HIHR_OK;
    Qzl_UInt32 used = 0;
    auto* stamps = static_cast<Qzl_UInt8*>(timeStamps);
    while (i != HIHR_ENDOFLIST && *readCount < count) {
        Hihr_QueueElement* e = element(q, i);
        // Fetched now because removeEntry further down changes the links of this element.
        Qzl_Int16 next = e->next;
        // An entry stored with empty text, for instance before a catalogue was registered, gets
        // its standard text at reading time.
        const char* text = e->data.hapString[0] != '\0' ? e->data.hapString : catalogueText(h, e->data.report->message);
        size_t len = std::strlen(text);
        if (len > qSem->maxStrLen) len = qSem->maxStrLen;
        // Texts lie back to back with their terminators: "abc" and "de" need 4 + 3 = 7 bytes. On
        // overflow the entry that did not fit stays unread in its queue, while those before it
        // have been delivered and counted.
        if (used + len + 1 > bufferSize) {
            state = HIHR_CHAR_BUF_OVERFLOW;
            break;
        }
        e->data.happeningState = HIHR_READ;
        Hihr_HapReadInfo& r = info[*readCount];
        r.hap = e->data.hap;
        r.packCount = e->data.packCount;
        r.hapDisplayStyle = e->data.report->reportAttributes.hapDisplayStyle;
        std::memcpy(buffer + used, text, len);
        buffer[used + len] = '\0';
        r.hapString = buffer + used;
        used += static_cast<Qzl_UInt32>(len + 1);
        if (stamps != nullptr && h->timeStamp != nullptr && e->data.timeStamp != nullptr) {
            // Stamps are placed by result number, so the caller's area needs 2 * tsSize bytes for
            // each entry it asks for.
            std::memcpy(stamps + *readCount * 2 * q->tsSize, e->data.timeStamp, 2 * q->tsSize);
        }
        ++*readCount;
        Hihr_DRead dread = e->data.report->saveAttributes.destructiveRead;
        // The report's own setting comes first, and HIHR_DREAD_QUEUE passes the decision to the
        // queue. It is worked out before removeEntry, which clears the entry's report pointer.
        bool destructive = dread == HIHR_DREAD_TRUE || (dread == HIHR_DREAD_QUEUE && qSem->destructiveRead == HIHR_DREAD_TRUE);
        if (consume && !h->historyMode && destructive) removeEntry(q, i);
        i = next;
    }
    unlockHihr(h);
    return state;
}

static Hihr_ReadState hihr_read(Hihr_Handle* h, Hihr_HapReadInfo* info, char* buffer, Qzl_UInt32 bufferSize,
                                Hihr_QueSize first, Hihr_QueSize count, const Hihr_QueueSemantics* queue,
                                Hihr_QueSize* readCount, void* timeStamps, Hihr_DisplayStyle* queueStyle) {
    return readQueue(h, info, buffer, bufferSize, first, count, queue, readCount, timeStamps, queueStyle, true);
}

Hihr_ReadState hihr_debug_read(Hihr_Handle* h, Hihr_HapReadInfo* info, char* buffer, Qzl_UInt32 bufferSize,
                               Hihr_QueSize first, Hihr_QueSize count, const Hihr_QueueSemantics* queue,
                               Hihr_QueSize* readCount, void* timeStamps, Hihr_DisplayStyle* queueStyle) {
    return readQueue(h, info, buffer, bufferSize, first, count, queue, readCount, timeStamps, queueStyle, false);
}

// ---- registries, threshold ---------------------------------------------------------------
static Qzl_Happening hihr_registerHandle(Hihr_Handle* h, const char* name, void* handle) {
    // "mcatHandle" is the only name accepted; anything else fails and leaves the handle unchanged.
    if (h == nullptr || name == nullptr || std::strcmp(name, "mcatHandle") != 0) return hap_fail;
    h->mcatHandle = static_cast<Mcat_Handle*>(handle);
    return hap_OK;
}

static void* hihr_getHandle(Hihr_Handle* h, const char* name) {
    if (h == nullptr || name == nullptr || std::strcmp(name, "mcatHandle") != 0) return nullptr;
    return h->mcatHandle;
}

// Time-stamp areas of every queue, allocated at the first registration.
static bool allocateTimeStamps(Hihr_Handle* h) {
    Qzl_UInt32 tsSize = h->info->timeStampSize;
    for (Hihr_QueId i = 0; i < h->numQueues; ++i) {
        Hihr_QueueData* q = h->queueArray[i];
        // Queues that already have an area keep it, so registering another function preserves the
        // stored stamps, and a call after a failed allocation goes on with the queues still
        // lacking one.
        if (q == nullptr || q->listOfTSElements != nullptr) continue;
        q->listOfTSElements = static_cast<Qzl_UInt8*>(h->memHandle->calloc(h->memHandle, q->qSem->size, 2 * tsSize));
        if (q->listOfTSElements == nullptr) return false;
        // tsSize has to be set before the loop, because timeStampSlot multiplies by it. The loop
        // covers all elements, so entries already stored get a zeroed area too.
        q->tsSize = tsSize;
        for (Qzl_Int16 e = 0; e < q->qSem->size; ++e) element(q, e)->data.timeStamp = timeStampSlot(q, e);
    }
    return true;
}

static Qzl_Happening hihr_registerFunction(Hihr_Handle* h, const char* name, const Qzl_Callback& function,
                                           void* cargo) {
    if (h == nullptr || name == nullptr) return hap_fail;
    if (std::strcmp(name, "update") == 0) {
        Hihr_UpdateFunction update = nullptr;
        if (!function.assignTo(update)) return hap_fail;
        if (!lockHihr(h)) return hap_fail;
        h->update = update;
        h->updateUserPtr = cargo;
        // The new function is called once for each existing queue, so that it learns of messages
        // stored before it was registered.
        for (Hihr_QueId i = 0; i < h->numQueues; ++i)
            if (h->queueArray[i] != nullptr) callUpdate(h, h->queueArray[i]);
        unlockHihr(h);
        return hap_OK;
    }
    if (std::strcmp(name, "timeStamp") == 0) {
        Hihr_TimeStampFunction timeStamp = nullptr;
        if (h->info->timeStampSize == 0 || !function.assignTo(timeStamp)) return hap_fail;
        if (!lockHihr(h)) return hap_fail;
        bool ok = allocateTimeStamps(h);
        if (ok) {
            // The function is installed only when all areas exist; after a failure the previous
            // one stays in place.
            h->timeStamp = timeStamp;
            h->timeStampUserPtr = cargo;
        }
        unlockHihr(h);
        return ok ? hap_OK : hap_fail;
    }
    return hap_fail;
}

static Qzl_Callback hihr_getFunction(Hihr_Handle* h, const char* name, void** cargo) {
    Qzl_Callback f;
    void* c = nullptr;
    if (h != nullptr && name != nullptr) {
        if (std::strcmp(name, "update") == 0) {
            f = h->update;
            c = h->updateUserPtr;
        } else if (std::strcmp(name, "timeStamp") == 0) {
            f = h->timeStamp;
            c = h->timeStampUserPtr;
        }
    }
    // cargo is written for unknown names as well, as null, so the caller does not read a stale
    // value.
    if (cargo != nullptr) *cargo = c;
    return f;
}

static Qzl_Happening hihr_setThreshold(Hihr_Handle* h, Hihr_Priority priority) {
    if (h == nullptr || !lockHihr(h)) return hap_fail;
    // Only a raised threshold can leave stored entries below it. Going from 3 to 5 removes
    // priorities 3 and 4; lowering it removes nothing and brings no earlier message back.
    if (priority > h->threshold) {
        for (Hihr_QueId qi = 0; qi < h->numQueues; ++qi) {
            Hihr_QueueData* q = h->queueArray[qi];
            if (q == nullptr) continue;
            bool removed = false;
            for (Qzl_Int16 i = q->head; i != HIHR_ENDOFLIST;) {
                Qzl_Int16 next = element(q, i)->next;
                if (priorityOf(element(q, i)) < priority) {
                    removeEntry(q, i);
                    removed = true;
                }
                i = next;
            }
            if (removed) callUpdate(h, q);
        }
    }
    h->threshold = priority;
    unlockHihr(h);
    return hap_OK;
}

static Qzl_Happening hihr_getThreshold(Hihr_Handle* h, Hihr_Priority* priority) {
    if (h == nullptr || priority == nullptr) return hap_fail;
    *priority = h->threshold;
    return hap_OK;
}

static Hihr_QueId hihr_getIndex(Hihr_Handle* h, const Hihr_QueueSemantics* queue) {
    // -2 marks a null argument. Otherwise the index is returned without checking that the queue
    // belongs to this handle.
    if (h == nullptr || queue == nullptr) return -2;
    return queue->index;
}

// ---- open and close -----------------------------------------------------------------------
static void hihr_close(HrHandle* hr) {
    Hihr_Handle* h = asHihr(hr);
    if (h == nullptr) return;
    // The memory handle is copied out because h itself is freed last. hihr_open also calls this on
    // partly built handles, which is why the members are tested for null. The queues' texts need
    // no call of their own, since they lie inside stringBuf.
    MemoryHandle mgr = h->memHandle;
    if (h->queueArray != nullptr) {
        for (Hihr_QueId i = 0; i < h->numQueues; ++i) {
            Hihr_QueueData* q = h->queueArray[i];
            if (q == nullptr) continue;
            if (q->listOfQElements != nullptr) mgr->free(mgr, q->listOfQElements);
            if (q->listOfTSElements != nullptr) mgr->free(mgr, q->listOfTSElements);
            mgr->free(mgr, q);
        }
        mgr->free(mgr, h->queueArray);
    }
    if (h->stringBuf != nullptr) mgr->free(mgr, h->stringBuf);
    if (h->semaphore != nullptr) os_deleteSemaphore(mgr, h->semaphore);
    mgr->free(mgr, h);
}

static constexpr Hihr_Handle makeRomHihr() {
    // Value-initialisation leaves the data members zero or null, so hihr_close can tell what a
    // partly built handle already owns. hihr_open copies the finished record and then fills in the
    // data.
    Hihr_Handle t{};
    t.getRev = hihr_getRev;
    t.close = hihr_close;
    t._pOlYsPaRe1_ = t._pOlYsPaRe2_ = t._pOlYsPaRe3_ = t._pOlYsPaRe4_ = qzl_spareSlot;
    t.write = hihr_write;
    t.writeString = hr_writeString;
    t.vWriteString = hihr_vWriteString;
    t.writeMcatString = hr_writeMcatString;
    t.vWriteMcatString = hihr_vWriteMcatString;
    t._mOdUlEsPaRe1_ = t._mOdUlEsPaRe2_ = t._mOdUlEsPaRe3_ = t._mOdUlEsPaRe4_ = qzl_spareSlot;
    t._mOdUlEsPaRe5_ = t._mOdUlEsPaRe6_ = t._mOdUlEsPaRe7_ = t._mOdUlEsPaRe8_ = qzl_spareSlot;
    t.registerHandle = hihr_registerHandle;
    t.registerFunction = hihr_registerFunction;
    t.setThreshold = hihr_setThreshold;
    t.getThreshold = hihr_getThreshold;
    t.getHandle = hihr_getHandle;
    t.getFunction = hihr_getFunction;
    t.read = hihr_read;
    t._mOdUlEsPaRe9_ = t._mOdUlEsPaRe10_ = t._mOdUlEsPaRe11_ = t._mOdUlEsPaRe12_ = qzl_spareSlot;
    t._mOdUlEsPaRe13_ = t._mOdUlEsPaRe14_ = t._mOdUlEsPaRe15_ = t._mOdUlEsPaRe16_ = qzl_spareSlot;
    t.getIndex = hihr_getIndex;
    return t;
}
static constexpr Hihr_Handle rom_Hihr_Handle = makeRomHihr();

static Qzl_UInt32 slotBytes(const Hihr_QueueSemantics* s) {
    return s->size * (s->maxStrLen + 1u);
}

static Hihr_QueueData* openQueue(MemoryHandle mgr, const Hihr_QueueSemantics* s, char* text) {
    auto* q = static_cast<Hihr_QueueData*>(mgr->calloc(mgr, 1, sizeof(Hihr_QueueData)));
    if (q == nullptr) return nullptr;
    q->qSem = s;
    q->stringBuffer = text;
    if (s->size > 0) {
        q->listOfQElements = static_cast<Hihr_QueueElement*>(mgr->calloc(mgr, s->size, sizeof(Hihr_QueueElement)));
        if (q->listOfQElements == nullptr) {
            mgr->free(mgr, q);
            return nullptr;
        }
    }
    // This links the free list and points the elements into text. A queue of size 0 has no element
    // array and comes out with all its lists empty.
    resetQueue(q);
    return q;
}

Hihr_Handle* hihr_open(MemoryHandle mgr, const Hihr_Info* table, Hihr_Behavior behavior) {
    if (mgr == nullptr || table == nullptr || table->getRev == nullptr) return nullptr;
    if (!qzl_sameMajorRevision(table->getRev(table), qzl_revisionFromText(HIHR_REVISION_TEXT))) return nullptr;
    if (behavior != HIHR_NORMAL && behavior != HIHR_HISTBUFF) return nullptr;
    bool history = behavior == HIHR_HISTBUFF;
    if (history && table->historyQSem == nullptr) return nullptr;
    if (table->numberOfQueues < 0 || (table->numberOfQueues > 0 && table->queueSemArray == nullptr)) return nullptr;

    Qzl_UInt32 longest = table->historyQSem != nullptr ? table->historyQSem->maxStrLen : 0;
    for (Hihr_QueId i = 0; i < table->numberOfQueues; ++i)
        if (table->queueSemArray[i]->maxStrLen > longest) longest = table->queueSemArray[i]->maxStrLen;
    // The area holds two texts of the longest length and a terminator: a longest of 40 gives 81
    // bytes, while 10 gives 21 and is raised to 33.
    Qzl_UInt32 constrSize = 2 * longest + 1;
    if (constrSize < MIN_CONSTR_SIZE) constrSize = MIN_CONSTR_SIZE;
    Qzl_UInt32 textBytes = 0;
    if (history) textBytes = slotBytes(table->historyQSem);
    else
        for (Hihr_QueId i = 0; i < table->numberOfQueues; ++i) textBytes += slotBytes(table->queueSemArray[i]);

    auto* h = static_cast<Hihr_Handle*>(mgr->malloc(mgr, sizeof(Hihr_Handle)));
    if (h == nullptr) return nullptr;
    *h = rom_Hihr_Handle;
    h->memHandle = mgr;
    h->info = table;
    h->historyMode = history ? 1 : 0;
    h->stringConstrSize = constrSize;
    h->numQueues = table->numberOfQueues;
    h->semaphore = os_createLockingSemaphore(mgr, "hihrLk");
    // One block holds the construction area and, behind it, the text slots of all queues. Queues
    // of 10 x 41 and 5 x 21 bytes add 410 + 105 = 515 to it.
    h->stringBuf = static_cast<char*>(mgr->calloc(mgr, 1, constrSize + textBytes + 1));
    Hihr_QueId places = h->numQueues > 0 ? h->numQueues : 1;
    h->queueArray = static_cast<Hihr_QueueData**>(mgr->calloc(mgr, places, sizeof(Hihr_QueueData*)));
    if (h->semaphore == nullptr || h->stringBuf == nullptr || h->queueArray == nullptr) {
        hihr_close(h);
        return nullptr;
    }
    // The loops over the queues run up to numQueues, so with 0 they would miss the history queue
    // in place 0, in hihr_close as well.
    if (h->numQueues == 0) h->numQueues = 1;  // place 0 of a history-only table
    char* text = h->stringBuf + constrSize;
    if (history) {
        // Any further places stay null in a history handle, so loops over queueArray have to skip
        // null entries.
        h->queueArray[0] = openQueue(mgr, table->historyQSem, text);
        if (h->queueArray[0] == nullptr) {
            hihr_close(h);
            return nullptr;
        }
        return h;
    }
    for (Hihr_QueId i = 0; i < table->numberOfQueues; ++i) {
        h->queueArray[i] = openQueue(mgr, table->queueSemArray[i], text);
        if (h->queueArray[i] == nullptr) {
            hihr_close(h);
            return nullptr;
        }
        // The step comes from the same slotBytes that sized the block, so the texts of
        // neighbouring queues do not overlap.
        text += slotBytes(table->queueSemArray[i]);
    }
    return h;
}
