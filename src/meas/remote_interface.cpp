#include "src/meas/remote_interface.h"

#include <cstring>

#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/yacc/language.h"

namespace {
constexpr uint8_t LEGACY_REQUEST_GPIB_ONLY = 5;
}  // namespace

void set_interface(Qzl_Int32 ist_remote_interface) {
    if (stat_scpi_init) return;
    Is_Handle is = istateHandle;
    if (is == nullptr) return;
    Qzl_GenericEnum value = ist_remote_interface;
    is->safeWrite(is, IST_remote_interface, &value, 0, QZL_TYPE_ENUM);
    if (ist_remote_interface == GPIB) return;
    Qzl_GenericEnum lang = 0;
    is->safeRead(is, IST_lang_mode, &lang, 0, QZL_TYPE_ENUM);
    if (lang == 0) return;
    std::memset(cmd_legacy_isr_buff, 0, sizeof cmd_legacy_isr_buff);
    cmd_legacy_isr_buff[0] = LEGACY_REQUEST_GPIB_ONLY;
    vMSG_Q_Request();
}

Qzl_Int32 selected_qvib_interface() {
    Is_Handle is = istateHandle;
    Qzl_GenericEnum value = -1;
    if (is != nullptr) is->safeRead(is, IST_remote_interface, &value, 0, QZL_TYPE_ENUM);
    return value == GPIB ? 1 : 0;
}
