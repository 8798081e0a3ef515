// Coupling queues and bump flags: the function codes of one program message
// are filed per coupling function, and every coupling function whose queue was
// filled runs once at the end of the message.
#include "qzl/core/se_coupling.h"

#include "qzl/core/se_internal.h"

// ---- trace ------------------------------------------------------------------------------------

static void dbgQueue(Se_CouplingHandleP ch, const char* word, Qzl_Int16 q, Qzl_Int16 entry) {
    // Does nothing unless a verbose routine is registered. With a null word the heading is left
    // out, which is how the full dump prints bare entries. The entry must already be stored in the
    // queue, because its code is read back for the name.
    Se_Handle se = ch->se;
    if (se->verbose == nullptr) return;
    if (word != nullptr) se_trace(se, "********** Coupling Queue: %s:", word);
    se_trace(se, "\tqueue[%d][%d] => FCOD_%s\n", q, entry, se_fcodeName(se, ch->queueList[q].queue[entry]));
}

static void dbgFlag(Se_CouplingHandleP ch, const char* word, Qzl_Int16 f) {
    Se_Handle se = ch->se;
    if (se->verbose == nullptr) return;
    const Se_BumpFlag& b = ch->bumpList[f];
    if (word != nullptr) se_trace(se, "********** Coupling Bumpflag: %s:", word);
    se_trace(se, "\tbumpFlag[%d] => FCOD_%s, queueSet=0x%08lx, value=%s\n", f, se_fcodeName(se, b.fcod),
             static_cast<unsigned long>(b.queueSet), b.boolVal ? "QZL_TRUE" : "QZL_FALSE");
}

// Dumps flags first, then queues. After an overflow the lists may lack entries, so only the
// overflow notice is traced.
static void se_couplingDebug(Se_CouplingHandleP ch) {
    Se_Handle se = ch->se;
    if (se->verbose == nullptr) return;
    if (ch->overFlowed) {
        se_trace(se, "\t##### Coupling OVERFLOWED #####\n");
        return;
    }
    if (ch->activeBumpFlags > 0) se_trace(se, "\n********** Coupling Bumpflags **********\n");
    for (Qzl_Int16 f = 0; f < ch->activeBumpFlags; ++f) dbgFlag(ch, nullptr, f);
    if (ch->activeCouplingQueues > 0) se_trace(se, "\n********** Coupling Queues **********\n");
    for (Qzl_Int16 q = 0; q < ch->activeCouplingQueues; ++q) {
        se_trace(se, "    ***** Queue %d *****\n", q);
        for (Qzl_Int16 e = 0; e < ch->queueList[q].fillPtr; ++e) dbgQueue(ch, nullptr, q, e);
    }
}

// The mark stays until the end of the message. While it is set, bump flags can be neither changed
// nor queried, nothing more is filed through the resolver, and the end-of-message handler calls no
// coupling function.
static void se_couplingOverflow(Se_CouplingHandleP ch) {
    ch->overFlowed = 1;
    if (ch->se->verbose != nullptr) se_trace(ch->se, "\t##### Coupling OVERFLOWED #####\n");
}

// ---- queues ----------------------------------------------------------------------------------------

static Qzl_Int16 se_getCouplingQueueIndex(Se_CouplingHandleP ch, Se_CouplingInfoDb function) {
    // Queues are matched by function pointer, so two codes whose lists name the same function
    // share one queue. The index is the order of first use within the message, and also the order
    // of the calls at its end.
    for (Qzl_Int16 q = 0; q < ch->activeCouplingQueues; ++q)
        if (ch->queueList[q].function == function) return q;
    if (ch->activeCouplingQueues < ch->maxCouplingQueues) {
        Qzl_Int16 q = ch->activeCouplingQueues++;
        // The slot may still hold a queue of an earlier message, as the handler resets only the
        // counts. The fill count must therefore go back to 0 here.
        ch->queueList[q].function = function;
        ch->queueList[q].fillPtr = 0;
        return q;
    }
    // With 10 queues in use, an eleventh distinct function marks the overflow and gives -1, which
    // callers must test before using it as an index.
    se_couplingOverflow(ch);
    return -1;
}

// Appends without looking for duplicates, so a code filed twice takes two of the 20 entries. The
// twenty-first entry fails and marks the whole message as overflowed.
static Qzl_Happening se_appendQueue(Se_CouplingHandleP ch, Qzl_Int16 q, Se_Fcode fcode) {
    Se_CouplingQueue& queue = ch->queueList[q];
    if (queue.fillPtr >= ch->maxCouplingQueueLength) {
        se_couplingOverflow(ch);
        return hap_fail;
    }
    queue.queue[queue.fillPtr] = fcode;
    // Traced before the fill count moves on, because the new entry sits at the old count.
    dbgQueue(ch, "ADDED", q, queue.fillPtr);
    ++queue.fillPtr;
    return hap_OK;
}

// ---- bump flags ------------------------------------------------------------------------------------

static Qzl_Happening se_assignBumpFlag(Se_CouplingHandleP ch, Se_Fcode fcode, Se_FlagState state) {
    if (ch->overFlowed) return hap_fail;
    Qzl_Boolean value = state == SetFlag ? 1 : 0;
    for (Qzl_Int16 f = 0; f < ch->activeBumpFlags; ++f) {
        Se_BumpFlag& b = ch->bumpList[f];
        if (b.fcod != fcode) continue;
        // An existing flag keeps its queue set and only changes its value. Setting it to the value
        // it already has is a silent success.
        if (b.boolVal != value) {
            b.boolVal = value;
            dbgFlag(ch, value ? "SET" : "CLEAR", f);
        }
        return hap_OK;
    }
    // Clearing a code without a flag needs no entry, since a query answers 0 for a code that is
    // not listed. The list thus holds only codes that were set at least once in this message.
    if (state == ClearFlag) return hap_OK;
    if (ch->activeBumpFlags >= ch->maxBumpFlags) {
        se_couplingOverflow(ch);
        return hap_fail;
    }
    // The slot is filled first and counted only at the end. If a queue cannot be opened halfway,
    // the partly filled flag stays outside the active range.
    Qzl_Int16 f = ch->activeBumpFlags;
    Se_BumpFlag& b = ch->bumpList[f];
    b.fcod = fcode;
    b.boolVal = 1;
    b.queueSet = 0;
    // Only a code run by a set engine with a coupling list feeds queues. For other codes the flag
    // is still created, with an empty queue set.
    const Se_EngineBody* body = fcode != nullptr ? fcode->command : nullptr;
    if (body != nullptr && (body->access & SE_ENGINE_MASK) == SE_SET_ENGINE && body->engine.set != nullptr &&
        body->engine.set->coupling != nullptr) {
        for (Se_CouplingInfo c = body->engine.set->coupling; *c != nullptr; ++c) {
            // This opens a queue even when nothing has been filed in it, so a bump alone is enough
            // to have the coupling function called at the end of the message, then with an element
            // count of 0.
            Qzl_Int16 q = se_getCouplingQueueIndex(ch, *c);
            if (q < 0) return hap_fail;
            // One bit per queue index: a list that feeds queues 0 and 2 gives 0x5. The set has 32
            // bits, so the queue maximum must not grow beyond 32.
            b.queueSet |= 1u << q;
        }
    }
    ++ch->activeBumpFlags;
    dbgFlag(ch, "CREATE", f);
    return hap_OK;
}

// Installed in the evaluator by se_couplingOpen. The code is validated before the lists are
// touched, and the lists are reached through se->coupling, which must be set by then.
static Qzl_Happening se_bumpFlagSet(Se_Handle se, Se_Fcode fcode) {
    if (se == nullptr || fcode == nullptr || !se->validFcode(se, fcode)) return hap_fail;
    return se_assignBumpFlag(se->coupling, fcode, SetFlag);
}

static Qzl_Happening se_bumpFlagClear(Se_Handle se, Se_Fcode fcode) {
    if (se == nullptr || fcode == nullptr || !se->validFcode(se, fcode)) return hap_fail;
    return se_assignBumpFlag(se->coupling, fcode, ClearFlag);
}

// The happening tells a cleared flag from a failed query, as the answer is 0 in both cases. A
// caller that does not care may pass null for it.
static Qzl_Boolean se_bumpFlagQuery(Se_Handle se, Se_Fcode fcode, Qzl_Happening* result) {
    Qzl_Happening h = hap_fail;
    Qzl_Boolean answer = 0;
    if (se != nullptr && fcode != nullptr && se->validFcode(se, fcode) && !se->coupling->overFlowed) {
        h = hap_OK;
        Se_CouplingHandleP ch = se->coupling;
        for (Qzl_Int16 f = 0; f < ch->activeBumpFlags; ++f)
            if (ch->bumpList[f].fcod == fcode) answer = ch->bumpList[f].boolVal;
    }
    if (result != nullptr) *result = h;
    return answer;
}

// ---- resolver and end of message ----------------------------------------------------------------------

static Qzl_Happening se_couplingResolver(Se_CouplingHandleP ch, Se_Fcode fcode, Se_CouplingInfo list) {
    // Filing a code withdraws a bump made earlier in the message, while a later bump sets the flag
    // again. This call also fails after an overflow, so nothing more is filed then.
    if (se_assignBumpFlag(ch, fcode, ClearFlag) != hap_OK) return hap_fail;
    // A null list files nothing and succeeds. A failure midway leaves the code in the queues
    // before it, but the overflow it marked keeps all of them from running.
    for (Se_CouplingInfo c = list; c != nullptr && *c != nullptr; ++c) {
        Qzl_Int16 q = se_getCouplingQueueIndex(ch, *c);
        if (q < 0 || se_appendQueue(ch, q, fcode) != hap_OK) return hap_fail;
    }
    return hap_OK;
}

static Qzl_Happening se_eomHandler(Se_CouplingHandleP ch) {
    Se_Handle se = ch->se;
    Qzl_Happening result = hap_OK;
    se_couplingDebug(ch);
    if (ch->overFlowed) {
        result = hap_fail;
    } else if (ch->activeCouplingQueues > 0) {
        // Joins the queue sets of the flags that are still set. Flags with 0x1 and 0x4 give 0x5,
        // so groups 0 and 2 see a bump result of 1 and group 1 sees 0.
        Qzl_UInt32 summary = 0;
        for (Qzl_Int16 f = 0; f < ch->activeBumpFlags; ++f)
            if (ch->bumpList[f].boolVal) summary |= ch->bumpList[f].queueSet;
        // Both the summary and the count are fixed before the first call. A queue opened by a
        // coupling function during the loop is not run, and a bump made there does not alter the
        // results handed to later groups.
        Qzl_Int16 n = ch->activeCouplingQueues;
        se_trace(se, "********** EOM START processing %d COUPLING groups **********\n", n);
        for (Qzl_Int16 q = 0; q < n; ++q) {
            se_trace(se, "********** EOM calling COUPLING function for COUPLING group %d **********\n", q);
            const Se_CouplingQueue& queue = ch->queueList[q];
            // The coupling function receives null for its last two arguments and finds its codes,
            // their count and the bump result in these evaluator fields. They must be set anew
            // before each call.
            se->couplingQueue = queue.queue;
            se->nCouplingQueueElements = queue.fillPtr;
            se->couplingBumpResult = (summary >> q) & 1u;
            Qzl_Happening h = queue.function(se_is(se), se->handleList, nullptr, nullptr);
            // A failing function does not stop the groups after it. Its happening is written here,
            // and the result says only that something has been reported.
            if (h != hap_OK) {
                se_writeHappening(se, h, nullptr);
                result = hap_hapReported;
            }
        }
        se_trace(se, "********** EOM END processing %d COUPLING groups **********\n", n);
        // The queue pointer has meaning only during a coupling call, so the fields are emptied
        // once the loop is over.
        se->couplingQueue = nullptr;
        se->nCouplingQueueElements = 0;
        se->couplingBumpResult = 0;
    }
    // Runs on every path, so the next message starts with empty lists even after an overflow. Only
    // counts are reset; the queue storage is kept and reused.
    ch->activeBumpFlags = 0;
    ch->activeCouplingQueues = 0;
    ch->overFlowed = 0;
    return result;
}

// ---- open and close -------------------------------------------------------------------------------------

static void freeAll(Se_CouplingHandleP ch) {
    // Also serves a half-built handle. The lists come from calloc, so whatever was not allocated
    // is null and skipped. The manager is copied out first because the handle that holds it is
    // freed last.
    MemoryHandle mm = ch->mmgr;
    if (ch->queueList != nullptr) {
        for (Qzl_Int16 q = 0; q < ch->maxCouplingQueues; ++q)
            if (ch->queueList[q].queue != nullptr) mm->free(mm, ch->queueList[q].queue);
        mm->free(mm, ch->queueList);
    }
    if (ch->bumpList != nullptr) mm->free(mm, ch->bumpList);
    mm->free(mm, ch);
}

static Qzl_Happening se_couplingClose(Se_CouplingHandleP ch) {
    if (ch == nullptr) return hap_fail;
    Se_Handle se = ch->se;
    // The slots and the handle pointer are emptied before the memory goes, so the evaluator keeps
    // no pointer to it. The caller's own handle pointer is dead after this.
    se->bumpFlagSet = nullptr;
    se->bumpFlagClear = nullptr;
    se->bumpFlagQuery = nullptr;
    se->coupling = nullptr;
    freeAll(ch);
    return hap_OK;
}

Se_CouplingHandleP se_couplingOpen(Se_Handle se, MemoryHandle mm) {
    if (se == nullptr || mm == nullptr) return nullptr;
    auto* ch = static_cast<Se_CouplingHandleP>(mm->calloc(mm, 1, sizeof(Se_CouplingHandle)));
    if (ch == nullptr) return nullptr;
    // These fields must be filled before the first possible failure, as freeAll needs the queue
    // maximum and the memory manager. The handle is only returned, not stored in se->coupling
    // here.
    ch->close = se_couplingClose;
    ch->resolver = se_couplingResolver;
    ch->eom = se_eomHandler;
    ch->debug = se_couplingDebug;
    ch->maxCouplingQueues = SE_MAX_COUPLING_QUEUES;
    ch->maxCouplingQueueLength = SE_MAX_COUPLING_QUEUE_LENGTH;
    ch->maxBumpFlags = SE_MAX_BUMP_FLAGS;
    ch->se = se;
    ch->mmgr = mm;
    ch->bumpList = static_cast<Se_BumpFlag*>(mm->calloc(mm, SE_MAX_BUMP_FLAGS, sizeof(Se_BumpFlag)));
    ch->queueList = static_cast<Se_CouplingQueue*>(mm->calloc(mm, SE_MAX_COUPLING_QUEUES, sizeof(Se_CouplingQueue)));
    bool ok = ch->bumpList != nullptr && ch->queueList != nullptr;
    // The loop ends at the first failed allocation, and it is not entered when one of the two
    // lists is missing.
    for (Qzl_Int16 q = 0; ok && q < SE_MAX_COUPLING_QUEUES; ++q) {
        ch->queueList[q].queue =
            static_cast<Se_Fcode*>(mm->calloc(mm, SE_MAX_COUPLING_QUEUE_LENGTH, sizeof(Se_Fcode)));
        ok = ch->queueList[q].queue != nullptr;
    }
    if (!ok) {
        freeAll(ch);
        return nullptr;
    }
    // Installed last, so a failed open leaves the evaluator's slots as they were.
    se->bumpFlagSet = se_bumpFlagSet;
    se->bumpFlagClear = se_bumpFlagClear;
    se->bumpFlagQuery = se_bumpFlagQuery;
    return ch;
}
