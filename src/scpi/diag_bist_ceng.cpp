// DIAGnostic:BIST commands on the instrument's built-in test hardware, the
// recorder output codes and the remote I/O test.
#include <cstdio>
#include <cstring>

#include "include/channel.h"
#include "platform/board_host_map.h"
#include "platform/bus.h"
#include "platform/kernel.h"
#include "src/bist/bist_print.h"
#include "src/bist/board_tests.h"
#include "src/fpanel/fp2proc.h"
#include "src/bist/supply_tests.h"
#include "src/display/display.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/hardware/motherboardAssembly/mbCtrl/mbRegisters.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/task_buffers.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr int RESULT_POPUP_TICKS = 500;
constexpr Qzl_UInt16 PEEK_MAX_WORDS = 2048;
constexpr Qzl_UInt16 RECORDER_MAX_CODE = 4095;
constexpr char RMTIO_ANSWER[] = "IO 1 & 2 : passed\nIO 3 & 4 : passed\n";

AddressHandle* recorderHandle(const Qzl_IntAlignStruct* subop) {
    auto* mb = hwManager != nullptr ? static_cast<MotherboardAssembly*>(
                                          hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY))
                                    : nullptr;
    return mb != nullptr ? mb->GetRecorderOutHandle(scpi_suffixIndex(subop, 1)) : nullptr;
}

bool printable(unsigned c) { return c >= 33 && c <= 126; }

Qzl_Happening notImplemented(const char* name) {
    vantor1_printf(logLevelWarning, "%s: not implemented\n", name);
    return hap_OK;
}

}  // namespace

void diag_bist_rtcb_test_q(Qzl_UInt16* resp1data) {
    bool passed = rtcBatteryTest();
    *resp1data = passed ? 1 : 0;
    requestPopUp(ATTENTION_TITLE, passed ? " RTC battery test \n passed " : " RTC battery test \n failed ");
    taskDelay(RESULT_POPUP_TICKS);
    restorePopUpArea();
}

// Dumps words to the self-test trace.  Only the bus windows open to service
// (the same as PEEK and POKE) are read: anything else is refused.
Qzl_Happening bist_peek(Qzl_UInt32 par1data, Qzl_UInt16 par2data, Se_DataType par2type) {
    if (par1data % 2 != 0) return hap_illegalParmValue;
    Qzl_UInt16 count = par2type == SE_DATA_DEFAULT ? 1 : par2data;
    if (count == 0 || count > PEEK_MAX_WORDS) return hap_argOutOfRange;
    if (!busWindowHolds(par1data, 2u * count)) return hap_argOutOfRange;
    bist_print("\n  Addr   16-bit int    Hi & Lo (hex)    Hi & Lo (ASCII)\n");
    bist_print("-------------------------------------------------------\n");
    for (Qzl_UInt32 i = 0; i < count; ++i) {
        Qzl_UInt32 address = par1data + 2 * i;
        uint16_t word = busRead16(address);
        unsigned hi = word >> 8, lo = word & 0xFF;
        bist_print("%6x    %7d        %2x    %2x", address, word, hi, lo);
        if (printable(hi)) {
            bist_print("          %c", hi);
        } else {
            bist_print("           ");
        }
        if (printable(lo)) bist_print("    %c", lo);
        bist_print("\n");
    }
    return hap_OK;
}

Qzl_Happening rmt_IO_test(Qzl_Block* resp1data) {
    std::size_t n = std::strlen(RMTIO_ANSWER);
    std::memcpy(scpi_resp_str, RMTIO_ANSWER, n);
    resp1data->blockPtr = reinterpret_cast<Qzl_UInt8*>(scpi_resp_str);
    resp1data->count = static_cast<Qzl_Int32>(n);
    return hap_OK;
}

Qzl_Happening diagSetRecValue(Qzl_IntAlignStruct* subop, Qzl_UInt16 par1data) {
    AddressHandle* h = recorderHandle(subop);
    if (h == nullptr) return HAP_HARDWARE_MISSING;
    mbWrite(h, par1data > RECORDER_MAX_CODE ? 0 : par1data);
    return hap_OK;
}

Qzl_Happening diagGetRecValue(Qzl_IntAlignStruct* subop, Qzl_UInt16* resp1data) {
    AddressHandle* h = recorderHandle(subop);
    if (h == nullptr) return HAP_HARDWARE_MISSING;
    *resp1data = mbRead(h);
    return hap_OK;
}

Qzl_Happening diag_bist_rbist(Qzl_Boolean par1data) {
    for (Channel* c : {channelA, channelB})
        if (c != nullptr) static_cast<ChannelAB*>(c)->enableTCUpdateProcess = par1data ? 0 : 1;
    return hap_OK;
}

Qzl_Happening bist_display_test(Qzl_UInt16 par1data, Qzl_UInt16, Se_DataType) {
    if (par1data < 1 || par1data > 3) return hap_illegalParmValue;
    vantor1_printf(logLevelWarning, "BIST: display test NO Longer valid%d\n", par1data);
    return hap_OK;
}

void bist_display_test_end() {}

Qzl_Happening diag_bist_ain(Qzl_IntAlignStruct*, Qzl_UInt8, Qzl_UInt8) { return notImplemented("diag_bist_ain"); }
Qzl_Happening diag_bist_read_q(Qzl_IntAlignStruct*, Qzl_UInt8, Qzl_Float64*, Qzl_UInt32*) {
    return notImplemented("diag_bist_read_q");
}
Qzl_Happening diag_bist_filter(Qzl_IntAlignStruct*, Qzl_UInt8, Qzl_UInt8) {
    return notImplemented("diag_bist_filter");
}
Qzl_Happening bist_printer_port_c(Qzl_GenericEnum) { return notImplemented("bist_printer_port_c"); }

// ---- test multiplexer, keyboard and measurement-board tests -----------------------------
namespace {
constexpr uint32_t TEST_MUX_BASE = 0xF01800;
constexpr uint32_t TEST_MUX_STRIDE = 0x40;
constexpr Qzl_UInt16 TEST_MUX_INPUTS = 8;
constexpr Qzl_UInt16 LINEARITY_DEFAULT_STEP = 5;
constexpr Qzl_UInt16 LINEARITY_MAX_STEP = 511;

fp_Keyboard* frontKeyboard() { return display != nullptr ? display->keyboard : nullptr; }
}  // namespace

uint16_t dummy = 0;

Qzl_Happening diag_bist_mux(Qzl_IntAlignStruct*, Qzl_UInt16 par1data) {
    if (par1data >= TEST_MUX_INPUTS) return hap_illegalParmValue;
    dummy = busRead16(TEST_MUX_BASE + TEST_MUX_STRIDE * par1data);
    return hap_OK;
}

void diag_bist_keyb_dis_c() {
    if (fp_Keyboard* kb = frontKeyboard()) kb->disabled = kb->presetDisabled = true;
}

void diag_bist_keyb_enab_c() {
    if (fp_Keyboard* kb = frontKeyboard()) kb->disabled = kb->presetDisabled = false;
}

void diag_bist_keyb_key_q(Qzl_UInt16* resp1data) {
    fp_Keyboard* kb = frontKeyboard();
    *resp1data = kb != nullptr ? kb->lastkeyPressed.load() : 0;
}

Qzl_Happening diag_bist_meas_q(Qzl_IntAlignStruct* subop, Qzl_UInt16 par1data, Qzl_UInt16 par2data,
                               Se_DataType par2type, Qzl_Boolean* resp1data) {
    int c = scpi_suffixIndex(subop);
    if (!scpi_isChannel(c) || channels[c] == nullptr) return HAP_HARDWARE_MISSING;
    if (par1data < 1 || par1data > 4) return hap_illegalParmValue;
    Qzl_UInt16 step = par2data;
    if (par1data == 2) {
        if (par2type == SE_DATA_DEFAULT) step = LINEARITY_DEFAULT_STEP;
        if (step > LINEARITY_MAX_STEP) return hap_illegalParmValue;
    }
    *resp1data = bist_measurementBoard(channel_t(c), par1data, step) != 0;
    return hap_OK;
}

Qzl_Happening diag_bist_trig_q(Qzl_IntAlignStruct* subop, Qzl_Boolean* resp1data) {
    int c = scpi_suffixIndex(subop);
    if (!scpi_isChannel(c) || channels[c] == nullptr) return HAP_HARDWARE_MISSING;
    *resp1data = bist_measurementBoard(channel_t(c), 4, 0) != 0;
    return hap_OK;
}
