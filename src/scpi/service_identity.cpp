// SERVice identity: the product serial number and option string from the NV
// item store, the two version labels service staff set, and the serial and
// part numbers of the two measurement boards.
#include <cstdio>
#include <cstring>

#include "bsp/nv_store.h"
#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "qzl/core/scpi_status.h"
#include "src/meas/mp.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/measure_support.h"
#include "src/scpi/task_buffers.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr int NV_TEXT_SIZE = 32;
constexpr int VERSION_LABEL_SIZE = 20;

char serv_vers_proc_copy[VERSION_LABEL_SIZE + 1];
char serv_vers_syst_copy[VERSION_LABEL_SIZE + 1];

// An NV text item into the task's response buffer.
bool readNvText(int (*read)(char*, int), const char* failure) {
    std::memset(scpi_resp_str, 0, NV_TEXT_SIZE + 1);
    if (read(scpi_resp_str, NV_TEXT_SIZE) == -1) {
        vantor1_printf(logLevelFault, "%s", failure);
        return false;
    }
    return true;
}

void keepCopy(char* copy, const char* text) {
    std::snprintf(copy, VERSION_LABEL_SIZE + 1, "%s", text != nullptr ? text : "");
}

// A board header field (not terminated when it fills its field) as text.
Qzl_Happening boardText(const Qzl_IntAlignStruct* subop, char (mb_EepromHeader_t::*field)[32], Qzl_Block* resp) {
    const int board = scpi_suffixIndex(subop);
    if (board != CHANNEL_A && board != CHANNEL_B) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    auto* ch = dynamic_cast<ChannelAB*>(scpi_channel(board));
    const char* text = "";
    int n = 0;
    if (ch != nullptr && ch->path != nullptr) {
        const mb_EepromHeader_t& header = ch->path->boardEeprom().header;
        text = header.*field;
        n = int(strnlen(text, sizeof header.serialNumber));
    }
    std::memcpy(scpi_resp_str, text, size_t(n));
    scpi_resp_str[n] = '\0';
    resp->count = n;
    resp->blockPtr = reinterpret_cast<Qzl_UInt8*>(scpi_resp_str);
    return hap_OK;
}

}  // namespace

Qzl_Happening serv_snum_q(Qzl_Block* resp1data) {
    if (!readNvText(kmcbNvProductSerialNumberRead, "serv_snum_q: Product serial number EEPROM read failed.\n"))
        return hap_fail;
    resp1data->count = Qzl_Int32(std::strlen(scpi_resp_str));
    resp1data->blockPtr = reinterpret_cast<Qzl_UInt8*>(scpi_resp_str);
    return hap_OK;
}

Qzl_Happening serv_opt_q(char** resp1data) {
    if (!readNvText(kmcbNvProductOptionStringRead, "serv_opt_q: Product option string EEPROM read failed.\n"))
        return hap_fail;
    *resp1data = scpi_resp_str;
    return hap_OK;
}

Qzl_Happening serv_vers_proc(char* par1data) {
    keepCopy(serv_vers_proc_copy, par1data);
    return hap_OK;
}

// The system label is a text beginning with "2", or "1".
Qzl_Happening serv_vers_syst(char* par1data) {
    if (par1data == nullptr || par1data[0] != '2') {
        char one[VERSION_LABEL_SIZE + 1] = "1";
        IstSafeWrite(IST_serv_vers_syst, one, 0, QZL_TYPE_STRING);
        keepCopy(serv_vers_syst_copy, one);
        return hap_OK;
    }
    keepCopy(serv_vers_syst_copy, par1data);
    return hap_OK;
}

Qzl_Happening serv_met_boar_snum(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    return boardText(subop, &mb_EepromHeader_t::serialNumber, resp1data);
}

Qzl_Happening serv_met_boar_pnum(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    return boardText(subop, &mb_EepromHeader_t::partNumber, resp1data);
}
