#include "src/scpi/system_cmds.h"

#include <cstdio>
#include <cstring>

#include "qzl/core/scpi_status.h"
#include "qzl/core/scum.h"
#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi.h"
#include "src/meas/remote_interface.h"
#include "src/meas/reset.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/scpi_utils.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"

namespace {

constexpr Qzl_UInt32 ERROR_TEXT_SIZE = 140;
constexpr Qzl_Int32 RAW_SOCKET_DRIVER = 2;
const char helpHeaders[] = "DIAG*, DIAGNOSTIC*";

// One SCPI version text per parser task: the reply points to it.
thread_local char versionText[16];

Qzl_Int32 readInt32(Is_Handle is, const Is_IdStruct* item) {
    Qzl_Int32 value = 0;
    is->safeRead(is, item, &value, 0, QZL_TYPE_I32);
    return value;
}

void updateIfChanged(Is_Handle is, const Is_IdStruct* item, Qzl_Int32 value) {
    if (readInt32(is, item) != value) is->safeWrite(is, item, &value, 0, QZL_TYPE_I32);
}

Qzl_Happening setQuadAddress(const char* text, const Is_IdStruct* const items[4]) {
    Qzl_Int32 octet[4] = {};
    Qzl_Happening hap = StringToQuadAddress(text, &octet[0], &octet[1], &octet[2], &octet[3]);
    Is_Handle is = istateHandle;
    if (hap != hap_OK || is == nullptr) return hap != hap_OK ? hap : hap_systemError;
    for (int i = 0; i < 4; ++i) updateIfChanged(is, items[i], octet[i]);
    return hap_OK;
}

bool parseOctet(const char* text, size_t length, Qzl_Int32* out) {
    if (length < 1 || length > 3) return false;
    Qzl_Int32 value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    if (value > 255) return false;
    *out = value;
    return true;
}

Qzl_GenericEnum readFpState(Is_Handle is) {
    Qzl_GenericEnum state = FP_LOCAL;
    is->safeRead(is, IST_fp_state, &state, 0, QZL_TYPE_ENUM);
    return state;
}

Qzl_Happening writeFpState(Is_Handle is, Qzl_GenericEnum state) {
    is->safeWrite(is, IST_fp_state, &state, 0, QZL_TYPE_ENUM);
    return hap_OK;
}

// To remote, with or without local lock-out: the keyboard is disabled and
// the remote indicator lit only when coming from local.
Qzl_Happening goRemote(Is_Handle is, fp_state_t newState) {
    if (is == nullptr) return hap_systemError;
    if (readFpState(is) == FP_LOCAL) {
        scpi_keyboardDisable();
        scpi_remoteIndicatorOn();
    }
    return writeFpState(is, newState);
}

}  // namespace

Qzl_Happening StringToQuadAddress(const char* text, Qzl_Int32* addr1, Qzl_Int32* addr2, Qzl_Int32* addr3,
                                  Qzl_Int32* addr4) {
    if (text == nullptr) return HAP_INVALID_FORMAT;
    size_t length = std::strlen(text);
    if (length < 7 || length > 15) return HAP_INVALID_FORMAT;
    Qzl_Int32* outputs[4] = {addr1, addr2, addr3, addr4};
    const char* part = text;
    for (int i = 0; i < 3; ++i) {
        const char* dot = std::strchr(part, '.');
        if (dot == nullptr || !parseOctet(part, size_t(dot - part), outputs[i])) return HAP_INVALID_FORMAT;
        part = dot + 1;
    }
    if (!parseOctet(part, std::strlen(part), outputs[3])) return HAP_INVALID_FORMAT;
    return hap_OK;
}

// SYSTem:HELP:HEADers? leaves the diagnostic subtree out of the listing and
// DIAGnostic:HELP:HEADers? lists it alone: both name it, their formatters
// prune or select it.
Qzl_Happening syst_helpHeaders(Qzl_Block* resp1data) {
    resp1data->count = Qzl_Int32(sizeof helpHeaders - 1);
    resp1data->blockPtr = reinterpret_cast<Qzl_UInt8*>(const_cast<char*>(helpHeaders));
    return hap_OK;
}

Qzl_Happening DiagHelpHeadersQuery(Qzl_Block* resp1data) { return syst_helpHeaders(resp1data); }

Qzl_Happening syst_error(Scpi_Handle* scpi, Qzl_Int16* resp1data, char** resp2data) {
    if (scpi == nullptr) return hap_systemError;
    char* text = static_cast<char*>(scpi->heapAlloc(scpi, ERROR_TEXT_SIZE));
    if (text == nullptr) return hap_outOfMemory;
    text[0] = '\0';
    *resp1data = 0;
    auto* shr = static_cast<HrScpiHandle*>(scpi->getHandle(scpi, "scpiHapreporter"));
    if (shr != nullptr) shr->readString(shr, ERROR_TEXT_SIZE, resp1data, text);
    note_error_queue_read();
    *resp2data = text;
    return hap_OK;
}

Qzl_Happening syst_preset(Se_DataType par1type, Qzl_GenericEnum par1data) {
    Qzl_GenericEnum preset = par1type == SE_DATA_DEFAULT ? Qzl_GenericEnum(DEF_PRESET) : par1data;
    if (preset != DEF_PRESET && !predefinedSetups_sensorFitted()) {
        HrScpiHandle* shr = hrScpiHandle;
        if (shr != nullptr) shr->writeString(shr, HAP_HARDWARE_MISSING, "%s", "T4120 series sensor required");
        return HAP_DUMMY_HAPPENING;
    }
    ::preset(static_cast<commsPresets_t>(preset));
    return hap_OK;
}

void syst_version(Qzl_Block* resp1data) {
    int n = std::snprintf(versionText, sizeof versionText, "%.1f", 1996.0);
    resp1data->count = n;
    resp1data->blockPtr = reinterpret_cast<Qzl_UInt8*>(versionText);
}

// Only GPIB can be selected; the state keeps GPIB whatever was asked.
Qzl_Happening remote_interface_select(Qzl_GenericEnum remoteInterface) {
    Qzl_GenericEnum gpib = INTERFACE_GPIB;
    Is_Handle is = istateHandle;
    if (is != nullptr) is->safeWrite(is, IST_remote_interface, &gpib, 0, QZL_TYPE_ENUM);
    return remoteInterface == INTERFACE_GPIB || remoteInterface == INTERFACE_QVIB ? hap_OK : hap_illegalParmValue;
}

Qzl_Happening remote_interface_select_q(Qzl_GenericEnum* resp1data, Qzl_GenericEnum remoteInterface) {
    *resp1data = remoteInterface;
    return hap_OK;
}

Qzl_Happening remote_serial(Is_Handle is) { return goRemote(is, REMOTE); }
Qzl_Happening lock_serial(Is_Handle is) { return goRemote(is, RWLOCK); }

Qzl_Happening local_serial(Is_Handle is) {
    if (is == nullptr) return hap_systemError;
    writeFpState(is, FP_LOCAL);
    scpi_localFunction();
    return hap_OK;
}

Qzl_Happening remoteKeypress(Se_DataType type, Qzl_UInt16 code) {
    if (type == SE_DATA_MIN) code = SYST_KEY_FIRST;
    if (type == SE_DATA_MAX) code = SYST_KEY_LAST;
    if (code < SYST_KEY_FIRST || code > SYST_KEY_LAST) return hap_argOutOfRange;
    if (code == SYST_KEY_FIRST) scpi_localFunction();
    return scpi_keyboardSaveKeycode(Qzl_UInt8(code));
}

Qzl_Happening syst_comms_ipaddress_cmd(char* text) {
    const Is_IdStruct* const items[4] = {
        IST_pavo_SystemHardkey_comms_lanIP1Address, IST_pavo_SystemHardkey_comms_lanIP2Address,
        IST_pavo_SystemHardkey_comms_lanIP3Address, IST_pavo_SystemHardkey_comms_lanIP4Address};
    return setQuadAddress(text, items);
}

Qzl_Happening syst_comms_subnetmask_cmd(char* text) {
    const Is_IdStruct* const items[4] = {
        IST_pavo_SystemHardkey_comms_subnetMaskIP1Address, IST_pavo_SystemHardkey_comms_subnetMaskIP2Address,
        IST_pavo_SystemHardkey_comms_subnetMaskIP3Address, IST_pavo_SystemHardkey_comms_subnetMaskIP4Address};
    return setQuadAddress(text, items);
}

Qzl_Happening syst_comms_gateway_cmd(char* text) {
    const Is_IdStruct* const items[4] = {IST_pavo_SystemHardkey_comms_defaultGatewayIP1Address,
                                         IST_pavo_SystemHardkey_comms_defaultGatewayIP2Address,
                                         IST_pavo_SystemHardkey_comms_defaultGatewayIP3Address,
                                         IST_pavo_SystemHardkey_comms_defaultGatewayIP4Address};
    return setQuadAddress(text, items);
}

Qzl_Happening syst_comm_tcp_cont_q(Scpi_Handle* scpi, Qzl_Int32* resp1data) {
    STREAM* in = scpi != nullptr ? static_cast<STREAM*>(scpi->getHandle(scpi, "inStream")) : nullptr;
    if (in == nullptr || in->vectors->status == nullptr) return hap_fail;
    Drvr_IoWord request[4] = {Ios_CONNECTION_TYPE, 0, 0, 0};
    if (in->vectors->status(in, request) != RAW_SOCKET_DRIVER) return hap_fail;
    // The port of the control connection paired with this socket connection.
    Drvr_IoWord port[4] = {Ios_SOCKETS_PORTNO, 0, 0, 0};
    Drvr_IoWord answer = in->vectors->status(in, port);
    *resp1data = Qzl_Int32(port[1] != 0 ? port[1] : answer);
    return hap_OK;
}
