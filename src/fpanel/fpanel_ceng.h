// The front panel's command-engine callbacks: the binding stub of a function
// code that exists only for the front panel calls one after the evaluator
// stored the new value, and applies the change to the display, the
// measurement objects or the correction tables.  A few SCPI handlers and the
// display call some directly.  They run in the evaluator's task and take no
// lock of their own.
#pragma once

#include "qzl/core/istate.h"
#include "qzl/core/qzl_types.h"

// The binding stubs pass what the state vector holds: an enumeration as a
// generic enum, the sub-opcodes (1-based window or channel, then feed) as
// the evaluator's record.
void presetRequest_c();
void linear_editing(Qzl_Float64 value, Is_Handle is);
void tableOnOffChA();
void tableOnOffChB();
void FDOTableOnOffChA();
void FDOTableOnOffChB();
void FDOTableOnOffChC();
void FDOTableOnOffChD();
void fpUnits(Qzl_IntAlignStruct* subop, Is_Handle is, Qzl_GenericEnum units);
void FDOUnits(Qzl_IntAlignStruct* subop, Is_Handle is, Qzl_GenericEnum unit);
void measMode_c(Is_Handle is, Qzl_GenericEnum mode, Qzl_IntAlignStruct* subop);
void measHold_c(Is_Handle is, Qzl_GenericEnum value, Qzl_IntAlignStruct* subop);
Qzl_Happening filterMode_c(Qzl_IntAlignStruct* subop, Is_Handle is, Qzl_GenericEnum mode, Qzl_GenericEnum speed);
Qzl_Happening rangeSetting_c(Qzl_IntAlignStruct* subop, Is_Handle is, Qzl_GenericEnum range, Qzl_GenericEnum speed);
Qzl_Happening traceFeed_c(Qzl_IntAlignStruct* subop, Qzl_GenericEnum feed);
Qzl_Happening traceCtrl_gateNoEnum_c(Is_Handle is, Qzl_GenericEnum gate);
Qzl_Happening traceCtrl_editingMode_c(Qzl_GenericEnum mode);
Qzl_Happening traceCtrl_cursorNo_c(Qzl_GenericEnum cursor);
Qzl_Happening CCDFtraceCtrl_cursorNo_c(Qzl_GenericEnum cursor);
Qzl_Happening ccdf_sampleCounts_c(Is_Handle is);
Qzl_Happening sampleRefresh_select_c(Qzl_GenericEnum select);
Qzl_Happening perpetualGatingToggleOneChA_c(Qzl_GenericEnum state);
Qzl_Happening perpetualGatingToggleTwoChA_c(Qzl_GenericEnum state);
Qzl_Happening perpetualGatingToggleThreeChA_c(Qzl_GenericEnum state);
Qzl_Happening perpetualGatingToggleFourChA_c(Qzl_GenericEnum state);
Qzl_Happening perpetualGatingToggleOneChB_c(Qzl_GenericEnum state);
Qzl_Happening perpetualGatingToggleTwoChB_c(Qzl_GenericEnum state);
Qzl_Happening perpetualGatingToggleThreeChB_c(Qzl_GenericEnum state);
Qzl_Happening perpetualGatingToggleFourChB_c(Qzl_GenericEnum state);
Qzl_Happening warmStartToggle_c(Is_Handle is, Qzl_Boolean warm, Qzl_IntAlignStruct* subop);
void fpanel_warmStartToggle(Qzl_Boolean warm);
