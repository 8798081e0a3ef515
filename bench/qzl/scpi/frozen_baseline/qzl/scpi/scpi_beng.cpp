// Builders and formatters of the older engine's records, on their Qzl twins.
#include "qzl/scpi/scpi_beng.h"

#include <cstring>

namespace {

// Builds through the Qzl twin into a temporary slot, then copies.
template <class Rec, class Build, class Copy>
Qzl_Happening viaTwin(void* slot, Build build, Copy copy) {
    // The twin writes the newer parameter layout, so it gets a full Se_Parm of its own and never
    // the caller's smaller record.
    Se_Parm tmp{};
    Qzl_Happening h = build(&tmp);
    // copy runs only on success, so a failed build leaves the older record as it was and passes
    // the twin's result on unchanged.
    if (h == hap_OK) copy(*static_cast<Rec*>(slot), tmp);
    return h;
}

// Defines one decimal builder. twin is the Qzl builder to call, Rec the older record, and field
// the Se_Parm member from which both number and suffix are read. The field has to be the one the
// twin fills, as scpi_buildQzlInt16 fills i16; a wrong pairing would still compile and read a
// member the twin did not write.
#define SCPI_BENG_NUMBER(name, twin, Rec, field)                                                                 \
    Qzl_Happening name(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* slot, const Scpi_SuffixElement* table) { \
        return viaTwin<Rec>(                                                                                     \
            slot, [&](Se_Parm* p) { return twin(in, info, p, table); },                                        \
            [](Rec& r, const Se_Parm& p) {                                                                       \
                r.num = p.field.value;                                                                           \
                r.suffix = p.field.suffix;                                                                       \
            });                                                                                                  \
    }

}  // namespace

// Range checks, rounding and unit conversion all happen in the twin; these expansions only move
// the number and the suffix across.
SCPI_BENG_NUMBER(scpi_buildBengInt16, scpi_buildQzlInt16, QVSL_INT16, i16)
SCPI_BENG_NUMBER(scpi_buildBengUInt16, scpi_buildQzlUInt16, QVSL_UINT16, u16)
SCPI_BENG_NUMBER(scpi_buildBengInt32, scpi_buildQzlInt32, QVSL_INT32, i32)
SCPI_BENG_NUMBER(scpi_buildBengUInt32, scpi_buildQzlUInt32, QVSL_UINT32, u32)
SCPI_BENG_NUMBER(scpi_buildBengFloat32, scpi_buildQzlFloat32, QVSL_FLOAT32, f32)
SCPI_BENG_NUMBER(scpi_buildBengFloat64, scpi_buildQzlFloat64, QVSL_FLOAT64, f64)
#undef SCPI_BENG_NUMBER

Qzl_Happening scpi_buildBengBoolNrf(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* slot,
                                    const Scpi_SuffixElement* table) {
    // The older boolean is a bare integer without a suffix field. The twin refuses a typed suffix
    // with hap_suffixNotAllowed and rounds the number first, so 0.4 gives 0 and 0.5 gives 1.
    return viaTwin<QVSL_BOOLEAN>(
        slot, [&](Se_Parm* p) { return scpi_buildQzlBoolNrf(in, info, p, table); },
        [](QVSL_BOOLEAN& r, const Se_Parm& p) { r = p.boolean.value ? 1 : 0; });
}

Qzl_Happening scpi_buildBengBoolChar(Scpi_IDInput* in, Scpi_OpInfo* info, void* slot, Scpi_MemoryPool* pool,
                                     const Scpi_EnumTable* table) {
    // The twin accepts exactly the words ON and OFF and ignores info, pool and table, so a table
    // passed here does not add further words.
    return viaTwin<QVSL_BOOLEAN>(
        slot, [&](Se_Parm* p) { return scpi_buildQzlBoolChar(in, info, p, pool, table); },
        [](QVSL_BOOLEAN& r, const Se_Parm& p) { r = p.boolean.value ? 1 : 0; });
}

// Does not go through a twin: scpi_buildQzlChar takes pool memory for its text, while QVSL_CHAR
// holds the characters itself. It therefore needs no pool and has no failing result.
Qzl_Happening scpi_buildBengChar(Scpi_IDInput* in, Scpi_OpInfo*, void* slot, Scpi_MemoryPool*,
                                 const Scpi_EnumTable*) {
    auto* r = static_cast<QVSL_CHAR*>(slot);
    // A longer word is cut to SCPI_MAX_MNEMONIC characters without an error. The record has two
    // bytes more than that, so the terminator fits.
    int n = in->index > SCPI_MAX_MNEMONIC ? SCPI_MAX_MNEMONIC : in->index;
    std::memcpy(r->text, in->data, size_t(n));
    r->text[n] = 0;
    return hap_OK;
}

Qzl_Happening scpi_buildBengEnum(Scpi_IDInput* in, Scpi_OpInfo* info, void* slot, Scpi_MemoryPool* pool,
                                 const Scpi_EnumTable* table) {
    // A null table comes back as hap_noCharTable and an unknown mnemonic as hap_enumNotFound, both
    // from the twin; otherwise the value that belongs to the first matching mnemonic is stored in
    // 16 bits.
    return viaTwin<QVSL_ENUM>(
        slot, [&](Se_Parm* p) { return scpi_buildQzlEnum(in, info, p, pool, table); },
        [](QVSL_ENUM& r, const Se_Parm& p) { r = Qzl_Int16(p.enumeration.value); });
}

Qzl_Happening scpi_buildBengNonD(Scpi_NondInput* in, Scpi_OpInfo* info, void* slot) {
    // The unsigned 32-bit twin does the conversion, so numbers of up to 32 bits pass.
    return viaTwin<QVSL_NON_DECIMAL>(
        slot, [&](Se_Parm* p) { return scpi_buildQzlNonD2UInt32(in, info, p); },
        [in](QVSL_NON_DECIMAL& r, const Se_Parm& p) {
            // The cast keeps the bit pattern: eight hex digits F arrive as 4294967295 and are
            // stored as -1.
            r.value = Qzl_Int32(p.u32.value);
            // Taken from the token, because the twin does not write the base into the parameter.
            r.base = in->base;
        });
}

Qzl_Happening scpi_buildBengString(Scpi_StringInput* in, Scpi_OpInfo* info, void* slot) {
    // Only the pointer is copied. The record refers to the token's own text at in->ptr, so that
    // text must stay in place while the record is in use. Text with a NUL inside is refused by the
    // twin with hap_stringInvalid.
    return viaTwin<QVSL_STRING>(
        slot, [&](Se_Parm* p) { return scpi_buildQzlString(in, info, p); },
        [](QVSL_STRING& r, const Se_Parm& p) { r = p.string.value; });
}

Qzl_Happening scpi_buildBengExpr(Scpi_OpInfo* info, void* slot, Qzl_Boolean compiling, STREAM* input,
                                 Scpi_MemoryPool* pool) {
    // The twin reads the expression from input into memory taken from pool. The record gets just
    // the pointer, so it is usable only as long as the pool keeps that allocation.
    return viaTwin<QVSL_EXPRESSION>(
        slot, [&](Se_Parm* p) { return scpi_buildQzlExpr(info, p, compiling, input, pool); },
        [](QVSL_EXPRESSION& r, const Se_Parm& p) {
            // The narrowing loses nothing, since the twin computes the count from a Qzl_Int16 room
            // counter.
            r.length = Qzl_Int16(p.expr.count);
            r.buffer = p.expr.value;
        });
}

Qzl_Happening scpi_buildBengBlock(Scpi_BlockInput* in, Scpi_OpInfo* info, void* slot, Qzl_Boolean compiling,
                                  STREAM* input, Scpi_MemoryPool* pool) {
    // As with expressions, the data stays in pool memory and the record only points to it.
    return viaTwin<QVSL_LONG_BLOCK>(
        slot, [&](Se_Parm* p) { return scpi_buildQzlBlock(in, info, p, compiling, input, pool); },
        [](QVSL_LONG_BLOCK& r, const Se_Parm& p) {
            // The number of bytes actually read; for an indefinite block this is known only after
            // the twin has read it.
            r.length = p.block.value.count;
            r.block = p.block.value.blockPtr;
        });
}

// ---- formatters ---------------------------------------------------------------------------
#define SCPI_BENG_FORM(name, twin, Rec, fill)                                                            \
    Qzl_Happening name(STREAM* out, void* slot, const Scpi_EnumTable* table, Scpi_OpInfo* info,          \
                       const Scpi_SuffixElement* suffixTable) {                                          \
        const Rec& r = *static_cast<const Rec*>(slot);                                                   \
        Se_Parm p{};                                                                                     \
        fill;                                                                                            \
        return twin(out, &p, table, info, suffixTable);                                                  \
    }
// Each formatter puts the older value into a fresh Se_Parm and lets the twin write the text. The
// last macro argument is a statement that may use r, the older record, and p, the new parameter.
// Where it has a braced list it is wrapped in parentheses, because the comma inside the braces
// would otherwise split the macro argument. Only the value is carried over: the record's suffix is
// dropped, and type fields and string count are not filled in.
SCPI_BENG_FORM(scpi_formBengInt16, scpi_formQzlInt16, QVSL_INT16, p.i16.value = r.num)
SCPI_BENG_FORM(scpi_formBengUInt16, scpi_formQzlUInt16, QVSL_UINT16, p.u16.value = r.num)
SCPI_BENG_FORM(scpi_formBengInt32, scpi_formQzlInt32, QVSL_INT32, p.i32.value = r.num)
SCPI_BENG_FORM(scpi_formBengUInt32, scpi_formQzlUInt32, QVSL_UINT32, p.u32.value = r.num)
SCPI_BENG_FORM(scpi_formBengFloat64NR3, scpi_formQzlFloat64NR3, QVSL_FLOAT64, p.f64.value = r.num)
SCPI_BENG_FORM(scpi_formBengFloat32NR3, scpi_formQzlFloat32NR3, QVSL_FLOAT32, p.f32.value = r.num)
SCPI_BENG_FORM(scpi_formBengBoolean, scpi_formQzlBoolean, QVSL_BOOLEAN, p.boolean.value = r ? 1 : 0)
SCPI_BENG_FORM(scpi_formBengEnum, scpi_formQzlEnum, QVSL_ENUM, p.enumeration.value = r)
SCPI_BENG_FORM(scpi_formBengStringUnquoted, scpi_formQzlStringUnquoted, QVSL_STRING, p.string.value = r)
SCPI_BENG_FORM(scpi_formBengStringQuoted, scpi_formQzlStringQuoted, QVSL_STRING, p.string.value = r)
SCPI_BENG_FORM(scpi_formBengArbAscii, scpi_formQzlArbAscii, QVSL_ARB_ASCII, (p.block.value = {r.length, r.buffer}))
SCPI_BENG_FORM(scpi_formBengDefBlock, scpi_formQzlDefBlock, QVSL_LONG_BLOCK, (p.block.value = {r.length, r.block}))
SCPI_BENG_FORM(scpi_formUnbuffBengDefBlock, scpi_formUnbuffQzlDefBlock, QVSL_LONG_BLOCK,
               (p.block.value = {r.length, r.block}))
SCPI_BENG_FORM(scpi_formBengIndefBlock, scpi_formQzlIndefBlock, QVSL_LONG_BLOCK, (p.block.value = {r.length, r.block}))
SCPI_BENG_FORM(scpi_formBengLrnDefBlock, scpi_formQzlLrnDefBlock, QVSL_LONG_BLOCK,
               (p.block.value = {r.length, r.block}))
#undef SCPI_BENG_FORM
