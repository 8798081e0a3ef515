// The message-unit parser: header, parameters and the separator behind them.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "qzl/core/scpi_debug.h"
#include "qzl/core/scpi_status.h"
#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi_lex.h"
#include "qzl/scpi/scpi_parser.h"

const Se_DataType scpi_romDefaulted = SE_DATA_DEFAULT;

namespace {

bool isToken(Qzl_Int16 t) { return t > 0 && t <= SCPI_TOK_MNEMONIC_COLON; }
bool isParameter(Qzl_Int16 t) { return t >= SCPI_TOK_NONDECIMAL && t <= SCPI_TOK_MNEMONIC; }
bool isMnemonic(Qzl_Int16 t) { return t >= SCPI_TOK_MNEMONIC && t <= SCPI_TOK_MNEMONIC_COLON; }

// Token kind to parameter kind (-1: a macro parameter, never built).
Qzl_Index16 termToIeee(Qzl_Int16 t) {
    switch (t) {
        case SCPI_TOK_NONDECIMAL: return SCPI_KIND_NONDECIMAL;
        case SCPI_TOK_DECIMAL: return SCPI_KIND_DECIMAL;
        case SCPI_TOK_STRING: return SCPI_KIND_STRING;
        case SCPI_TOK_EXPRESSION: return SCPI_KIND_EXPRESSION;
        case SCPI_TOK_BLOCK: return SCPI_KIND_BLOCK;
        case SCPI_TOK_MNEMONIC: return SCPI_KIND_CHARACTER;
        default: return -1;
    }
}

bool hasRoutine(const Scpi_Param* p, Qzl_Index16 kind) {
    const Scpi_BuildArray* r = p->routine;
    if (r == nullptr) return false;
    switch (kind) {
        case SCPI_KIND_DECIMAL: return r->decimal != nullptr;
        case SCPI_KIND_STRING: return r->string != nullptr;
        case SCPI_KIND_CHARACTER: return r->character != nullptr;
        case SCPI_KIND_BLOCK: return r->block != nullptr;
        case SCPI_KIND_NONDECIMAL: return r->nondecimal != nullptr;
        case SCPI_KIND_EXPRESSION: return r->expression != nullptr;
    }
    return false;
}

Qzl_Happening notAllowed(Qzl_Index16 kind) {
    switch (kind) {
        case SCPI_KIND_STRING: return hap_stringNotAllowed;
        case SCPI_KIND_CHARACTER: return hap_charDataNotAllowed;
        case SCPI_KIND_BLOCK: return hap_blockNotAllowed;
        case SCPI_KIND_EXPRESSION: return hap_exprNotAllowed;
        default: return hap_numericNotAllowed;
    }
}

Qzl_Index16* tagAt(Scpi_OpInfo* info, Qzl_Int32 offset) {
    return reinterpret_cast<Qzl_Index16*>(reinterpret_cast<char*>(info->in) + offset);
}

// Defaults the position at the cursor and moves on to the next one.
void defaultPosition(const Scpi_Param* const** cursor, Scpi_OpInfo* info, Qzl_Int32* thisParm) {
    *tagAt(info, *thisParm) = -1;
    *thisParm += Qzl_Int32(SCPI_SLOT_TAG);
    *info->next_parm_ptr++ = const_cast<Se_ParmOp*>(reinterpret_cast<const Se_ParmOp*>(&scpi_romDefaulted));
    *thisParm += Qzl_Int32(scpi_valueSize(**cursor));
    ++*cursor;
}

Qzl_Happening parseParameter(const Scpi_Param* const** cursor, Qzl_Index16 kind, Scpi_OpInfo* info,
                             Qzl_Int32* thisParm) {
    if (*cursor == nullptr) return hap_tooManyParameters;
    while (!hasRoutine(**cursor, kind)) {
        if (!(**cursor)->optional) return notAllowed(kind);
        defaultPosition(cursor, info, thisParm);
        if (**cursor == nullptr) {
            *cursor = nullptr;
            return hap_tooManyParameters;
        }
    }
    *tagAt(info, *thisParm) = kind;
    *thisParm += Qzl_Int32(SCPI_SLOT_TAG);
    *info->next_parm_ptr++ = reinterpret_cast<Se_ParmOp*>(reinterpret_cast<char*>(info->in) + *thisParm);
    return hap_OK;
}

Qzl_Happening semCheckParm(const Scpi_Param* const** cursor, Scpi_OpInfo* info, Qzl_Int32* thisParm) {
    while (*cursor && **cursor) {
        if (!(**cursor)->optional) return hap_tooFewParameters;
        defaultPosition(cursor, info, thisParm);
    }
    *cursor = nullptr;
    return hap_OK;
}

Qzl_Happening build(ParserHandle* ph, Qzl_Int16 t, Scpi_InputItem* item, const Scpi_Param* p, void* slot) {
    const Scpi_BuildArray* r = p->routine;
    Scpi_OpInfo* info = ph->op_info;
    switch (t) {
        case SCPI_TOK_DECIMAL: return r->decimal(&item->decimal, info, slot, p->suffix_table);
        case SCPI_TOK_NONDECIMAL: return r->nondecimal(&item->nond, info, slot);
        case SCPI_TOK_STRING: return r->string(&item->string, info, slot);
        case SCPI_TOK_MNEMONIC: return r->character(&item->id, info, slot, ph->pool, p->character_table);
        case SCPI_TOK_BLOCK: return r->block(&item->block, info, slot, ph->compiling, ph->in_did, ph->pool);
        case SCPI_TOK_EXPRESSION: return r->expression(info, slot, ph->compiling, ph->in_did, ph->pool);
    }
    return hap_systemError;
}

// Whether four codes at a and b are the same.
bool sameFour(const LEX_CHAR* a, const LEX_CHAR* b) {
    std::uint64_t x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x == y;
}

// True when the run goes on with the kept header's codes, compared four at
// a time (a header is at least two codes: the last four overlap the ones
// before them, or the last two the first two).
bool goesOnWithKept(const STREAMRun* run, const Scpi_KeptCommonQuery* kept) {
    static_assert(sizeof(LEX_CHAR) == 2);
    const int n = kept->length;
    const LEX_CHAR* p = run->next;
    if (n == 0 || run->end.load(std::memory_order_relaxed) - p < n) return false;
    const LEX_CHAR* k = kept->codes;
    if (n < 4) {
        std::uint32_t x[2], y[2];
        std::memcpy(&x[0], p, 4);
        std::memcpy(&x[1], p + n - 2, 4);
        std::memcpy(&y[0], k, 4);
        std::memcpy(&y[1], k + n - 2, 4);
        return x[0] == y[0] && x[1] == y[1];
    }
    for (int i = 0; i + 4 < n; i += 4)
        if (!sameFour(p + i, k + i)) return false;
    return sameFour(p + n - 4, k + n - 4);
}

// The common query header a run holds whole behind a '*', kept once the
// parse has looked the same mnemonic up.
struct CommonQueryToKeep {
    int length = 0;  // 0: none
    Scpi_IDInput id;

    bool isRead(const Scpi_IDInput& read, Qzl_Index16 query) const {
        return length != 0 && query && read.index == id.index &&
               std::memcmp(read.data, id.data, size_t(id.index)) == 0;
    }
};

}  // namespace

Qzl_Happening scpi_parseMessageElement(ParserHandle* ph, Qzl_Boolean* pmt, Sdbg_Handle* dbg) {
    Scpi_OpInfo* info = ph->op_info;
    STREAM* in = ph->in_did;
    Scpi_MemoryPool* pool = ph->pool;  // kept apart from what the lexer writes
    Scpi_InputItem item;
    Qzl_Happening status = hap_OK;
    const Scpi_Param* const* cursor = nullptr;
    Qzl_Int32 thisParm = 0;
    Qzl_Index16 query = 0;
    info->in = nullptr;

    Scpi_LexInput* lexIn = &ph->lexIn;
    auto lex = [&]() { return scpi_lexNext(lexIn, &item, pool); };
    Qzl_Int16 t = lex();

    // The header.
    if (t == SCPI_TOK_WHITE) {
        t = lex();
        if (t == SCPI_TOK_GET) {
            status = hap_GETNotAllowed;
            goto error;
        }
    }
    if (t == SCPI_TOK_GET) return hap_groupExecuteTrigger;
    if (t == SCPI_TOK_STAR) {
        Scpi_KeptCommonQuery* kept = ph->kept_common;
        CommonQueryToKeep toKeep;
        if (STREAMRun* run = lexIn->run; run && !dbg) {
            // The common query the connection sent last, sent again: its
            // header taken whole, the rest read on as behind any header
            // (none is kept without a common tree).
            if (goesOnWithKept(run, kept) &&
                scpi_buildRequest(kept->node, nullptr, 1, info, pool, &thisParm, &cursor) == hap_OK) {
                query = 1;
                run->next += kept->length;  // the next read says where its code came from
                t = lex();
                goto afterHeader;
            }
            kept->length = 0;
            toKeep.length = scpi_lexQueryMnemonic(run->next, run->end.load(std::memory_order_relaxed), &toKeep.id);
            std::copy_n(run->next, toKeep.length, kept->codes);
        }
        t = lex();
        if (t != SCPI_TOK_MNEMONIC && t != SCPI_TOK_MNEMONIC_QUERY) {
            status = hap_syntax;
            goto error;
        }
        query = t == SCPI_TOK_MNEMONIC_QUERY;
        if (ph->common_language == nullptr) {
            status = hap_headerNotFound;
            goto error;
        }
        status = scpi_semCommon(&item.id, info, &thisParm, &cursor, query, pool, ph->common_language);
        if (status != hap_OK) goto error;
        if (toKeep.isRead(item.id, query)) {
            kept->node = info->infoTreeNode;
            kept->length = Qzl_Int16(toKeep.length);
        }
        t = lex();
        goto afterHeader;
    }
    if (t == SCPI_TOK_COLON) {
        scpi_semRootHead(ph->tree_pos, ph->language, scpi_mainLanguage(info));
        t = lex();
        if (!isMnemonic(t)) {
            status = hap_syntax;
            goto error;
        }
    }
    if (!isMnemonic(t)) goto endOfUnit;
    while (t == SCPI_TOK_MNEMONIC_COLON) {
        status = scpi_semHeadEle(&item.id, ph->tree_pos, info);
        if (status != hap_OK) goto error;
        t = lex();
    }
    if (t != SCPI_TOK_MNEMONIC && t != SCPI_TOK_MNEMONIC_QUERY) {
        status = hap_syntax;
        goto error;
    }
    query = t == SCPI_TOK_MNEMONIC_QUERY;
    status = scpi_semHeadComp(&item.id, info, &thisParm, &cursor, ph->tree_pos, query, pool);
    if (status != hap_OK) goto error;
    t = lex();

afterHeader:
    if (t == SCPI_TOK_WHITE) {
        t = lex();
        if (t == SCPI_TOK_TERMINATOR || t == SCPI_TOK_SEMICOLON) {
            *pmt = t == SCPI_TOK_TERMINATOR;
            goto complete;
        }
        if (!isParameter(t)) {
            status = isToken(t) ? hap_syntax : t;
            goto error;
        }
        // The parameters.
        for (;;) {
            if (t == SCPI_TOK_MACRO_PARM) {
                status = hap_validOnlyInsideMacro;
                goto error;
            }
            Qzl_Index16 kind = termToIeee(t);
            status = parseParameter(&cursor, kind, info, &thisParm);
            if (status != hap_OK) [[unlikely]]
                goto error;
            const Scpi_Param* p = *cursor;
            if (p->listable && p->listable[kind]) {
                status = hap_systemError;  // no list builders in this system
                goto error;
            }
            status = build(ph, t, &item, p, reinterpret_cast<char*>(info->in) + thisParm);
            if (status != hap_OK) [[unlikely]]
                goto error;
            t = lex();
            if (t == SCPI_TOK_WHITE) t = lex();
            thisParm += Qzl_Int32(scpi_valueSize(p));
            ++cursor;
            if (*cursor == nullptr) cursor = nullptr;
            if (t != SCPI_TOK_COMMA) break;
            t = lex();
            if (t == SCPI_TOK_WHITE) t = lex();
            if (!isParameter(t)) break;
        }
    }

endOfUnit:  // the separator or terminator behind the unit
    if (t == SCPI_TOK_TERMINATOR)
        *pmt = 1;
    else if (t == SCPI_TOK_SEMICOLON)
        *pmt = 0;
    else {
        status = hap_badMessageSep;
        goto error;
    }
complete:
    if (info->in == nullptr) return hap_emptyPME;
    if (cursor == nullptr) return hap_OK;
    status = semCheckParm(&cursor, info, &thisParm);
    if (status == hap_OK) return hap_OK;

error:  // a command error leaves the rest to the caller; others skip to the unit end
    if (!isToken(t)) status = t;
    {
        HrScpiHandle* shr = info->shr;
        if (shr && shr->specialAction(shr, status)) return status;
        if (status == hap_unterminated || status == hap_interrupted) return status;
        if (dbg) sdbg_info(dbg)->errorFound(dbg, status);
        if (shr && shr->cmdErrorChk(shr, status)) {
            if (t == SCPI_TOK_TERMINATOR || t == SCPI_TOK_GET) in->vectors->ungetChar(in);
            return status;
        }
        while (t != SCPI_TOK_SEMICOLON && t != SCPI_TOK_TERMINATOR && t != SCPI_TOK_GET) {
            t = lex();
            if (!isToken(t) &&
                ((shr && shr->specialAction(shr, t)) || t == hap_unterminated || t == hap_interrupted))
                return t;
        }
        if (t == SCPI_TOK_SEMICOLON) {
            *pmt = 0;
        } else {
            in->vectors->ungetChar(in);
            *pmt = 1;
        }
        return status;
    }
}
