// SYSTem subsystem: the error queue, header help, system preset, SCPI
// version, remote-interface selection, front-panel remote/local/lock state,
// remote key presses, the LAN address settings and the socket control port.
#pragma once

#include "qzl/core/istate.h"
#include "qzl/core/qzl_types.h"
#include "qzl/core/semeval.h"
#include "src/meas/predefined_setups.h"

struct Scpi_Handle;

// SYSTem:RINTerface values (interface_t); 0 to 4 are the connection types of
// the remote objects.
inline constexpr Qzl_GenericEnum INTERFACE_GPIB = 0;
inline constexpr Qzl_GenericEnum INTERFACE_USB = 1;
inline constexpr Qzl_GenericEnum INTERFACE_VXI11 = 2;
inline constexpr Qzl_GenericEnum INTERFACE_SOCKET = 3;
inline constexpr Qzl_GenericEnum INTERFACE_TELNET = 4;
inline constexpr Qzl_GenericEnum INTERFACE_QVIB = 5;
enum fp_state_t { REMOTE = 0, FP_LOCAL = 1, RWLOCK = 2 };

inline constexpr Qzl_UInt16 SYST_KEY_FIRST = 0x41;
inline constexpr Qzl_UInt16 SYST_KEY_LAST = 0x62;

Qzl_Happening syst_helpHeaders(Qzl_Block* resp1data);
Qzl_Happening DiagHelpHeadersQuery(Qzl_Block* resp1data);
Qzl_Happening syst_error(Scpi_Handle* handle_scpi, Qzl_Int16* resp1data, char** resp2data);
Qzl_Happening syst_preset(Se_DataType par1type, Qzl_GenericEnum par1data);
void syst_version(Qzl_Block* resp1data);
Qzl_Happening remote_interface_select(Qzl_GenericEnum remoteInterface);
Qzl_Happening remote_interface_select_q(Qzl_GenericEnum* resp1data, Qzl_GenericEnum remoteInterface);
Qzl_Happening remote_serial(Is_Handle handle_istate);
Qzl_Happening local_serial(Is_Handle handle_istate);
Qzl_Happening lock_serial(Is_Handle handle_istate);
// SYSTem:KEY: a key code, or MINimum and MAXimum, the first and last keys.
Qzl_Happening remoteKeypress(Se_DataType par1type, Qzl_UInt16 par1data);
Qzl_Happening syst_comms_ipaddress_cmd(char* par1data);
Qzl_Happening syst_comms_subnetmask_cmd(char* par1data);
Qzl_Happening syst_comms_gateway_cmd(char* par1data);
Qzl_Happening syst_comm_tcp_cont_q(Scpi_Handle* handle_scpi, Qzl_Int32* resp1data);

// Dotted notation to four octets: 7 to 15 characters, four groups of 1 to 3
// decimal digits each at most 255; HAP_INVALID_FORMAT otherwise.
Qzl_Happening StringToQuadAddress(const char* text, Qzl_Int32* addr1, Qzl_Int32* addr2, Qzl_Int32* addr3,
                                  Qzl_Int32* addr4);
