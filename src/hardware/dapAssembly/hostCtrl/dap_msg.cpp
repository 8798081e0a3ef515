/*
 * Builds messages without exceptions: both allocations use nothrow new, so failure shows up as a
 * null pointer. A caller of make must check the message itself and, for a non-zero size, its data.
 */
#include "src/hardware/dapAssembly/hostCtrl/dap_msg.h"

#include <new>

#include "src/utils/logging.h"

DAPMsg::DAPMsg(MsgType t, uint32_t n) : type(t), size(n) {
    if (n != 0) data.reset(new (std::nothrow) uint32_t[n]);
}

namespace {
// Types not named here get 0 words and therefore no buffer.
uint32_t wordsOf(DAPMsg::MsgType t) {
    if (t == DAPMsg::HOST_MSG_DIAG_SDRAM_BLOCK_PARAMS_REQ) return 2;
    if (t == DAPMsg::HOST_MSG_DIAG_ECHO_REQ || t == DAPMsg::HOST_MSG_DIAG_ACQ_REQ) return 1;
    return 0;
}
}  // namespace

DAPMsg::DAPMsg(MsgType t) : DAPMsg(t, wordsOf(t)) {
    // size keeps the requested count even when the buffer is missing, so size alone does not prove
    // that data can be used.
    if (size != 0 && data == nullptr)
        vantor1_printf(logLevelFault,
                       "DAPMsg::DAPMsg(): Could not allocate memory for message data.  msgType = 0x%08X, size = %d.\n",
                       unsigned(type), int(size));
}

std::unique_ptr<DAPMsg> DAPMsg::make(MsgType t, uint32_t n) { return std::unique_ptr<DAPMsg>(new (std::nothrow) DAPMsg(t, n)); }
std::unique_ptr<DAPMsg> DAPMsg::make(MsgType t) { return std::unique_ptr<DAPMsg>(new (std::nothrow) DAPMsg(t)); }
