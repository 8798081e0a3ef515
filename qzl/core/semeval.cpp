// Semantic evaluator: opening, handle registry, callouts, function-code checks,
// the evaluation road of one request, recall and happening reporting.
#include "qzl/core/semeval.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "qzl/core/hapreporter.h"
#include "qzl/core/istate.h"
#include "qzl/core/rlock.h"
#include "qzl/core/se_coupling.h"
#include "qzl/core/se_internal.h"

Se_Handle semevalHandle = nullptr;

// The SCPI traffic debugger registered as "scpiDebug": the evaluator only marks
// errors in the current command through its first operation, called with
// the type it has.
struct Sdbg_Handle;
struct Se_DebugView {
    void (*errorFound)(Sdbg_Handle* debugger, Qzl_Happening hap);
};

// ---- reporting and trace --------------------------------------------------------------------

void se_writeHappening(Se_Handle se, Qzl_Happening hap, const char* text) {
    if (se == nullptr || hap == hap_OK || hap == hap_hapReported) return;
    HrHandle* hr = se_hr(se);
    if (hr == nullptr) return;
    if (text == nullptr || text[0] == '\0')
        hr->write(hr, hap);
    else
        hr->writeString(hr, hap, "%s", text);
    void* debugger = *se->scpiDebugHandle;
    auto* dbg = static_cast<Se_DebugView*>(debugger);
    if (dbg != nullptr && dbg->errorFound != nullptr) dbg->errorFound(static_cast<Sdbg_Handle*>(debugger), hap);
}

void se_trace(Se_Handle se, const char* format, ...) {
    if (se == nullptr || se->verbose == nullptr) return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    se->verbose(se->vPar, line);
}

// ---- function codes ---------------------------------------------------------------------------

static const Se_FcodeGroup* groupOf(const Se_Info* info, Se_Fcode fcode) {
    if (info == nullptr || fcode == nullptr) return nullptr;
    for (const Se_FcodeGroup* g = info->allGroups; g != nullptr; g = g->next) {
        Se_FcodeNumber n = fcode->fcodeId;
        if (n >= g->fSNumber && n - g->fSNumber < g->numFcodes)
            return g->allFcodes[n - g->fSNumber] == fcode ? g : nullptr;
    }
    return nullptr;
}

Se_Fcode se_fcodeOfNumber(Se_Handle se, Se_FcodeNumber number) {
    if (se == nullptr || se->seInfo == nullptr) return nullptr;
    for (const Se_FcodeGroup* g = se->seInfo->allGroups; g != nullptr; g = g->next)
        if (number >= g->fSNumber && number - g->fSNumber < g->numFcodes) return g->allFcodes[number - g->fSNumber];
    return nullptr;
}

static Qzl_Boolean se_validFcode(Se_Handle se, Se_Fcode fcode) {
    if (fcode == nullptr) return 1;
    return se != nullptr && groupOf(se->seInfo, fcode) != nullptr;
}

const char* se_fcodeName(Se_Handle se, Se_Fcode fcode) {
    if (fcode == nullptr) return "null";
    const Se_FcodeGroup* g = se != nullptr ? groupOf(se->seInfo, fcode) : nullptr;
    if (g == nullptr || g->seFcodeNames == nullptr) return "";
    const char* name = g->seFcodeNames[fcode->fcodeId - g->fSNumber];
    return name != nullptr ? name : "";
}

static const char* se_getFcodeName(Se_Handle se, Se_Fcode fcode) { return se_fcodeName(se, fcode); }

static Se_Fcode se_convertFcodeName(Se_Handle se, const char* name) {
    if (se == nullptr || se->seInfo == nullptr || name == nullptr) return nullptr;
    for (const Se_FcodeGroup* g = se->seInfo->allGroups; g != nullptr; g = g->next) {
        if (g->seFcodeNames == nullptr) continue;
        for (Qzl_Int32 i = 0; i < g->numFcodes; ++i)
            if (g->seFcodeNames[i] != nullptr && std::strcmp(g->seFcodeNames[i], name) == 0)
                return g->allFcodes[i];
    }
    return nullptr;
}

static Se_FcodeNumber se_getFcodeID(Se_Handle, Se_Fcode fcode) {
    return fcode != nullptr ? fcode->fcodeId : -1;
}

// ---- handles and callouts -------------------------------------------------------------------------

// Position of the first equal name among all maxHandles names (position 0 is
// the evaluator's own, empty name); maxHandles when the name is not listed.
static Qzl_UInt16 handlePosition(Se_Handle se, const char* name) {
    const Se_Info* info = se->seInfo;
    if (name == nullptr || info->se_handleNameTbl == nullptr) return info->maxHandles;
    for (Qzl_UInt16 i = 0; i < info->maxHandles; ++i) {
        const char* entry = info->se_handleNameTbl[i];
        if (entry == nullptr) break;
        if (std::strcmp(entry, name) == 0) return i;
    }
    return info->maxHandles;
}

static Qzl_Happening se_registerHandle(Se_Handle se, const char* name, void* handle) {
    if (se == nullptr) return hap_fail;
    Qzl_UInt16 i = handlePosition(se, name);
    if (i >= se->seInfo->maxHandles) return hap_fail;
    se->handleList[i] = handle;
    return hap_OK;
}

static Qzl_Happening se_getHandle(Se_Handle se, const char* name, void** handle) {
    if (handle != nullptr) *handle = nullptr;
    if (se == nullptr) return hap_fail;
    Qzl_UInt16 i = handlePosition(se, name);
    if (i >= se->seInfo->maxHandles) return hap_fail;
    if (handle != nullptr) *handle = se->handleList[i];
    return hap_OK;
}

static std::array<Qzl_FunctionEntry, 3> functionNames(Se_Handle se) {
    return {{{"verbose", {&se->verbose, &se->vPar}},
             {"startFcode", {&se->startFcode, &se->startFcodePar}},
             {"endFcode", {&se->endFcode, &se->endFcodePar}}}};
}

static Qzl_Happening se_registerFunction(Se_Handle se, const char* name, const Qzl_Callback& function,
                                         void* parameter) {
    if (se == nullptr) return hap_systemError;
    return qzl_registerFunction(functionNames(se), name, function, parameter, hap_systemError);
}

static Qzl_Callback se_getFunction(Se_Handle se, const char* name, void** parameter) {
    if (se == nullptr) {
        if (parameter != nullptr) *parameter = nullptr;
        return nullptr;
    }
    return qzl_getFunction(functionNames(se), name, parameter);
}

static Qzl_Happening se_enableIstateLocking(Se_Handle se, Qzl_Boolean on) {
    if (se == nullptr) return hap_fail;
    se->istateLock = on ? 1 : 0;
    return hap_OK;
}

static Se_SubopIndex se_calcFlatSubopIndex(Se_Handle se, const Is_IdStruct* d,
                                           const Se_SubopcodeInfo* subops) {
    Is_Handle is = se != nullptr ? se_is(se) : nullptr;
    if (is == nullptr) return -1;
    return is->calcFlatSubopIndex(is, d, subops);
}

// ---- resource locks -----------------------------------------------------------------------------

static const Se_EngineBody* bodyOf(Se_Fcode fcode, Se_Operation op) {
    return op == SE_COMMAND ? fcode->command : fcode->query;
}

static void lockBody(Se_Handle se, const Se_EngineBody* body) {
    auto* rl = static_cast<Rlock_Handle>(*se->rLockHandle);
    if (rl != nullptr && body->lock != nullptr) rl->lockResources(rl, body->lock);
}

static void unlockBody(Se_Handle se, const Se_EngineBody* body) {
    auto* rl = static_cast<Rlock_Handle>(*se->rLockHandle);
    if (rl != nullptr && body->lock != nullptr) rl->unlockResources(rl, body->lock);
}

static Qzl_Happening lockOrUnlock(Se_Handle se, Se_Fcode fcode, Se_Operation op, bool lock) {
    if (se == nullptr) return hap_fail;
    auto* rl = static_cast<Rlock_Handle>(*se->rLockHandle);
    if (rl == nullptr) return hap_OK;
    if (fcode == nullptr || !se_validFcode(se, fcode)) return hap_fail;
    const Se_EngineBody* body = bodyOf(fcode, op);
    if (body == nullptr) return hap_fail;
    if (body->lock == nullptr) return hap_OK;  // the code locks nothing
    return lock ? rl->lockResources(rl, body->lock) : rl->unlockResources(rl, body->lock);
}

static Qzl_Happening se_lockFunction(Se_Handle se, Se_Fcode fcode, Se_Operation op) {
    return lockOrUnlock(se, fcode, op, true);
}

static Qzl_Happening se_unlockFunction(Se_Handle se, Se_Fcode fcode, Se_Operation op) {
    return lockOrUnlock(se, fcode, op, false);
}

// ---- evaluation ------------------------------------------------------------------------------------

static Qzl_Happening runCommand(Se_Handle se, const Se_Fop* fop, Se_Parm** answers, bool all) {
    Se_Fcode fcode = fop->functionCode;
    const Se_EngineBody* body = fcode->command;
    if (body == nullptr) return hap_fail;
    lockBody(se, body);
    Qzl_Happening result = hap_OK;
    switch (body->access & SE_ENGINE_MASK) {
        case SE_SET_ENGINE: {
            const Se_SetEngBody* set = body->engine.set;
            if (set == nullptr) {
                result = hap_systemError;
            } else if (!all) {
                result = se_setEngine(se, set, fop, false, body->access);
            } else {
                if (set->coupling != nullptr) result = se->coupling->resolver(se->coupling, fcode, set->coupling);
                if (result == hap_OK) result = se_setEngine(se, set, fop, true, body->access);
            }
            break;
        }
        case SE_NATC_ENGINE:
            if (all)
                result = body->engine.stub != nullptr ? body->engine.stub(se_is(se), se->handleList, fop, answers)
                                                      : hap_systemError;
            break;
        default:
            result = hap_systemError;
            break;
    }
    if (result != hap_resourceNotLocked) unlockBody(se, body);
    return result;
}

static Qzl_Happening runQuery(Se_Handle se, const Se_Fop* fop, Se_Parm** answers, bool all) {
    Se_Fcode fcode = fop->functionCode;
    const Se_EngineBody* body = fcode->query;
    if (body == nullptr || !all) return hap_fail;
    lockBody(se, body);
    Qzl_Happening result;
    switch (body->access & SE_ENGINE_MASK) {
        case SE_QUERY_ENGINE:
            if (fcode->command == nullptr || (fcode->command->access & SE_ENGINE_MASK) != SE_SET_ENGINE ||
                fcode->command->engine.set == nullptr)
                result = hap_systemError;
            else
                result = se_queryEngine(se, fcode->command->engine.set, fop, answers, body->access);
            break;
        case SE_NATC_ENGINE:
            result = body->engine.stub != nullptr ? body->engine.stub(se_is(se), se->handleList, fop, answers)
                                                  : hap_systemError;
            break;
        default:
            result = hap_systemError;
            break;
    }
    if (result != hap_resourceNotLocked) unlockBody(se, body);
    return result;
}

static Qzl_Happening evaluateProper(Se_Handle se, const Se_Fop* fop, Se_Parm** answers,
                                    Qzl_Boolean* queryFlag, Qzl_Boolean eom, bool all) {
    Qzl_Happening engineResult = hap_OK;
    Qzl_Happening overall = hap_OK;
    if (se_hr(se) == nullptr) return hap_fail;
    Se_Fcode fcode = fop != nullptr ? fop->functionCode : nullptr;
    if (!se_validFcode(se, fcode)) return hap_fail;

    if (fcode != nullptr) {
        if (se->verbose != nullptr) {
            const char* name = se_fcodeName(se, fcode);
            const char* op = fop->operation == SE_COMMAND ? "SE_COMMAND" : "SE_QUERY";
            if (name[0] != '\0')
                se_trace(se, "se_evaluateSomeOrAll(%s,FCOD_%s,eomFlag=%s)\n", op, name, eom ? "TRUE" : "FALSE");
            else
                se_trace(se, "se_evaluateSomeOrAll(%s,FCOD_#%ld,eomFlag=%s)\n", op,
                         static_cast<long>(fcode->fcodeId), eom ? "TRUE" : "FALSE");
        }
        se->queryFlag = queryFlag;
        engineResult = fop->operation == SE_COMMAND ? runCommand(se, fop, answers, all)
                                                    : runQuery(se, fop, answers, all);
    }

    if (eom && all) {
        Qzl_Happening h = se->coupling->eom(se->coupling);
        if (h != hap_OK) {
            se_writeHappening(se, h, nullptr);
            overall = hap_hapReported;
        }
        if (se->seInfo->eomRoutine != nullptr) {
            h = se->seInfo->eomRoutine(se_is(se), se->handleList, nullptr, nullptr);
            if (h != hap_OK) {
                se_writeHappening(se, h, nullptr);
                overall = hap_hapReported;
            }
        }
    }
    return engineResult != hap_OK ? engineResult : overall;
}

static Qzl_Happening evaluateWrapped(Se_Handle se, const Se_Fop* fop, Se_Parm** answers,
                                     Qzl_Boolean* queryFlag, Qzl_Boolean eom, bool all) {
    if (se == nullptr) return hap_fail;
    Se_Fcode fcode = fop != nullptr ? fop->functionCode : nullptr;
    Se_Operation op = fop != nullptr ? fop->operation : SE_COMMAND;
    Se_EvaluateHowMuch howMuch = all ? SE_EVALUATE_ALL : SE_EVALUATE_SET_ISTATE_ONLY;
    if (se->startFcode != nullptr) se->startFcode(se->startFcodePar, se, fcode, howMuch, eom, op);
    Qzl_Happening result = evaluateProper(se, fop, answers, queryFlag, eom, all);
    if (se->endFcode != nullptr) se->endFcode(se->endFcodePar, se, fcode, howMuch, eom, op, result);
    return result;
}

static Qzl_Happening se_evaluate(Se_Handle se, const Se_Fop* fop, Se_Parm** answers, Qzl_Boolean* queryFlag,
                                 Qzl_Boolean eom) {
    return evaluateWrapped(se, fop, answers, queryFlag, eom, true);
}

static Qzl_Happening se_evaluateBumpedValues(Se_Handle se, const Se_Fop* fop) {
    return evaluateWrapped(se, fop, nullptr, nullptr, 0, false);
}

// ---- recall ------------------------------------------------------------------------------------------

static Qzl_Happening se_recall(Se_Handle se, const Se_Fcode* const* list) {
    if (se == nullptr || se->seInfo == nullptr) return hap_fail;
    if (list == nullptr) return hap_OK;
    static const Se_Fop emptyFop = {};
    for (; *list != nullptr; ++list) {
        Se_Fcode fcode = **list;
        if (fcode == nullptr || !se_validFcode(se, fcode)) return hap_fail;
        const Se_EngineBody* body = fcode->command;
        if (body == nullptr) return hap_fail;
        Se_NaturalCEngine stub = nullptr;
        switch (body->access & SE_ENGINE_MASK) {
            case SE_SET_ENGINE:
                stub = body->engine.set != nullptr ? body->engine.set->natCEngine : nullptr;
                break;
            case SE_NATC_ENGINE:
                stub = body->engine.stub;
                break;
            default:
                return hap_fail;
        }
        if (stub == nullptr) return hap_fail;
        Se_Parm* noAnswer = nullptr;
        Qzl_Happening h = stub(se_is(se), se->handleList, &emptyFop, &noAnswer);
        if (h != hap_OK) return h;
    }
    return hap_OK;
}

// ---- open and close ------------------------------------------------------------------------------------

static Qzl_Int32 se_getRev(Se_Handle) { return SE_REVISION; }

static void se_close(Se_Handle se) {
    if (se == nullptr) return;
    // Everything was taken from the manager the evaluator was opened with (kept by the coupling handle).
    MemoryHandle mm = se->coupling->mmgr;
    se->coupling->close(se->coupling);
    if (se->queryStrPtr != nullptr) mm->free(mm, se->queryStrPtr);
    mm->free(mm, se->handleList);
    if (semevalHandle == se) semevalHandle = nullptr;
    mm->free(mm, se);
}

static const Se_HandleRec romHandle = {
    se_getRev, se_close, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot,
    se_evaluate, se_evaluateBumpedValues, se_registerHandle, se_lockFunction, se_unlockFunction,
    se_calcFlatSubopIndex, se_getHandle,
    nullptr, nullptr, nullptr,  // bump-flag slots: filled by the coupling handle
    se_enableIstateLocking, se_getFcodeID, se_recall, se_validFcode,
    qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot,
    se_registerFunction, se_getFunction, se_getFcodeName, se_convertFcodeName,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr,
    1,  // istateLock
    nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

Se_Handle se_open(MemoryHandle mgr, const Se_Info* table) {
    if (mgr == nullptr || table == nullptr || table->getRev == nullptr) return nullptr;
    Qzl_Int32 rev = table->getRev(table);
    if (rev - rev % 100 != SE_REVISION - SE_REVISION % 100) return nullptr;
    Qzl_UInt16 n = table->maxHandles;
    if (n == 0 || table->seHandleId >= n || table->istateHandleId >= n || table->rLockHandleId >= n ||
        table->memHandleId >= n || table->hrHandleId >= n || table->scpiDebugHandleId >= n)
        return nullptr;

    auto* se = static_cast<Se_Handle>(mgr->malloc(mgr, sizeof(Se_HandleRec)));
    if (se == nullptr) return nullptr;
    *se = romHandle;
    se->handleList = static_cast<void**>(mgr->malloc(mgr, n * sizeof(void*)));
    if (se->handleList == nullptr) {
        mgr->free(mgr, se);
        return nullptr;
    }
    for (Qzl_UInt16 i = 0; i < n; ++i) se->handleList[i] = nullptr;
    se->handleList[table->seHandleId] = se;
    se->handleList[table->memHandleId] = mgr;
    se->istateHandle = &se->handleList[table->istateHandleId];
    se->rLockHandle = &se->handleList[table->rLockHandleId];
    se->memHandle = &se->handleList[table->memHandleId];
    se->hrHandle = &se->handleList[table->hrHandleId];
    se->scpiDebugHandle = &se->handleList[table->scpiDebugHandleId];
    se->seInfo = table;
    se->coupling = se_couplingOpen(se, mgr);
    if (se->coupling == nullptr) {
        mgr->free(mgr, se->handleList);
        mgr->free(mgr, se);
        return nullptr;
    }
    return se;
}
