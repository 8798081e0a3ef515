// The 651 bus layer: the hooks the GPIB driver calls in its 651 mode.  A
// message is collected as received (no case folding) and ends at its line
// feed; the response loaded in the 651 object goes out byte by byte.
// Interrupt level: no waiting.
#include <cstdio>
#include <cstring>

#include "qzl/qvib/qvib.h"
#include "src/yacc/lang_651.h"
#include "src/yacc/language.h"

namespace {

constexpr uint8_t AUX_NBAF = 0x05;

}  // namespace

void qvib_int_651_BI(Qvib_Handle*, uint8_t d) {
    if (d == '\r') {
        rdf_Holdoff_Release();
        return;
    }
    if (d != 0) legacy_collectByte(d);
    if (d == '\n') {
        legacyBus().receivingData = 0;
        vMSG_Q_Request();
        legacyBus().isr_cmd_cnt = 2;
        legacyBus().isr_cmd_cnt_process = 1;
    }
}

uint8_t qvib_int_651_BO() {
    lang_qv651* l = qv651Object();
    if (l == nullptr || l->ptr == nullptr) return 0;
    uint8_t byte = uint8_t(*l->ptr);
    if (byte != 0) ++l->ptr;
    return byte;
}

bool qvib_int_651_BO_End() {
    lang_qv651* l = qv651Object();
    return l != nullptr && l->ptr != nullptr && *l->ptr != 0;
}

void bus_srvc_651_DCAS(Qvib_Handle*) {
    std::fprintf(stderr, "qv651_lang: bus_srvc_651_DCAS \n");
    uint8_t saved[CMD_LEGACY_ISR_BUFF_SIZE];
    bool receiving = legacyBus().receivingData != 0;
    if (receiving) std::memcpy(saved, legacyBus().cmd_legacy_isr_buff, sizeof saved);
    legacy_postCode(LEGACY_DEVICE_CLEAR_REQUEST);
    if (receiving) std::memcpy(legacyBus().cmd_legacy_isr_buff, saved, sizeof saved);
}

void bus_srvc_651_IFC() {
    cancel_qvib_output();
    rdf_Holdoff_Release();
    dacRelease();
}

void rlc_651_to_remote() {
    if (lang_qv651* l = qv651Object()) l->lcl_to_rmt = 1;
    languageState().Flcl_to_rmt = 1;
}

bool qvib_output_load_check() {
    lang_qv651* l = qv651Object();
    return l != nullptr && l->bo_flag == 5;
}

void qvib_output_clear() {
    lang_qv651* l = qv651Object();
    if (l == nullptr) return;
    l->bo_flag = 4;
    if (l->query == 3) l->query = 2;
}

void cancel_qvib_output() {
    if (qvibHandleLatest != nullptr) qvib_auxCommand(qvibHandleLatest, AUX_NBAF);
    lang_qv651* l = qv651Object();
    if (l == nullptr) return;
    l->bo_flag = 4;
    l->query = 2;
}

bool remote_enable_state() { return languageState().Flcl_to_rmt == 1; }

bool qv651_zero_mode() {
    lang_qv651* l = qv651Object();
    return l != nullptr && l->zero_mode == 1;
}
