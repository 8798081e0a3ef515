// DIAGnostic:HW:PEEK and DIAGnostic:HW:POKE: single items, blocks written
// item by item, and the three block formatters of the peek queries.
#include "src/scpi/diag_peek_poke.h"

#include "platform/board_host_map.h"
#include "platform/bus.h"
#include "qzl/core/semeval.h"
#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi.h"
#include "qzl/scpi/scpi_conv.h"
#include "src/scpi/result_format.h"
#include "src/vrex_tabs/stubs_table.h"

bool diag_busRangeOpen(Qzl_UInt32 address, Qzl_UInt32 count, int width) {
    if (address % Qzl_UInt32(width) != 0) return false;
    uint64_t bytes = uint64_t(count == 0 ? 1 : count) * uint64_t(width);
    return busWindowHolds(address, bytes);
}

namespace {

Qzl_UInt32 readItem(Qzl_UInt32 address, int width) {
    switch (width) {
        case 1: return busRead8(address);
        case 2: return busRead16(address);
        default: return busRead32(address);
    }
}

void writeItem(Qzl_UInt32 address, int width, Qzl_UInt32 value) {
    switch (width) {
        case 1: busWrite8(address, Qzl_UInt8(value)); break;
        case 2: busWrite16(address, Qzl_UInt16(value)); break;
        default: busWrite32(address, value); break;
    }
}

template <class T>
Qzl_Happening peek(Qzl_UInt32 address, T* value) {
    if (!diag_busRangeOpen(address, 1, sizeof(T))) return hap_illegalParmValue;
    *value = T(readItem(address, sizeof(T)));
    return hap_OK;
}

template <class T>
Qzl_Happening poke(Qzl_UInt32 address, T value) {
    if (!diag_busRangeOpen(address, 1, sizeof(T))) return hap_illegalParmValue;
    writeItem(address, sizeof(T), value);
    return hap_OK;
}

// The block's bytes as whole items, most significant byte first; bytes left
// over after the last whole item are ignored.
Qzl_Happening pokeBlock(Qzl_UInt32 address, const Qzl_Block* block, int width) {
    if (block == nullptr || block->count < 0 || (block->count > 0 && block->blockPtr == nullptr))
        return hap_illegalParmValue;
    Qzl_UInt32 items = Qzl_UInt32(block->count) / Qzl_UInt32(width);
    if (!diag_busRangeOpen(address, items, width)) return hap_illegalParmValue;
    const Qzl_UInt8* p = block->blockPtr;
    for (Qzl_UInt32 i = 0; i < items; ++i, p += width) {
        Qzl_UInt32 v = 0;
        for (int b = 0; b < width; ++b) v = v << 8 | p[b];
        writeItem(address + i * Qzl_UInt32(width), width, v);
    }
    return hap_OK;
}

Qzl_Happening peekBlock(Qzl_UInt32 address, Qzl_UInt32 count, Qzl_Block* answer, int width, const Qzl_UInt8* mode) {
    if (answer == nullptr || !diag_busRangeOpen(address, count, width)) return hap_illegalParmValue;
    answer->count = Qzl_Int32(count);   // at most the largest window: fits
    answer->blockPtr = const_cast<Qzl_UInt8*>(mode);
    return hap_OK;
}

Qzl_UInt32 u32Parameter(const Se_Fop* request, int index) {
    if (request == nullptr || request->nparms <= index) return 0;
    const Se_ParmOp* p = request->parmPtr[index];
    return p != nullptr && p->dataType != SE_DATA_DEFAULT ? se_parm(p)->u32.value : 0;
}

// The reply of a block peek: the range the handler checked, read while written.
Qzl_Happening formBlockPeek(STREAM* out, void* slot, Scpi_OpInfo* info, int width) {
    if (out == nullptr || slot == nullptr || info == nullptr) return hap_formatterError;
    const Qzl_Block& answer = reinterpret_cast<Se_Parm*>(slot)->block.value;
    Qzl_UInt32 address = u32Parameter(info->in, 0);
    Qzl_UInt32 count = u32Parameter(info->in, 1);
    bool repeat = answer.blockPtr != nullptr && *answer.blockPtr == DIAG_PEEK_ADDR_REPEAT;
    // The handler has checked the range; the reply never reads outside it.
    if (!diag_busRangeOpen(address, count, width)) return hap_formatterError;
    return diag_formBusBlock(out, address, count, width, repeat);
}

}  // namespace

Qzl_Happening diag_formBusBlock(STREAM* out, Qzl_UInt32 address, Qzl_UInt32 count, int width, bool repeat) {
    constexpr int kDigits = 11;
    char head[kDigits + 2];
    Qzl_Index16 start = kDigits + 2;
    if (scpi_formIntToAscii(count * Qzl_UInt32(width), head, &start) != hap_OK || start < 2)
        return hap_formatterError;
    int digits = kDigits + 2 - start;
    head[--start] = char('0' + digits);
    head[--start] = '#';
    out->vectors->putBlock(out, reinterpret_cast<const Qzl_UInt8*>(head + start), Qzl_Int32(kDigits + 2 - start));

    Qzl_UInt8 chunk[DIAG_PEEK_CHUNK_ITEMS * 4];
    auto send = out->vectors->putBlockUnbuff != nullptr ? out->vectors->putBlockUnbuff : out->vectors->putBlock;
    for (Qzl_UInt32 done = 0; done < count;) {
        Qzl_UInt32 n = count - done < DIAG_PEEK_CHUNK_ITEMS ? count - done : DIAG_PEEK_CHUNK_ITEMS;
        if (out->vectors->putWait != nullptr) out->vectors->putWait(out);
        Qzl_UInt8* p = chunk;
        for (Qzl_UInt32 i = 0; i < n; ++i) {
            Qzl_UInt32 v = readItem(repeat ? address : address + (done + i) * Qzl_UInt32(width), width);
            for (int b = width - 1; b >= 0; --b) *p++ = Qzl_UInt8(v >> (8 * b));
        }
        send(out, chunk, Qzl_Int32(n) * width);
        done += n;
    }
    return hap_OK;
}

// ---- single items ----------------------------------------------------------------------
Qzl_Happening DiagHwPeekByteQuery(Qzl_UInt32 par1data, Qzl_UInt8* resp1data) { return peek(par1data, resp1data); }
Qzl_Happening DiagHwPeekHWordQuery(Qzl_UInt32 par1data, Qzl_UInt16* resp1data) { return peek(par1data, resp1data); }
Qzl_Happening DiagHwPeekWordQuery(Qzl_UInt32 par1data, Qzl_UInt32* resp1data) { return peek(par1data, resp1data); }
Qzl_Happening DiagHwPokeByteCmd(Qzl_UInt32 par1data, Qzl_UInt8 par2data) { return poke(par1data, par2data); }
Qzl_Happening DiagHwPokeHWordCmd(Qzl_UInt32 par1data, Qzl_UInt16 par2data) { return poke(par1data, par2data); }
Qzl_Happening DiagHwPokeWordCmd(Qzl_UInt32 par1data, Qzl_UInt32 par2data) { return poke(par1data, par2data); }

// ---- blocks ------------------------------------------------------------------------------
Qzl_Happening DiagHwPokeByteBlockCmd(Qzl_UInt32 par1data, Qzl_Block* par2data) { return pokeBlock(par1data, par2data, 1); }
Qzl_Happening DiagHwPokeHWordBlockCmd(Qzl_UInt32 par1data, Qzl_Block* par2data) { return pokeBlock(par1data, par2data, 2); }
Qzl_Happening DiagHwPokeWordBlockCmd(Qzl_UInt32 par1data, Qzl_Block* par2data) { return pokeBlock(par1data, par2data, 4); }

Qzl_Happening DiagHwPeekByteBlockQuery(Qzl_UInt32 par1data, Qzl_UInt32 par2data, Qzl_Block* resp1data) {
    return peekBlock(par1data, par2data, resp1data, 1, &DIAG_PEEK_ADDR_INCREMENT);
}
Qzl_Happening DiagHwPeekHWordBlockQuery(Qzl_UInt32 par1data, Qzl_UInt32 par2data, Qzl_Block* resp1data) {
    return peekBlock(par1data, par2data, resp1data, 2, &DIAG_PEEK_ADDR_INCREMENT);
}
Qzl_Happening DiagHwPeekWordBlockQuery(Qzl_UInt32 par1data, Qzl_UInt32 par2data, Qzl_Block* resp1data) {
    return peekBlock(par1data, par2data, resp1data, 4, &DIAG_PEEK_ADDR_INCREMENT);
}
Qzl_Happening DiagHwPeekByteRepeatQuery(Qzl_UInt32 par1data, Qzl_UInt32 par2data, Qzl_Block* resp1data) {
    return peekBlock(par1data, par2data, resp1data, 1, &DIAG_PEEK_ADDR_REPEAT);
}
Qzl_Happening DiagHwPeekHWordRepeatQuery(Qzl_UInt32 par1data, Qzl_UInt32 par2data, Qzl_Block* resp1data) {
    return peekBlock(par1data, par2data, resp1data, 2, &DIAG_PEEK_ADDR_REPEAT);
}
Qzl_Happening DiagHwPeekWordRepeatQuery(Qzl_UInt32 par1data, Qzl_UInt32 par2data, Qzl_Block* resp1data) {
    return peekBlock(par1data, par2data, resp1data, 4, &DIAG_PEEK_ADDR_REPEAT);
}

// ---- block formatters ------------------------------------------------------------------------
Qzl_Happening custscpi_diagFormBlockPeekByte(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo* info,
                                             const Scpi_SuffixElement*) {
    return formBlockPeek(out, slot, info, 1);
}
Qzl_Happening custscpi_diagFormBlockPeekHWord(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo* info,
                                              const Scpi_SuffixElement*) {
    return formBlockPeek(out, slot, info, 2);
}
Qzl_Happening custscpi_diagFormBlockPeekWord(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo* info,
                                             const Scpi_SuffixElement*) {
    return formBlockPeek(out, slot, info, 4);
}
