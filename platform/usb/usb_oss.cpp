// The USB stack's OS layer, list helpers and descriptor parser.
#include <cstdlib>

#include "platform/usb/usbd.h"

// Rounds up, so a nonzero wait does not shrink to a poll: at 60 ticks per second 1 ms gives (60 +
// 999) / 1000 = 1 tick, and 100 ms gives 6999 / 1000 = 6.
int ossMsToTicks(uint32_t ms) {
    if (ms == OSS_BLOCK) return WAIT_FOREVER;
    const uint64_t rate = uint64_t(sysClkRateGet());
    // The product needs 64 bits: 100,000,000 ms at 60 ticks per second is already 6,000,000,000.
    const uint64_t ticks = (uint64_t(ms) * rate + 999) / 1000;
    return ticks > 0x7FFFFFFF ? 0x7FFFFFFF : int(ticks);
}

// Beyond the range check, maxCount picks the kind: 1 makes a binary semaphore, full when curCount
// is 1, and more makes a counting one that starts at curCount.
STATUS ossSemCreate(int maxCount, int curCount, SEM_HANDLE* pSem) {
    if (pSem == nullptr || maxCount < 1 || curCount < 0 || curCount > maxCount) return ossStatus(S_usbdLib_BAD_PARAM);
    *pSem = maxCount == 1 ? semBCreate(SEM_Q_FIFO, curCount != 0 ? SEM_FULL : SEM_EMPTY)
                          : semCCreate(SEM_Q_FIFO, curCount);
    return *pSem == nullptr ? ossStatus(S_usbdLib_OUT_OF_RESOURCES) : OK;
}

STATUS ossSemTake(SEM_HANDLE sem, uint32_t ms) { return semTake(sem, ossMsToTicks(ms)); }
STATUS ossSemGive(SEM_HANDLE sem) { return semGive(sem); }
STATUS ossSemDestroy(SEM_HANDLE sem) { return semDelete(sem); }

// The options ask for waiters queued by priority, priority inheritance for the holder, and a
// holder that cannot be deleted while it owns the mutex.
STATUS ossMutexCreate(MUTEX_HANDLE* pMutex) {
    if (pMutex == nullptr) return ossStatus(S_usbdLib_BAD_PARAM);
    *pMutex = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE | SEM_DELETE_SAFE);
    return *pMutex == nullptr ? ossStatus(S_usbdLib_OUT_OF_RESOURCES) : OK;
}
STATUS ossMutexTake(MUTEX_HANDLE mutex, uint32_t ms) { return semTake(mutex, ossMsToTicks(ms)); }
STATUS ossMutexRelease(MUTEX_HANDLE mutex) { return semGive(mutex); }
STATUS ossMutexDestroy(MUTEX_HANDLE mutex) { return semDelete(mutex); }

void* ossMalloc(size_t bytes) { return std::malloc(bytes); }
void* ossCalloc(size_t bytes) { return std::calloc(1, bytes); }
void ossFree(void* p) { std::free(p); }

// Follows the kernel's convention: a nonzero status goes into errno and the caller gets ERROR.
STATUS ossStatus(int status) {
    if (status == 0) return OK;
    errnoSet(status);
    return ERROR;
}

// ---- lists ------------------------------------------------------------------------------
void usbListLink(LIST_HEAD* list, void* pStruct, LINK* link, int where) {
    // The link must not be on a list already, since its old neighbours are overwritten here
    // without being told.
    link->pStruct = pStruct;
    link->list = list;
    if (where == LINK_HEAD) {
        link->prev = nullptr;
        link->next = list->head;
        // On an empty list the new link becomes both head and tail.
        if (list->head != nullptr) list->head->prev = link;
        else list->tail = link;
        list->head = link;
    } else {
        link->next = nullptr;
        link->prev = list->tail;
        if (list->tail != nullptr) list->tail->next = link;
        else list->head = link;
        list->tail = link;
    }
}

// A null list marks a link that is on no list, so a second unlink does nothing.
void usbListUnlink(LINK* link) {
    LIST_HEAD* list = link->list;
    if (list == nullptr) return;
    // A missing neighbour means the link stood at that end, so the list's own head or tail takes
    // the change.
    if (link->prev != nullptr) link->prev->next = link->next;
    else list->head = link->next;
    if (link->next != nullptr) link->next->prev = link->prev;
    else list->tail = link->prev;
    link->next = link->prev = nullptr;
    link->list = nullptr;
}

void* usbListFirst(LIST_HEAD* list) { return list->head == nullptr ? nullptr : list->head->pStruct; }
void* usbListNext(LINK* link) { return link->next == nullptr ? nullptr : link->next->pStruct; }

// ---- descriptors ----------------------------------------------------------------------------
void* usbDescrParseSkip(uint8_t** ppBfr, uint32_t* pBfrLen, uint8_t descriptorType) {
    if (ppBfr == nullptr || pBfrLen == nullptr || *ppBfr == nullptr) return nullptr;
    uint8_t* p = *ppBfr;
    uint32_t left = *pBfrLen;
    while (left >= 2) {
        const uint8_t length = p[0];
        // A length of 0 would keep the walk on the same spot for good, and one above `left` would
        // make the subtraction wrap.
        if (length < 2 || length > left) break;   // malformed: the walk ends here
        uint8_t* here = p;
        p += length;
        left -= length;
        if (here[1] == descriptorType) {
            *ppBfr = p;
            *pBfrLen = left;
            // Points into the caller's buffer. With descriptors of 9, 9 and 7 bytes, a match on
            // the second returns offset 9 and leaves 7 bytes for the next call.
            return here;
        }
    }
    *ppBfr = p;
    *pBfrLen = 0;
    return nullptr;
}

// Moves only its own copies of pointer and length, so repeated calls find the same first match.
void* usbDescrParse(uint8_t* pBfr, uint32_t bfrLen, uint8_t descriptorType) {
    return usbDescrParseSkip(&pBfr, &bfrLen, descriptorType);
}
