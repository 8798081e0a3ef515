// Handlers of the IEEE 488.2 common commands (*IDN?, *RST, *CLS, *ESE, *ESR?,
// *SRE, *STB?, *OPC, *OPC?, *WAI, *RCL, *SAV, *TRG, *TST?).  The arguments
// follow the binding stubs; the status commands work on the status reporter
// the connection parses with (the instrument's, which answers *SRE, *SRE? and
// *STB? from the calling connection's own status byte).
#pragma once

#include "qzl/core/istate.h"
#include "qzl/core/qzl_types.h"

struct HrScpiHandle;

// The waits of *OPC? and *WAI, in ticks.
inline constexpr int OPC_ZERO_CAL_TIMEOUT = 9000;      // one zero or calibration step
inline constexpr int OPC_MEASUREMENT_TIMEOUT = 120000;  // one measurement
inline constexpr int OPC_AUTOSCALE_TIMEOUT = 9000;      // an auto-scale in progress
inline constexpr int OPC_USB_SENSOR_TIMEOUT_MS = 55000;

Qzl_Happening idn_q(Qzl_Block* resp1data);
Qzl_Happening rst_c();
Qzl_Happening cls_c(HrScpiHandle* handle_scpiHr);
Qzl_Happening ese_c(Qzl_UInt8 value, HrScpiHandle* handle_scpiHr);
Qzl_Happening ese_q(HrScpiHandle* handle_scpiHr, Qzl_Int16* resp1data);
Qzl_Happening esr_q(HrScpiHandle* handle_scpiHr, Qzl_Int16* resp1data);
Qzl_Happening sre_c(HrScpiHandle* handle_scpiHr, Qzl_UInt8 value);
Qzl_Happening sre_q(HrScpiHandle* handle_scpiHr, Qzl_Int16* resp1data);
Qzl_Happening stb_q(HrScpiHandle* handle_scpiHr, Qzl_Int16* resp1data);
Qzl_Happening wai_c(Is_Handle handle_istate);
Qzl_Happening opc_c();
Qzl_Happening opc_q(Qzl_Int8* resp1data, Is_Handle handle_istate);
Qzl_Happening opt_q();
Qzl_Happening rcl_c(Qzl_UInt8 reg);
Qzl_Happening sav_c(Qzl_UInt8 reg, Qzl_GenericEnum langMode);
Qzl_Happening trg_c(Is_Handle handle_istate);
Qzl_Happening tst_q(Qzl_UInt16* resp1data);
