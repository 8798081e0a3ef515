// The front panel's command-engine callbacks: the binding stub of a function
// code that exists only for the front panel calls one after the evaluator
// stored the new value, and applies the change to the display, the
// measurement objects or the correction tables.  A few SCPI handlers and the
// display call some directly.  They run in the evaluator's task and take no
// lock of their own.
#pragma once

#include "include/channel.h"
#include "include/meas_types.h"
#include "qzl/core/istate.h"
#include "qzl/core/qzl_types.h"
#include "src/display/channel_entries.h"
#include "src/display/window_items.h"
#include "src/meas/trigger.h"
#include "src/meas/window.h"
#include "src/saveRecall/fdo_table.h"

void presetRequest_c();
void linear_editing(Qzl_Float64 value, Is_Handle is);
void tableOnOffChA();
void tableOnOffChB();
void FDOTableOnOffChA();
void FDOTableOnOffChB();
void FDOTableOnOffChC();
void FDOTableOnOffChD();
void fpUnits(const Qzl_IntAlignStruct* subop, Is_Handle is, fpUnits_t units);
void FDOUnits(const Qzl_IntAlignStruct* subop, Is_Handle is, FDOUnits_t unit);
void measMode_c(Is_Handle is, measMode_t mode, const Qzl_IntAlignStruct* subop);
void measHold_c(Is_Handle is, measHold_t value, const Qzl_IntAlignStruct* subop);
Qzl_Happening filterMode_c(const Qzl_IntAlignStruct* subop, Is_Handle is, filterMode_t mode, Qzl_GenericEnum speed);
Qzl_Happening rangeSetting_c(const Qzl_IntAlignStruct* subop, Is_Handle is, sensor_range_t range,
                             Qzl_GenericEnum speed);
Qzl_Happening traceFeed_c(const Qzl_IntAlignStruct* subop, Qzl_GenericEnum feed);
Qzl_Happening traceCtrl_gateNoEnum_c(Is_Handle is, Qzl_GenericEnum gate);
Qzl_Happening traceCtrl_editingMode_c(Qzl_GenericEnum mode);
Qzl_Happening traceCtrl_cursorNo_c(Qzl_GenericEnum cursor);
Qzl_Happening CCDFtraceCtrl_cursorNo_c(Qzl_GenericEnum cursor);
Qzl_Happening ccdf_sampleCounts_c(Is_Handle is);
Qzl_Happening sampleRefresh_select_c(Qzl_GenericEnum select);
Qzl_Happening perpetualGatingToggleOneChA_c(OnOff_t state);
Qzl_Happening perpetualGatingToggleTwoChA_c(OnOff_t state);
Qzl_Happening perpetualGatingToggleThreeChA_c(OnOff_t state);
Qzl_Happening perpetualGatingToggleFourChA_c(OnOff_t state);
Qzl_Happening perpetualGatingToggleOneChB_c(OnOff_t state);
Qzl_Happening perpetualGatingToggleTwoChB_c(OnOff_t state);
Qzl_Happening perpetualGatingToggleThreeChB_c(OnOff_t state);
Qzl_Happening perpetualGatingToggleFourChB_c(OnOff_t state);
Qzl_Happening warmStartToggle_c(Is_Handle is, Qzl_Boolean warm, const Qzl_IntAlignStruct* subop);
void fpanel_warmStartToggle(Qzl_Boolean warm);
