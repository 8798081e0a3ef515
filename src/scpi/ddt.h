// *DDT: the device-trigger definition.  The definition is a list of at most
// six actions (*TRG, TRIGger[1|2], FETCh[1..4]?) kept in the instrument state
// as its tokens (for *DDT?) and as the action flags that the bus trigger and
// *TRG read.
#pragma once

#include "qzl/core/istate.h"
#include "qzl/core/qzl_types.h"
#include "qzl/core/semeval.h"

enum token_t : Qzl_GenericEnum {
    TOKEN_FAIL = 0,
    TOKEN_NONE = 1,
    TOKEN_TRG = 2,
    TOKEN_TRIG1 = 3,
    TOKEN_TRIG2 = 4,
    TOKEN_FETC1 = 5,
    TOKEN_FETC2 = 6,
    TOKEN_FETC3 = 7,
    TOKEN_FETC4 = 8,
};

inline constexpr int DDT_TOKENS = 10;       // tokens stored
inline constexpr int DDT_MAX_ITEMS = 6;     // items of a definition taken
inline constexpr int DDT_MAX_LENGTH = 80;   // characters of a definition

// The token of one action text (already in lower case).
token_t getToken(const char* item);
// Lower-cases `text` in place and classifies its ";"-separated items into
// `tokens` in order; the elements after the items keep their value.  An empty
// text gives the single token TOKEN_NONE.
void parse_ddt_string(char* text, token_t tokens[DDT_TOKENS]);
// Checks and stores a definition; hap_illegalParmValue leaves the stored one.
Qzl_Happening ddt(char* text, Is_Handle handle_istate);

Qzl_Happening ddt_c(Se_DataType par1type, Se_ParmOpBlock* par1raw_blockPtr, Se_ParmOpString* par1raw_stringPtr,
                    Is_Handle handle_istate);
Qzl_Happening ddt_q(Is_Handle handle_istate, Qzl_Block* resp1data);
