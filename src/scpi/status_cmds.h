// STATus subsystem: the event, condition, enable and transition parts of the
// connection's SCPI status registers, STATus:PRESet and two test aids.
// Twelve register nodes with eight handlers each, named stat_<node>_<op>.
#pragma once

#include "qzl/core/qzl_types.h"

// A forward declaration is enough, because the handlers take the handle only by pointer.
struct HrScpiHandle;

// Commands (_c) take the new value as an argument; queries (_q) return theirs through resp1data
// and use the return value for the happening alone.
#define STAT_NODE_HANDLERS(node)                                                   \
    Qzl_Happening stat_##node##_even_q(HrScpiHandle* shr, Qzl_UInt16* resp1data); \
    Qzl_Happening stat_##node##_cond_q(HrScpiHandle* shr, Qzl_UInt16* resp1data); \
    Qzl_Happening stat_##node##_enab_c(HrScpiHandle* shr, Qzl_UInt16 value);      \
    Qzl_Happening stat_##node##_enab_q(HrScpiHandle* shr, Qzl_UInt16* resp1data); \
    Qzl_Happening stat_##node##_ptr_c(HrScpiHandle* shr, Qzl_UInt16 value);       \
    Qzl_Happening stat_##node##_ptr_q(HrScpiHandle* shr, Qzl_UInt16* resp1data);  \
    Qzl_Happening stat_##node##_ntr_c(HrScpiHandle* shr, Qzl_UInt16 value);       \
    Qzl_Happening stat_##node##_ntr_q(HrScpiHandle* shr, Qzl_UInt16* resp1data);

// The single list of nodes. The declarations below and the definitions in status_cmds.cpp both
// expand it, so a row added here yields all eight handlers in both places.
#define STAT_NODES(X) \
    X(oper, REG_STAT_OPER) \
    X(oper_cal_summ, REG_STAT_OPER_CAL_SUMM) \
    X(oper_meas_summ, REG_STAT_OPER_MEAS_SUMM) \
    X(oper_trig_summ, REG_STAT_OPER_TRIG_SUMM) \
    X(oper_sens_summ, REG_STAT_OPER_SENS_SUMM) \
    X(oper_llf_summ, REG_STAT_OPER_LLF_SUMM) \
    X(oper_ulf_summ, REG_STAT_OPER_ULF_SUMM) \
    X(ques, REG_STAT_QUES) \
    X(dev, REG_STAT_DEV) \
    X(ques_cal_summ, REG_STAT_QUES_CAL_SUMM) \
    X(ques_pow_summ, REG_STAT_QUES_POW_SUMM) \
    X(ques_pow_cha, REG_STAT_QUES_POW_CHANA)

// The register argument is dropped, so this header needs no declaration of the REG_ constants.
#define STAT_DECLARE(node, reg) STAT_NODE_HANDLERS(node)
STAT_NODES(STAT_DECLARE)
#undef STAT_DECLARE

Qzl_Happening stat_pres_c(HrScpiHandle* shr);
// Returns the given code as its own result, or hap_illegalParmValue for a parser control code.
Qzl_Happening stat_deb_hap_c(Qzl_Int16 hap);
// Sets every enable bit except bit 15 in eleven of the registers.
Qzl_Happening stat_deb_enball_c(HrScpiHandle* shr);
