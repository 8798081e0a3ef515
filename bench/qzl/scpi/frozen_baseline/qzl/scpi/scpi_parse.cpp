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
    Scpi_Handle* h;
    Scpi_OpInfo oi{};
    Scpi_MemoryPool* pool = nullptr;
    char* mark = nullptr;
    TreePosInfo tp{};
    ParserHandle ph{};
    const Scpi_TreeStruct* root = nullptr;
    const Scpi_TreeNodeStruct* trg = nullptr;
    Qzl_Boolean trgQuery = 0;
    Qzl_Boolean pmt = 1;
    Qzl_Boolean lexClean = 0;
    Qzl_Happening curHap = hap_OK;
    Qzl_Happening evalStatus = hap_OK;
    bool gpib = false;
    bool endOfInput = false;
    void** handleList = nullptr;
    char commandText[COMMAND_TEXT]{};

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

    Qzl_Happening runTrg() {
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
            scpi_respFormatter(out, oi.infoTreeNode->treenode_info->infonode_response_info, &oi, handleList);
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
        if (!gpib) return evalStatus == hap_languageSwitch;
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

    void pass() {
        Sdbg_Handle* dbg = h->scpiDebug;
        const Scpi_Language* lang = h->languageHandle->language;
        if (pmt) {
            oi.response_state = 0;
            scpi_semRootHead(&tp, root, lang);
            scpi_memRelease(mark, pool);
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

        handleList = nullptr;
        Qzl_Happening unit = scpi_parseMessageElement(&ph, &pmt, dbg, nullptr, &handleList);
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
            scpi_memRelease(mark, pool);
            if (pmt) endOfProgramMessage(hap_OK, early);
        } else if (unit == hap_emptyPME) {
            if (pmt) endOfProgramMessage(hap_OK, true);
        } else {
            unitFailed(unit);
        }
    }

    // A GET read as a message unit: an empty request for the _TRG binding.
    Qzl_Happening triggerRequest() {
        Qzl_UInt32 size = Qzl_UInt32(offsetof(Se_Fop, parmPtr) + sizeof(Se_ParmOp*));
        auto* fop = static_cast<Se_Fop*>(scpi_memAlloc(size, pool));
        if (fop == nullptr) return hap_systemError;
        std::memset(fop, 0, size);
        fop->subopcodes = reinterpret_cast<const Se_SubopcodeInfo*>(&fop->parmPtr[0]);
        fop->parmPtr[0] = reinterpret_cast<Se_ParmOp*>(&oi);
        oi.in = fop;
        return hap_OK;
    }
};

}  // namespace

Qzl_Happening scpi_parse(Scpi_Handle* h, void** result) {
    if (h == nullptr || !h->inStream || !h->outStream || !h->shr || !h->hapreporter || !h->semeval ||
        !h->languageHandle || !h->workArea)
        return hap_systemError;
    Scpi_LanguageHandle* lh = h->languageHandle;
    const Scpi_TreeStruct* commonRoot =
        lh->commonLanguage ? scpi_xlateTree(lh->commonLanguage, lh->commonLanguage->tree) : nullptr;

    Loop loop;
    loop.h = h;
    loop.root = lh->language->tree;
    Scpi_OpInfo& oi = loop.oi;
    oi.in_stream = h->inStream;
    oi.out_stream = h->outStream;
    oi.shr = h->shr;
    oi.hr = h->hapreporter;
    oi.semEvalHandle = h->semeval;
    oi.scumHandle = h->scum;
    oi.scpi_handle = h;
    oi.currentScpiTree = lh->language->tree;
    oi.ieeeTree = commonRoot;
    oi.langConf = lh->language->config;
    if (scpi_memInit(h->workArea, h->workAreaSize, &loop.pool) == nullptr) return hap_systemError;
    oi.pool = loop.pool;
    loop.mark = scpi_memMark(loop.pool);
    loop.trg = scpi_treeFindTrg(commonRoot, &loop.trgQuery, nullptr);
    h->opInfo = &oi;
    scpi_parseOpen(&loop.ph, h->inStream, 0, &loop.tp, &oi, loop.pool, nullptr, loop.root, commonRoot);
    const Scpi_OldModelHooks* hooks = scpi_oldModelHooks;
    loop.gpib = hooks && hooks->connType && hooks->connType() == 0;
    if (loop.gpib && hooks->scpiDebugGpibBak) *hooks->scpiDebugGpibBak = h->inStream;

    do {
        loop.pass();
    } while (!loop.leaving());

    if (loop.gpib && hooks->stat_65xParseComplete) *hooks->stat_65xParseComplete = 0;
    h->opInfo = nullptr;
    if (result) *result = loop.endOfInput ? END_OF_INPUT : nullptr;
    return hap_OK;
}

Qzl_Happening scpi_evalOpInfo(Scpi_OpInfo* info, Qzl_Boolean eom) {
    info->out = nullptr;
    if (info->query) {
        const Scpi_Response* list = info->infoTreeNode->treenode_info->infonode_response_info;
        Qzl_UInt32 n = 0;
        Qzl_UInt32 total = 0;
        for (const Scpi_Response* r = list; r && r->format_routine; ++r, ++n)
            total += scpi_poolRound(Qzl_UInt32(r->size));
        if (n) {
            Qzl_UInt32 head = scpi_poolRound(n * Qzl_UInt32(sizeof(Se_Parm*)));
            auto* block = static_cast<char*>(scpi_memAlloc(head + total, info->pool));
            // Without its slots a query would hand its handler nothing to fill.
            if (block == nullptr) return hap_outOfMemory;
            std::memset(block, 0, head + total);
            auto** slots = reinterpret_cast<Se_Parm**>(block);
            char* area = block + head;
            for (Qzl_UInt32 i = 0; i < n; ++i) {
                slots[i] = reinterpret_cast<Se_Parm*>(area);
                area += scpi_poolRound(Qzl_UInt32(list[i].size));
            }
            info->out = slots;
        }
    }
    Qzl_Boolean queryFlag = 0;
    Se_Handle se = info->semEvalHandle;
    Qzl_Happening r = se->evaluate(se, info->in, info->out, &queryFlag, eom);
    return r == hap_resourceNotLocked ? hap_OK : r;
}

Qzl_Happening scpi_respFormatter(STREAM* out, const Scpi_Response* list, Scpi_OpInfo* info, void**) {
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
