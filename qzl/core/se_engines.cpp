// The evaluator's set and query engines: one parameter block per parameter,
// the action chosen from the parameter's tail by the request's data type.
// Every failure but the last is reported here; the last one is returned.
#include "qzl/core/istate.h"
#include "qzl/core/se_internal.h"

namespace {

// fillBlock copies this over the block for each parameter, so nothing carries over from the one
// before, such as an alternative set function or a value block.
constexpr Se_SetPdb emptySetPdb = {};

// The five value buffers of one parameter, large enough for any numeric type.
struct ValueBuffers {
    // The alignment applies to each of the five arrays, so a typed pointer to any of them is
    // properly aligned.
    alignas(16) Qzl_UInt8 old[16], next[16], tmp[16], hi[16], lo[16];
};

// The block points into the buffers and does not own them, so they must live as long as the block
// does. Both engines declare the two side by side for each parameter. The limit happenings set
// here are defaults that an action may replace before it clips.
void fillBlock(Se_SetPdb* pdb, ValueBuffers* v, Se_Handle se, Is_Handle is, const Se_Fop* fop,
               const Se_Parm* parm, const Se_ParHead* head, Se_EngineAccess access) {
    *pdb = emptySetPdb;
    pdb->se = se;
    pdb->is = is;
    pdb->hr = se_hr(se);
    pdb->fop = fop;
    pdb->fopPar = parm;
    pdb->romPar = head;
    pdb->ops = fop->subopcodes;
    pdb->oldP.any = v->old;
    pdb->newP.any = v->next;
    pdb->tmpP.any = v->tmp;
    pdb->hiP.any = v->hi;
    pdb->loP.any = v->lo;
    pdb->upperLimitHap = hap_argOutOfRange;
    pdb->lowerLimitHap = hap_argOutOfRange;
    pdb->doValid = (access & SE_DO_VALID) != 0;
}

// Unpacks the attribute word into separate flags, which se_doClip tests later. A null word selects
// a fixed default set.
void setAttributes(Se_SetPdb* pdb, const Se_Attributes* a) {
    if (a == nullptr) {
        pdb->fld.attrV = {0, 1, 1};
        return;
    }
    pdb->fld.attrV.clip = (*a & SE_ATTR_CLIP) != 0;
    pdb->fld.attrV.limErr = (*a & SE_ATTR_LIMERR) != 0;
    pdb->fld.attrV.autoCycle = (*a & SE_ATTR_AUTOCYCLE) != 0;
}

// Keeps the newest failure and reports the one it replaces.
void chain(Se_Handle se, Qzl_Happening* kept, Qzl_Happening h) {
    // A success leaves the kept failure alone, so a good parameter cannot hide an earlier bad one.
    // With failures A, B and C in turn, A and B are written and C is left for the caller.
    if (h == hap_OK) return;
    if (*kept != hap_OK) se_writeHappening(se, *kept, nullptr);
    *kept = h;
}

// Ends an engine at once: the kept failure is reported, this one returned.
Qzl_Happening endAtOnce(Se_Handle se, Qzl_Happening kept, Qzl_Happening h) {
    if (kept != hap_OK) se_writeHappening(se, kept, nullptr);
    return h;
}

// The counts must match exactly. After a success, the request's parameter list can be indexed with
// the body's own count.
Qzl_Happening countCheck(Qzl_UInt16 given, Qzl_UInt16 wanted) {
    if (given < wanted) return hap_tooFewParameters;
    if (given > wanted) return hap_tooManyParameters;
    return hap_OK;
}

// The set action of the request parameter's data type, with the block's
// value block, mask, attributes and step count filled; null with *failure set.
Se_Action selectSetAction(Se_SetPdb* pdb, const Se_ParTail* tail, Qzl_Happening* failure) {
    *failure = hap_fail;
    // A missing definition, or one without an action, ends as hap_fail, while a data type outside
    // the switch changes the failure to hap_systemError.
    switch (pdb->fopPar->dataType) {
        case SE_DATA_STRING:
        case SE_DATA_EXPRESSION:
        case SE_DATA_CHARACTER:
        case SE_DATA_NUMERIC:
        case SE_DATA_ENUM:
        case SE_DATA_BOOLEAN:
            // All direct values share one definition. No value block is set for them because the
            // action takes the value from the request itself.
            if (tail->setOp == nullptr) return nullptr;
            setAttributes(pdb, tail->setOp->attributes);
            return tail->setOp->action;
        case SE_DATA_MIN:
        case SE_DATA_MAX:
        case SE_DATA_DEFAULT: {
            Se_DataType t = pdb->fopPar->dataType;
            const Se_MinMaxDef* m = t == SE_DATA_MIN ? tail->minOp : t == SE_DATA_MAX ? tail->maxOp : tail->defOp;
            if (m == nullptr) return nullptr;
            // The action does not look up the definition again. It reads the value block and mask
            // from here, so both must be in place before it is called.
            pdb->fld.desc = m->valueBlock;
            pdb->fld.mask = m->subopMask;
            setAttributes(pdb, nullptr);
            return m->action;
        }
        case SE_DATA_STEP:
        case SE_DATA_RPG: {
            bool step = pdb->fopPar->dataType == SE_DATA_STEP;
            const Se_StepRpg* s = step ? tail->stepOp : tail->rpgOp;
            if (s == nullptr) return nullptr;
            pdb->fld.desc = s->valueBlock;
            pdb->fld.mask = s->subopMask;
            // The request supplies how many steps to take, and the value block supplies the size
            // of one step.
            pdb->fld.steps = step ? pdb->fopPar->step.value : pdb->fopPar->rpg.value;
            setAttributes(pdb, s->attributes);
            return s->action;
        }
        default:
            *failure = hap_systemError;
            return nullptr;
    }
}

}  // namespace

// Sets the parameters one after another, each with a fresh block, and then calls the body's own
// function if asked to. Nothing here undoes parameters already written when a later one fails.
Qzl_Happening se_setEngine(Se_Handle se, const Se_SetEngBody* body, const Se_Fop* fop, bool callStub,
                           Se_EngineAccess access) {
    Is_Handle is = se_is(se);
    if (is == nullptr) return hap_systemError;
    Qzl_Happening kept = countCheck(fop->nparms, body->nparameters);
    if (kept != hap_OK) return kept;

    for (Qzl_UInt16 i = 0; i < body->nparameters; ++i) {
        const Se_ParHead* head = body->parameters[i];
        const Se_Parm* parm = se_parm(fop->parmPtr[i]);
        if (head == nullptr || head->isid == nullptr || parm == nullptr)
            return endAtOnce(se, kept, hap_systemError);
        ValueBuffers values;
        Se_SetPdb pdb;
        fillBlock(&pdb, &values, se, is, fop, parm, head, access);
        // Turns the request's subopcodes into the flat element index used for state access and for
        // value tables. A negative result means that a subopcode is out of range.
        pdb.masterOp = is->calcFlatSubopIndex(is, *head->isid, fop->subopcodes);
        if (pdb.masterOp < 0) return endAtOnce(se, kept, hap_subopOutOfRange);
        if (head->info == nullptr) return endAtOnce(se, kept, hap_fail);
        Qzl_Happening failure;
        Se_Action action = selectSetAction(&pdb, head->info, &failure);
        if (action == nullptr) return endAtOnce(se, kept, failure);
        // A failed action does not end the loop, so the remaining parameters are still set. Only
        // faults found before the action, such as a missing definition or a bad subopcode, end the
        // engine at once.
        chain(se, &kept, action(&pdb));
    }

    // Runs even when a parameter has failed. Its own failure then becomes the returned one, and
    // the kept one is written first.
    if (callStub && body->natCEngine != nullptr) {
        Qzl_Happening h = body->natCEngine(is, se->handleList, fop, nullptr);
        if (h != hap_OK) return endAtOnce(se, kept, h);
    }
    return kept;
}

Qzl_Happening se_queryEngine(Se_Handle se, const Se_SetEngBody* body, const Se_Fop* fop,
                             Se_Parm** answers, Se_EngineAccess access) {
    Is_Handle is = se_is(se);
    if (is == nullptr) return hap_systemError;
    // A query may come without any parameters, which asks for the present value of each. If it has
    // some, their count must match.
    Qzl_Happening kept = fop->nparms == 0 ? hap_OK : countCheck(fop->nparms, body->nparameters);
    if (kept != hap_OK) return kept;

    for (Qzl_UInt16 i = 0; i < body->nparameters; ++i) {
        const Se_ParHead* head = body->parameters[i];
        // Stays null for a query without parameters, and the query type below then falls back to
        // SE_DATA_DEFAULT, the present value.
        const Se_Parm* parm = fop->nparms != 0 ? se_parm(fop->parmPtr[i]) : nullptr;
        if (head == nullptr || head->isid == nullptr) return endAtOnce(se, kept, hap_systemError);
        ValueBuffers values;
        Se_SetPdb pdb;
        fillBlock(&pdb, &values, se, is, fop, parm, head, access);
        pdb.newP.any = pdb.tmpP.any = pdb.hiP.any = pdb.loP.any = nullptr;  // a query reads only
        pdb.masterOp = is->calcFlatSubopIndex(is, *head->isid, fop->subopcodes);
        if (pdb.masterOp < 0) return endAtOnce(se, kept, hap_subopOutOfRange);
        const Se_ParTail* tail = head->info;
        if (tail == nullptr) return endAtOnce(se, kept, hap_fail);

        Se_DataType queryType = parm != nullptr ? parm->dataType : SE_DATA_DEFAULT;
        if (queryType == SE_DATA_DEFAULT) {
            setAttributes(&pdb, tail->setOp != nullptr ? tail->setOp->attributes : nullptr);
        } else if (queryType == SE_DATA_MIN || queryType == SE_DATA_MAX) {
            // For a limit query the block is given the limit's value block and mask, from which
            // the query action fills the answer.
            const Se_MinMaxDef* m = queryType == SE_DATA_MIN ? tail->minOp : tail->maxOp;
            if (m == nullptr) return endAtOnce(se, kept, hap_fail);
            pdb.fld.desc = m->valueBlock;
            pdb.fld.mask = m->subopMask;
        } else {
            // Only the present value, the minimum and the maximum can be queried. A step, knob or
            // plain value type is refused.
            return endAtOnce(se, kept, hap_queryGenError);
        }
        if (tail->queryOp == nullptr) return endAtOnce(se, kept, hap_fail);
        // Answers run parallel to the parameters, so answer i belongs to parameter i. When a later
        // parameter fails, the answers filled before it stay filled.
        Se_Parm* answer = answers != nullptr ? answers[i] : nullptr;
        if (answer == nullptr) return endAtOnce(se, kept, hap_systemError);
        chain(se, &kept, tail->queryOp(&pdb, queryType, answer));
    }
    return kept;
}
