// Channel lists of CONFigure, FETCh?, READ? and MEASure?: (@1) to (@4) name
// channels A to D.
#include <cstring>

#include "qzl/scpi/scpi_lex.h"
#include "src/scpi/result_format.h"

Qzl_Happening scpi_buildQuillChannelListEntry(Scpi_OpInfo*, void* slot, Qzl_Boolean, STREAM* input,
                                              Scpi_MemoryPool* pool) {
    constexpr Qzl_Int16 ROOM = 255;
    auto* text = static_cast<char*>(scpi_memAlloc(ROOM + 1, pool));
    if (text == nullptr) return hap_tooMuchData;
    char* dest = text;
    Qzl_Int16 room = ROOM;
    Qzl_Happening hap = scpi_lexExpression(input, &dest, &room);
    if (hap != hap_OK) return hap;
    *dest = 0;
    scpi_memReAlloc(text, Qzl_UInt32(dest - text + 1), pool);
    Se_ParmOpString& s = static_cast<Se_Parm*>(slot)->string;
    s.dataType = SE_DATA_EXPRESSION;
    s.count = Qzl_UInt16(dest - text);
    s.value = text;
    return hap_OK;
}

Qzl_Happening Parse_ChannelList(const char* text, Se_DataType type, Qzl_Int8* entry, int) {
    if (type == SE_DATA_DEFAULT) {
        *entry = 0;
        return hap_OK;
    }
    static const char* const names[] = {"@1", "@2", "@3", "@4"};
    for (int i = 0; i < 4; ++i)
        if (text != nullptr && std::strcmp(text, names[i]) == 0) {
            *entry = Qzl_Int8(i + 1);
            return hap_OK;
        }
    return hap_illegalParmValue;
}
