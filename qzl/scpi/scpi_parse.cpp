// The parse loop of a connection: message unit after message unit until the
// input ends or the command language is switched.
#include <cstring>

#include "qzl/core/hapreporter.h"
#include "qzl/core/scpi_debug.h"
#include "qzl/core/scpi_status.h"
#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi_lex.h"
#include "qzl/scpi/scpi_parser.h"

Qzl_Happening scpi_parse(Scpi_Handle* h, void** result);

namespace {

constexpr int COMMAND_TEXT = 255;
void* const END_OF_INPUT = reinterpret_cast<void*>(~std::uintptr_t(0));

Qzl_Happening control(STREAM* s, Qzl_Int32 code) {
    Drvr_IoWord io[2] = {code, 0};
    return Qzl_Happening(s->vectors->control(s, io));
}

bool isSwallowed(Qzl_Happening h) { return h == hap_hapReported || h == hap_resourceNotLocked; }

struct Loop {
    Loop(Scpi_Handle* handle, const Scpi_ParseSetUp& setUp, Scpi_OpInfo& record)
        : h(handle), su(setUp), oi(record) {}

    Scpi_Handle* h;
    // The roots, the pool and its empty mark, as the handle's set-up has
    // them: the first pass starts a program message and so empties the pool.
    const Scpi_ParseSetUp& su;
    Scpi_OpInfo& oi;  // the handle's record, its unit fields cleared at the entry
    // Set where they are used, not at every entry: the header path at the
    // start of each program message (pass), the parser handle at the entry.
    TreePosInfo tp;
    ParserHandle ph;
    Qzl_Boolean pmt = 1;
    Qzl_Boolean lexClean = 0;
    Qzl_Happening curHap = hap_OK;
    Qzl_Happening evalStatus = hap_OK;
    bool gpib = false;
    bool endOfInput = false;

    bool cmdError(Qzl_Happening s) { return s != hap_OK && h->shr->cmdErrorChk(h->shr, s); }

    // Tells the evaluator that the program message ends here.
    Qzl_Happening endOfMessage() {
        Se_Fop nullFop{};
        Qzl_Boolean q = 0;
        Qzl_Happening r = h->semeval->evaluate(h->semeval, &nullFop, nullptr, &q, 1);
        return isSwallowed(r) ? hap_OK : r;
    }

    Qzl_Happening notifyPmt(Qzl_Happening status) {
        return h->PMTNotify ? h->PMTNotify(&oi, status, h->PMTNotifyUserPtr) : hap_OK;
    }

    void report(Qzl_Happening hap) {
        Sdbg_Handle* dbg = h->scpiDebug;
        char commandText[COMMAND_TEXT];   // filled and terminated by getCurrentCommand
        if (dbg && sdbg_info(dbg)->getCurrentCommand(dbg, commandText, COMMAND_TEXT)) {
            commandText[COMMAND_TEXT - 1] = 0;
            for (char* c = commandText; *c; ++c)
                if (*c == '\n') *c = ' ';
            h->hapreporter->writeString(h->hapreporter, hap, "%s", commandText);
        } else {
            h->hapreporter->write(h->hapreporter, hap);
        }
    }

    // Discards the rest of the message now, so that the message ends with
    // the unit that failed.  An end code that stopped the discard is taken
    // too; a line feed the discard took already ended the message, so
    // nothing more is read (the next message may not have come yet).
    void endMessageHere() {
        STREAM* in = h->inStream;
        if (lex_isMessageEnd(scpi_lexCleanup(in))) in->getChar(in);
        lexClean = 0;
        pmt = 1;
    }

    // A unit that failed with an execution error at the end of its message
    // pushed the terminator back; it ends the message here (read again as an
    // empty unit it would start a message of its own).  A pushed-back GET stays.
    void takePushedBackEnd() {
        STREAM* in = h->inStream;
        int c = in->getChar(in);
        if (c != '\n' && !lex_isMessageEnd(c)) in->vectors->ungetChar(in);
    }

    // Executes the unit; a GET, or a handler asking for it, runs the
    // common tree's _TRG binding with the same request.
    void execute(bool* endsMessageEarly, bool trigger) {
        evalStatus = trigger ? hap_TRG : scpi_evalOpInfo(&oi, pmt);
        if (evalStatus == hap_TRG) evalStatus = runTrg();
        if (evalStatus == hap_languageSwitch || evalStatus == hap_OK) return;
        if (evalStatus == hap_hapReported) {  // failed, and reported already: no response
            oi.query = 0;
            return;
        }
        curHap = evalStatus;
        if (cmdError(evalStatus) && !pmt) {
            endMessageHere();
            *endsMessageEarly = true;
        }
        oi.query = 0;
    }

    // The trigger binding is looked up only when a GET or a handler asks
    // for it, not for every message.
    Qzl_Happening runTrg() {
        Qzl_Boolean trgQuery = 0;
        const Scpi_TreeNodeStruct* trg = scpi_treeFindTrg(su.commonRoot, &trgQuery, nullptr);
        if (trg == nullptr || trg->fcod == nullptr) return hap_systemError;
        oi.infoTreeNode = trg;
        oi.query = trgQuery;
        oi.in->functionCode = *trg->fcod;
        oi.in->operation = trgQuery ? SE_QUERY : SE_COMMAND;
        Qzl_Happening r = scpi_evalOpInfo(&oi, pmt);
        return r == hap_TRG ? hap_systemError : r;  // the binding itself cannot ask for it again
    }

    // Writes the response; false when formatting failed (pass ends).
    bool answer() {
        if (!oi.query) return true;
        if (oi.response_state == 2) {
            curHap = hap_responseNotAllowed;
            return true;
        }
        STREAM* out = h->outStream;
        if (oi.response_state == 0) {
            oi.response_state = 1;
            control(out, Ioc_VALID_QUERY);
        } else {
            out->vectors->putChar(out, ';');
        }
        Qzl_Happening r =
            scpi_respFormatter(out, oi.infoTreeNode->treenode_info->infonode_response_info, &oi);
        if (r == hap_impliedRMT) {
            oi.response_state = 2;
        } else if (r != hap_OK) {
            // The message ends with the unit whose response failed, and so
            // does the response message that it cut.
            curHap = r;
            if (!pmt) endMessageHere();
            endOfProgramMessage(r, true);
            return false;
        }
        return true;
    }

    // The program message ended with this unit, cleanly (status hap_OK) or
    // with the unit's error: the connection and the evaluator hear of it,
    // the driver learns where the message ends, and a response message that
    // was begun gets its terminator, whatever the error.
    void endOfProgramMessage(Qzl_Happening status, bool tellEvaluator) {
        Qzl_Happening pmtResult = notifyPmt(status);
        if (tellEvaluator) {
            Qzl_Happening e = endOfMessage();
            if (e != hap_OK) curHap = e;
        }
        STREAM* out = h->outStream;
        Qzl_Happening r = control(out, Ioc_EOM_PARSED);
        if (r == hap_OK) {
            if (oi.response_state != 0) out->vectors->putChar(out, 0x10A);
        } else if (r != hap_deadlocked) {
            curHap = r;
            if (cmdError(r)) lexClean = 1;
        }
        if (pmtResult != hap_OK) {
            curHap = pmtResult;
            if (cmdError(pmtResult)) lexClean = 1;
        }
    }

    // The unit ended with an error or an event of the input.
    void unitFailed(Qzl_Happening s) {
        evalStatus = hap_OK;
        if (s == hap_DCAS) {
            if (h->DCASNotify) h->DCASNotify(&oi, h->DCASNotifyUserPtr);
            control(h->inStream, Ioc_RELEASE_ERROR);
            pmt = 1;
        } else if (s == hap_EOF) {
            evalStatus = hap_languageSwitch;
            endOfInput = true;
            pmt = 1;
        } else if (s == hap_unterminated || s == hap_interrupted) {
            // The driver has discarded the response already.
            curHap = s;
            if (pmt) {
                notifyPmt(s);
                Qzl_Happening e = endOfMessage();
                if (e != hap_OK) curHap = e;
            }
            control(h->inStream, Ioc_RELEASE_ERROR);
            pmt = 1;
        } else {
            curHap = s;
            if (cmdError(s))
                endMessageHere();
            else if (pmt && !h->shr->specialAction(h->shr, s))
                takePushedBackEnd();
            if (pmt) endOfProgramMessage(s, true);
        }
        const Scpi_OldModelHooks* hooks = scpi_oldModelHooks;
        if (gpib && hooks->FNotScpiString) *hooks->FNotScpiString = 0;
    }

    // True when the loop ends.
    bool leaving() {
        const Scpi_OldModelHooks* hooks = scpi_oldModelHooks;
        if (!gpib) return evalStatus == hap_languageSwitch || endsCleanlyHere();
        // Nothing more comes after the end of the input, on any connection.
        if (endOfInput) return true;
        bool init = hooks->stat_65xInit && *hooks->stat_65xInit;
        bool sw = hooks->stat_languageSwitch && *hooks->stat_languageSwitch;
        if (init || sw) {
            if (hooks->stat_languageSwitch) *hooks->stat_languageSwitch = 0;
            if (hooks->FNotScpiString) *hooks->FNotScpiString = 0;
            return true;
        }
        if (hooks->stat_65xParseComplete && *hooks->stat_65xParseComplete == 1) *hooks->stat_65xParseComplete = 2;
        return false;
    }

    // True when a program message ended cleanly and the input ends after
    // it: the pass that would read that end has nothing else to do (no
    // error to report, no debugger to tell, nothing to clean up), so the
    // loop ends here.
    bool endsCleanlyHere() {
        if (!pmt || curHap != hap_OK || lexClean || h->scpiDebug || !inputEndsHere()) return false;
        endOfInput = true;
        return true;
    }

    // One message unit, start to end.  What it calls in this file (the
    // evaluation, the response, the message's end) is inlined into it: for
    // a short query those calls cost as much as the work they do.
    [[gnu::flatten]] void pass() {
        Sdbg_Handle* dbg = h->scpiDebug;
        if (pmt) {
            oi.response_state = 0;
            tp.pos = su.rootPos;
            tp.path_count = 0;
            scpi_memRelease(su.mark, su.pool);
        }
        if (dbg && curHap != hap_OK) sdbg_info(dbg)->errorFound(dbg, curHap);
        if (lexClean) {
            scpi_lexCleanup(h->inStream);
            lexClean = 0;
        }
        if (curHap != hap_OK) {
            report(curHap);
            curHap = hap_OK;
        }
        if (dbg) sdbg_info(dbg)->commandComplete(dbg, pmt);

        Qzl_Happening unit = nextUnit(dbg);
        if (gpib && scpi_oldModelHooks->setInterface) scpi_oldModelHooks->setInterface(0);

        bool trigger = false;
        if (unit == hap_groupExecuteTrigger) {
            // A GET runs the trigger binding as a complete program message.
            evalStatus = hap_OK;
            pmt = 1;
            unit = triggerRequest();
            trigger = unit == hap_OK;
        }
        if (unit == hap_OK) {
            bool early = false;
            execute(&early, trigger);
            if (!answer()) return;
            scpi_memRelease(su.mark, su.pool);
            if (pmt) endOfProgramMessage(hap_OK, early);
        } else if (unit == hap_emptyPME) {
            if (pmt) endOfProgramMessage(hap_OK, true);
        } else {
            unitFailed(unit);
        }
    }

    // The next message unit; the end of the input taken here, as the unit
    // parser would take it, where the stream's run says it comes next.  The
    // run is asked for again at each unit that does not start in it, and at
    // every unit behind a traffic filter: the filter records what is taken
    // from the run it lent at that ask, and a recording switched between
    // units starts there; a stream stops lending to a reader that read on
    // code by code (a cleanup, a block, an expression).  A unit that starts
    // in the run is not the end: the run's end is not read a second time,
    // as the lender's task may pull it back in between.
    Qzl_Happening nextUnit(Sdbg_Handle* dbg) {
        const STREAMRun* run = ph.lexIn.run;
        if (dbg || run == nullptr || !run->holdsCode()) {
            ph.lexIn = scpi_lexInput(ph.in_did);
            if (inputEndsHere()) {
                oi.in = nullptr;
                return hap_EOF;
            }
        }
        return scpi_parseMessageElement(&ph, &pmt, dbg);
    }

    // True when the input ends here: the run is used up and the stream
    // says nothing follows it, so the end need not be read.
    bool inputEndsHere() {
        const STREAMRun* run = ph.lexIn.run;
        return run != nullptr && !run->holdsCode() && run->endFollows;
    }

    // A GET read as a message unit: an empty request for the _TRG binding.
    Qzl_Happening triggerRequest() {
        Qzl_UInt32 size = Qzl_UInt32(offsetof(Se_Fop, parmPtr) + sizeof(Se_ParmOp*));
        auto* fop = static_cast<Se_Fop*>(scpi_memAlloc(size, su.pool));
        if (fop == nullptr) return hap_systemError;
        std::memset(fop, 0, size);
        fop->subopcodes = reinterpret_cast<const Se_SubopcodeInfo*>(&fop->parmPtr[0]);
        fop->parmPtr[0] = reinterpret_cast<Se_ParmOp*>(&oi);
        oi.in = fop;
        return hap_OK;
    }
};

// The unit's record as each entry starts it: every field named, so that it
// is written once and not cleared first.
Scpi_OpInfo opInfoFor(Scpi_Handle* h, const Scpi_TreeStruct* commonRoot, Scpi_MemoryPool* pool) {
    const Scpi_Language* lang = h->languageHandle->language;
    return Scpi_OpInfo{
        .infoTreeNode = nullptr,
        .pool = pool,
        .in = nullptr,
        .out = nullptr,
        .in_stream = h->inStream,
        .out_stream = h->outStream,
        .shr = h->shr,
        .hr = h->hapreporter,
        .semEvalHandle = h->semeval,
        .scumHandle = h->scum,
        .scpi_handle = h,
        .cache = nullptr,
        .currentScpiTree = lang->tree,
        .ieeeTree = commonRoot,
        .langConf = lang->config,
        .macro_pool = nullptr,
        .comp_mem = nullptr,
        .next_parm_ptr = nullptr,
        .user_ptr = nullptr,
        .query = 0,
        .response_state = 0,
        .run_level = 0,
    };
}

// What a parse writes into the record as it goes, cleared as the set-up
// leaves it.
void clearUnitFields(Scpi_OpInfo* oi) {
    oi->infoTreeNode = nullptr;
    oi->in = nullptr;
    oi->out = nullptr;
    oi->next_parm_ptr = nullptr;
    oi->query = 0;
    oi->response_state = 0;
}

bool hasEverything(const Scpi_Handle* h) {
    return h->inStream && h->outStream && h->shr && h->hapreporter && h->semeval && h->languageHandle &&
           h->workArea;
}

// The handle's set-up, made again only after a setter cleared it; null
// when the handle lacks an object the parse needs or room for the pool.
Scpi_ParseSetUp* setUpOf(Scpi_Handle* h) {
    Scpi_ParseSetUp& s = h->parseSetUp;
    if (s.ready) return &s;
    if (!hasEverything(h)) return nullptr;
    Scpi_MemoryPool* pool = scpi_memInit(h->workArea, h->workAreaSize, nullptr);
    if (pool == nullptr) return nullptr;
    const Scpi_LanguageHandle* lh = h->languageHandle;
    const Scpi_Language* common = lh->commonLanguage;
    s.root = lh->language->tree;
    s.rootPos = scpi_xlateTree(lh->language, s.root);
    s.commonRoot = common ? scpi_xlateTree(common, common->tree) : nullptr;
    s.pool = pool;
    s.mark = scpi_memMark(pool);
    s.opInfo = opInfoFor(h, s.commonRoot, pool);
    s.keptCommon.length = 0;
    s.ready = true;
    return &s;
}

}  // namespace

Qzl_Happening scpi_parse(Scpi_Handle* h, void** result) {
    Scpi_ParseSetUp* setUp = h ? setUpOf(h) : nullptr;
    if (setUp == nullptr) return hap_systemError;

    // The parse works in the set-up's record, whose other fields stay as
    // the set-up made them; a parse entered while another runs on the same
    // handle works in a copy of its own.
    Scpi_OpInfo* outer = h->opInfo;
    Scpi_OpInfo nested;
    Scpi_OpInfo* record = &setUp->opInfo;
    if (outer) record = &(nested = *record);
    clearUnitFields(record);
    Loop loop(h, *setUp, *record);
    Scpi_OpInfo& oi = loop.oi;
    h->opInfo = &oi;
    scpi_parseOpen(&loop.ph, h->inStream, 0, &loop.tp, &oi, setUp->pool, setUp->root, setUp->commonRoot,
                   &setUp->keptCommon);
    const Scpi_OldModelHooks* hooks = scpi_oldModelHooks;
    // Asked at every entry: the answer is the connection that runs now.
    loop.gpib = hooks && hooks->connType && hooks->connType() == 0;
    if (loop.gpib && hooks->scpiDebugGpibBak) *hooks->scpiDebugGpibBak = h->inStream;

    do {
        loop.pass();
    } while (!loop.leaving());

    if (loop.gpib && hooks->stat_65xParseComplete) *hooks->stat_65xParseComplete = 0;
    h->opInfo = outer;
    if (result) *result = loop.endOfInput ? END_OF_INPUT : nullptr;
    return hap_OK;
}

namespace {

// The slot layout of a response list, kept in the handle: a query asked
// again and again takes it as it is.
const Scpi_ResponseSlots& slotsFor(Scpi_Handle* h, const Scpi_Response* list) {
    Scpi_ResponseSlots& s = h->responseSlots;
    if (s.list == list) return s;
    Qzl_UInt32 n = 0;
    Qzl_UInt32 total = 0;
    for (const Scpi_Response* r = list; r && r->format_routine; ++r, ++n)
        total += scpi_poolRound(Qzl_UInt32(r->size));
    Qzl_UInt32 head = scpi_poolRound(n * Qzl_UInt32(sizeof(Se_Parm*)));
    s = Scpi_ResponseSlots{list, n, head, head + total};
    return s;
}

}  // namespace

Qzl_Happening scpi_evalOpInfo(Scpi_OpInfo* info, Qzl_Boolean eom) {
    info->out = nullptr;
    if (info->query) {
        const Scpi_Response* list = info->infoTreeNode->treenode_info->infonode_response_info;
        const Scpi_ResponseSlots& layout = slotsFor(info->scpi_handle, list);
        if (layout.count) {
            auto* block = static_cast<char*>(scpi_memAllocRounded(layout.bytes, info->pool));
            // Without its slots a query would hand its handler nothing to fill.
            if (block == nullptr) return hap_outOfMemory;
            std::memset(block, 0, layout.bytes);
            // Each value area follows the one before it; the last one's size
            // is not needed.
            auto** slots = reinterpret_cast<Se_Parm**>(block);
            char* area = block + layout.head;
            slots[0] = reinterpret_cast<Se_Parm*>(area);
            for (Qzl_UInt32 i = 1; i < layout.count; ++i) {
                area += scpi_poolRound(Qzl_UInt32(list[i - 1].size));
                slots[i] = reinterpret_cast<Se_Parm*>(area);
            }
            info->out = slots;
        }
    }
    Qzl_Boolean queryFlag = 0;
    Se_Handle se = info->semEvalHandle;
    Qzl_Happening r = se->evaluate(se, info->in, info->out, &queryFlag, eom);
    return r == hap_resourceNotLocked ? hap_OK : r;
}

Qzl_Happening scpi_respFormatter(STREAM* out, const Scpi_Response* list, Scpi_OpInfo* info) {
    if (list == nullptr) return hap_OK;
    for (int i = 0; list[i].format_routine; ++i) {
        if (i > 0) out->vectors->putChar(out, ',');
        // No language of this system declares handles, so a list item has no builder.
        if (list[i].listable) return hap_systemError;
        void* slot = info->out ? info->out[i] : nullptr;
        Qzl_Happening r = list[i].format_routine(out, slot, list[i].character_table, info, list[i].suffix_table);
        if (r != hap_OK) return r;
    }
    return hap_OK;
}
