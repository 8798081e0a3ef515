/*
 * Carries out the status register commands by forwarding each one to a callback held in the
 * connection's HrScpiHandle. A macro stamps out the handlers for every node, and these differ only
 * in the register and the callback they pass to readReg or writeReg. The preset and enable-all
 * commands instead walk fixed tables of registers. No state is kept here: the registers live
 * behind the handle, and a null handle makes a command do nothing yet still succeed.
 */
#include "src/scpi/status_cmds.h"

#include "qzl/core/scpi_status.h"
#include "src/vrex_tabs/status_table.h"

namespace {

constexpr Qzl_UInt16 FILTER_MASK = 0x7fff;  // bit 15 is never set in a filter

// These point to data members of HrScpiHandle that themselves hold function pointers. Hence
// shr->*op first selects the callback, and the call then has to pass shr again as its first
// argument.
typedef Qzl_Happening (*HrScpiHandle::*ReadOp)(HrScpiHandle*, HrScpi_Register, Qzl_UInt16*);
typedef Qzl_Happening (*HrScpiHandle::*WriteOp)(HrScpiHandle*, HrScpi_Register, Qzl_UInt16);

// The output is zeroed first, so a query without a handle answers 0. The callback's own result is
// dropped and hap_OK returned in either case.
Qzl_Happening readReg(HrScpiHandle* shr, HrScpi_Register reg, ReadOp op, Qzl_UInt16* out) {
    *out = 0;
    if (shr != nullptr) (shr->*op)(shr, reg, out);
    return hap_OK;
}

// Masks the value instead of refusing it: 0xffff is stored as 0x7fff, and 0x8000 as 0.
Qzl_Happening writeReg(HrScpiHandle* shr, HrScpi_Register reg, WriteOp op, Qzl_UInt16 value) {
    if (shr != nullptr) (shr->*op)(shr, reg, Qzl_UInt16(value & FILTER_MASK));
    return hap_OK;
}

// Rows hold the register's address, so the table can be built without reading the register
// constants, which are dereferenced only when a preset runs.
struct PresetRow {
    const HrScpi_Register* reg;
    Qzl_UInt16 enable, ptr, ntr;
};
// Every row latches events on rising conditions only (ptr full, ntr 0). The enables differ: OPER,
// QUES and DEV start at 0 and so pass nothing upwards until a client enables them, while the
// summary registers below them start fully open.
const PresetRow presetRows[] = {
    {&REG_STAT_OPER, 0, 0x7fff, 0},
    {&REG_STAT_OPER_CAL_SUMM, 0x7fff, 0x7fff, 0},
    {&REG_STAT_OPER_MEAS_SUMM, 0x7fff, 0x7fff, 0},
    {&REG_STAT_OPER_TRIG_SUMM, 0x7fff, 0x7fff, 0},
    {&REG_STAT_OPER_SENS_SUMM, 0x7fff, 0x7fff, 0},
    {&REG_STAT_OPER_LLF_SUMM, 0x7fff, 0x7fff, 0},
    {&REG_STAT_OPER_ULF_SUMM, 0x7fff, 0x7fff, 0},
    {&REG_STAT_QUES, 0, 0x7fff, 0},
    {&REG_STAT_DEV, 0, 0x7fff, 0},
    {&REG_STAT_QUES_CAL_SUMM, 0x7fff, 0x7fff, 0},
    {&REG_STAT_QUES_POW_SUMM, 0x7fff, 0x7fff, 0},
};

// The same eleven registers as in presetRows, in another order. REG_STAT_QUES_POW_CHANA has
// handlers but is in neither table, so preset and enable-all leave it alone.
const HrScpi_Register* const enableAllOrder[] = {
    &REG_STAT_OPER, &REG_STAT_DEV, &REG_STAT_OPER_CAL_SUMM, &REG_STAT_OPER_MEAS_SUMM,
    &REG_STAT_OPER_TRIG_SUMM, &REG_STAT_OPER_SENS_SUMM, &REG_STAT_OPER_LLF_SUMM, &REG_STAT_OPER_ULF_SUMM,
    &REG_STAT_QUES, &REG_STAT_QUES_CAL_SUMM, &REG_STAT_QUES_POW_SUMM,
};

}  // namespace

// Builds the eight handlers of one node by pasting its name into theirs. The SCPI transition
// filters map to the handle's edge callbacks: ptr to rise and ntr to fall. Reading the event part
// also clears it, which status_report.cpp relies on; the other queries only look.
#define STAT_DEFINE(node, reg)                                                                       \
    Qzl_Happening stat_##node##_even_q(HrScpiHandle* shr, Qzl_UInt16* out) {                         \
        return readReg(shr, reg, &HrScpiHandle::readEvent, out);                                     \
    }                                                                                                \
    Qzl_Happening stat_##node##_cond_q(HrScpiHandle* shr, Qzl_UInt16* out) {                         \
        return readReg(shr, reg, &HrScpiHandle::readCond, out);                                      \
    }                                                                                                \
    Qzl_Happening stat_##node##_enab_c(HrScpiHandle* shr, Qzl_UInt16 value) {                        \
        return writeReg(shr, reg, &HrScpiHandle::enable, value);                                     \
    }                                                                                                \
    Qzl_Happening stat_##node##_enab_q(HrScpiHandle* shr, Qzl_UInt16* out) {                         \
        return readReg(shr, reg, &HrScpiHandle::readEnable, out);                                    \
    }                                                                                                \
    Qzl_Happening stat_##node##_ptr_c(HrScpiHandle* shr, Qzl_UInt16 value) {                         \
        return writeReg(shr, reg, &HrScpiHandle::rise, value);                                       \
    }                                                                                                \
    Qzl_Happening stat_##node##_ptr_q(HrScpiHandle* shr, Qzl_UInt16* out) {                          \
        return readReg(shr, reg, &HrScpiHandle::readRise, out);                                      \
    }                                                                                                \
    Qzl_Happening stat_##node##_ntr_c(HrScpiHandle* shr, Qzl_UInt16 value) {                         \
        return writeReg(shr, reg, &HrScpiHandle::fall, value);                                       \
    }                                                                                                \
    Qzl_Happening stat_##node##_ntr_q(HrScpiHandle* shr, Qzl_UInt16* out) {                          \
        return readReg(shr, reg, &HrScpiHandle::readFall, out);                                      \
    }
// Expands to 96 functions, eight for each of the twelve nodes in the header's list.
STAT_NODES(STAT_DEFINE)
#undef STAT_DEFINE

// Writes back the initial filters of the eleven registers; the status byte's
// and the standard event register's enables and all event bits stay.
Qzl_Happening stat_pres_c(HrScpiHandle* shr) {
    if (shr == nullptr) return hap_OK;
    // The table values already have bit 15 clear, so the callbacks are called directly instead of
    // through writeReg.
    for (const PresetRow& r : presetRows) {
        shr->enable(shr, *r.reg, r.enable);
        shr->rise(shr, *r.reg, r.ptr);
        shr->fall(shr, *r.reg, r.ntr);
    }
    return hap_OK;
}

// The code itself is the result: the connection's reporter treats it as if
// an operation had produced it.  The parser's own control codes (trigger,
// language switch, end of input ...) are no status and are refused.
Qzl_Happening stat_deb_hap_c(Qzl_Int16 hap) { return qzl_isControlHappening(hap) ? hap_illegalParmValue : hap; }

Qzl_Happening stat_deb_enball_c(HrScpiHandle* shr) {
    if (shr == nullptr) return hap_OK;
    // Only the enables are opened, including the three that preset closes. The transition filters
    // keep their settings, so an edge they block still latches no event.
    for (const HrScpi_Register* reg : enableAllOrder) shr->enable(shr, *reg, FILTER_MASK);
    return hap_OK;
}
