// *DDT and *DDT?: parsing, checking and storing the device-trigger definition.
#include "src/scpi/ddt.h"

#include <cctype>
#include <cstring>

#include "qzl/core/scum.h"
#include "src/scpi/task_buffers.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_haps.h"

namespace {

enum Keyword { KEYWORD_TRIGGER = 0, KEYWORD_FETCH = 1 };
constexpr const char* shortForm[] = {"trig", "fetc?"};
constexpr const char* longForm[] = {"trigger", "fetch?"};
// The token of digit d (1..4) of keyword k is tokenMapping[2 * (d - 1) + k]
// for the digits 1 and 2, and tokenMapping[d + 1] for the fetch digits 3, 4.
constexpr token_t tokenMapping[] = {TOKEN_TRIG1, TOKEN_FETC1, TOKEN_TRIG2, TOKEN_FETC2, TOKEN_FETC3, TOKEN_FETC4};
constexpr const char* ddtStrings[] = {"FAIL",     "NONE",   "*TRG",    "TRIGger", "TRIGger2",
                                      "FETCh?", "FETCh2?", "FETCh3?", "FETCh4?"};
constexpr int KEYWORD_PREFIX = 4;  // characters that select the keyword

token_t tokenOfDigit(Keyword k, char digit) {
    switch (digit) {
        case '1': return tokenMapping[k];
        case '2': return tokenMapping[2 + k];
        case '3': return k == KEYWORD_FETCH ? tokenMapping[4] : TOKEN_FAIL;
        default: return k == KEYWORD_FETCH ? tokenMapping[5] : TOKEN_FAIL;
    }
}

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

token_t getToken(const char* item) {
    while (*item == ' ') ++item;
    if (*item == '*') return std::strcmp(item, "*trg") == 0 ? TOKEN_TRG : TOKEN_FAIL;
    Keyword k;
    if (std::strncmp(item, shortForm[KEYWORD_TRIGGER], KEYWORD_PREFIX) == 0)
        k = KEYWORD_TRIGGER;
    else if (std::strncmp(item, shortForm[KEYWORD_FETCH], KEYWORD_PREFIX) == 0)
        k = KEYWORD_FETCH;
    else
        return TOKEN_FAIL;
    const std::size_t length = std::strlen(item);
    const std::size_t shortLength = std::strlen(shortForm[k]);
    const char* digit = std::strpbrk(item, "1234");
    if (digit == nullptr) {
        if (length > shortLength && std::strcmp(item, longForm[k]) != 0) return TOKEN_FAIL;
        return tokenMapping[k];
    }
    if (length - 1 > shortLength && !startsWith(item, longForm[k])) return TOKEN_FAIL;
    return tokenOfDigit(k, *digit);
}

void parse_ddt_string(char* text, token_t tokens[DDT_TOKENS]) {
    for (char* c = text; *c != '\0'; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    int n = 0;
    char* rest = text;
    while (n < DDT_MAX_ITEMS) {
        rest += std::strspn(rest, ";");
        if (*rest == '\0') break;
        const std::size_t itemLength = std::strcspn(rest, ";");
        const bool last = rest[itemLength] == '\0';
        rest[itemLength] = '\0';
        tokens[n++] = getToken(rest);
        if (last) break;
        rest += itemLength + 1;
    }
    if (n == 0) tokens[0] = TOKEN_NONE;
}

Qzl_Happening ddt(char* text, Is_Handle is) {
    token_t tokens[DDT_TOKENS];
    for (token_t& t : tokens) t = TOKEN_NONE;
    parse_ddt_string(text, tokens);
    Qzl_Boolean doTrg = 0;
    Qzl_Boolean doTrigger[2] = {};
    Qzl_Boolean doFetch[4] = {};
    bool fetch = false;
    bool any = false;
    for (token_t t : tokens) {
        if (t == TOKEN_FAIL) return hap_illegalParmValue;
        if (t == TOKEN_NONE) break;
        any = true;
        if (t == TOKEN_TRG) {
            doTrg = 1;
        } else if (t == TOKEN_TRIG1 || t == TOKEN_TRIG2) {
            doTrigger[t - TOKEN_TRIG1] = 1;
        } else {
            if (fetch) return hap_illegalParmValue;  // one fetch per definition
            fetch = true;
            doFetch[t - TOKEN_FETC1] = 1;
        }
    }
    if (!any) return hap_illegalParmValue;
    for (int i = 0; i < DDT_TOKENS; ++i) {
        Qzl_GenericEnum v = tokens[i];
        is->safeWrite(is, IST_ddtTokens, &v, i, QZL_TYPE_ENUM);
    }
    is->safeWrite(is, IST_getDoTrg, &doTrg, 0, QZL_TYPE_BOOLEAN);
    for (int i = 0; i < 2; ++i) is->safeWrite(is, IST_getDoTrigger, &doTrigger[i], i, QZL_TYPE_BOOLEAN);
    for (int i = 0; i < 4; ++i) is->safeWrite(is, IST_getDoFetch, &doFetch[i], i, QZL_TYPE_BOOLEAN);
    return hap_OK;
}

Qzl_Happening ddt_c(Se_DataType par1type, Se_ParmOpBlock* par1raw_blockPtr, Se_ParmOpString* par1raw_stringPtr,
                    Is_Handle handle_istate) {
    char text[DDT_MAX_LENGTH + 1] = {};
    const void* source = nullptr;
    Qzl_Int32 count = 0;
    if (par1type == SE_DATA_BLOCK && par1raw_blockPtr != nullptr) {
        source = par1raw_blockPtr->value.blockPtr;
        count = par1raw_blockPtr->value.count;
    } else if (par1type == SE_DATA_STRING && par1raw_stringPtr != nullptr) {
        source = par1raw_stringPtr->value;
        count = par1raw_stringPtr->count;
    } else {
        return hap_illegalParmValue;
    }
    if (count < 0 || count > DDT_MAX_LENGTH || (count > 0 && source == nullptr)) return hap_illegalParmValue;
    if (count > 0) std::memcpy(text, source, std::size_t(count));
    // A NUL inside a block ends the definition there, as it ends a string.
    return ddt(text, handle_istate);
}

Qzl_Happening ddt_q(Is_Handle is, Qzl_Block* resp1data) {
    char* out = scpi_resp_str;
    std::size_t used = 0;
    for (int i = 0; i < DDT_TOKENS; ++i) {
        Qzl_GenericEnum t = TOKEN_NONE;
        is->safeRead(is, IST_ddtTokens, &t, i, QZL_TYPE_ENUM);
        if (t == TOKEN_NONE) break;
        // A value outside the table (a damaged recall) reads as FAIL.
        const char* text = t >= 0 && t <= TOKEN_FETC4 ? ddtStrings[t] : ddtStrings[TOKEN_FAIL];
        if (i > 0) out[used++] = ';';
        const std::size_t n = std::strlen(text);
        std::memcpy(out + used, text, n);
        used += n;
    }
    out[used] = '\0';
    resp1data->count = Qzl_Int32(used);
    resp1data->blockPtr = reinterpret_cast<Qzl_UInt8*>(out);
    return hap_OK;
}
