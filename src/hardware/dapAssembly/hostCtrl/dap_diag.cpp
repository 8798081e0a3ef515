// The board's diagnostic functions for the target shell: each takes a
// channel 0 to 3 and refuses any other, or a channel without a control set,
// with a log line.
#include <cstdio>
#include <memory>
#include <utility>

#include "src/hardware/dap_assembly.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_host_to_dsp_ctrl.h"
#include "src/hardware/hardware_manager.h"
#include "src/utils/logging.h"

namespace {

// Shared entry check of the diagnostic functions. The caller name goes into the log line, so the
// message names the shell command and not this helper. The returned pointer still belongs to the
// control set and must not be deleted.
DAPHostToDSPCtrlBase* transport(int channel, const char* caller) {
    DAPAssemblyBase* ctrl = GetDAPCtrl(channel);
    if (ctrl == nullptr || ctrl->hostToDSPCtrl == nullptr) {
        vantor1_printf(logLevelFault, "%s(): No acquisition board control set for channel %d.\n", caller, channel);
        return nullptr;
    }
    return ctrl->hostToDSPCtrl;
}

// Tells the DSP which block the next SDRAM read or write message is about. It has to go first,
// because those messages carry no offset themselves.
bool sendParams(DAPHostToDSPCtrlBase* t, uint32_t offset, uint32_t blockSize) {
    std::unique_ptr<DAPMsg> params = DAPMsg::make(DAPMsg::HOST_MSG_DIAG_SDRAM_BLOCK_PARAMS_REQ);
    if (params == nullptr || params->data == nullptr) return false;
    params->data[0] = offset;
    params->data[1] = blockSize;
    return t->SendMessage(std::move(params));
}

// Fills the block with one of two patterns. Counting gives 0, 1, 2, 3 for four words; otherwise
// the first word is first and the rest are zero, so 0x55 gives 0x55, 0, 0, 0.
bool sendBlock(DAPHostToDSPCtrlBase* t, uint32_t blockSize, uint32_t first, bool counting) {
    std::unique_ptr<DAPMsg> block = DAPMsg::make(DAPMsg::HOST_MSG_DIAG_SDRAM_BLOCK_WRITE_REQ, blockSize);
    if (block == nullptr || (blockSize != 0 && block->data == nullptr)) return false;
    for (uint32_t i = 0; i < blockSize; ++i) block->data[i] = counting ? i : (i == 0 ? first : 0);
    return t->SendMessage(std::move(block));
}

}  // namespace

// The channel range is tested before the manager is asked, so an index typed at the shell never
// reaches it unchecked. Null also comes back while no hardware manager exists.
DAPAssemblyBase* GetDAPCtrl(int channel) {
    if (channel < 0 || channel >= HardwareManager::NoOfChannels || hwManager == nullptr) return nullptr;
    return hwManager->GetDAPAssemblyCtrlHandle(channel);
}

// Sends a message of whatever type number the caller gives, with the payload size that
// DAPMsg::make chooses for the type. Only the echo request gets a defined first word.
bool DAPHostToDSPCtrlTestTxMsg(int channel, uint32_t msgType) {
    DAPHostToDSPCtrlBase* t = transport(channel, "DAPHostToDSPCtrlTestTxMsg");
    if (t == nullptr) return false;
    std::unique_ptr<DAPMsg> msg = DAPMsg::make(DAPMsg::MsgType(msgType));
    // A null data pointer is accepted when the message has no words, since there is then nothing
    // to store.
    if (msg == nullptr || (msg->size != 0 && msg->data == nullptr)) return false;
    if (msgType == DAPMsg::HOST_MSG_DIAG_ECHO_REQ) msg->data[0] = 0xDEADBEEF;
    return t->SendMessage(std::move(msg));
}

// On a real board this blocks the calling shell until a message arrives, as ReceiveMessage waits
// without limit. It takes from the same inbox as RPCSendMessage, so it can remove a reply that
// another task is waiting for.
bool DAPHostToDSPCtrlTestRxMsg(int channel) {
    DAPHostToDSPCtrlBase* t = transport(channel, "DAPHostToDSPCtrlTestRxMsg");
    if (t == nullptr) return false;
    std::unique_ptr<DAPMsg> msg;
    if (t->ReceiveMessage(msg) && msg != nullptr)
        vantor1_printf(logLevelDebug, "DAPHostToDSPCtrlTestRxMsg(): Received DSP message type 0x%08X.\n", unsigned(msg->type));
    return true;
}

// Reads a block in two steps: the parameters first, then a request whose reply replaces it in msg.
// The caller owns the returned message; null means that one of the steps failed. The reply's own
// size tells how many words came, which a caller should use in place of blockSize.
std::unique_ptr<DAPMsg> DAPHostToDSPCtrlBlockMsgPeek(int channel, uint32_t addressOffset, uint32_t blockSize) {
    DAPHostToDSPCtrlBase* t = transport(channel, "DAPHostToDSPCtrlBlockMsgPeek");
    if (t == nullptr || !sendParams(t, addressOffset, blockSize)) return nullptr;
    std::unique_ptr<DAPMsg> msg = DAPMsg::make(DAPMsg::HOST_MSG_DIAG_SDRAM_BLOCK_READ_REQ);
    if (msg == nullptr || !t->RPCSendMessage(msg, DAPMsg::DSP_MSG_DIAG_SDRAM_BLOCK_READ_CFM)) return nullptr;
    return msg;
}

bool DAPHostToDSPCtrlBlockMsgPeekShow(int channel, uint32_t addressOffset, uint32_t blockSize) {
    std::unique_ptr<DAPMsg> reply = DAPHostToDSPCtrlBlockMsgPeek(channel, addressOffset, blockSize);
    if (reply == nullptr) return false;
    vantor1_printf(logLevelFault, "DAPHostToDSPCtrlBlockMsgPeek(): %u words from 0x%08X:\n", unsigned(reply->size),
                   unsigned(addressOffset));
    // Prints four words to a row, and the address grows by one per word, not per byte. Six words
    // from 0x100 give a row at 0x100 with four words and one at 0x104 with two.
    for (uint32_t i = 0; i < reply->size; i += 4) {
        // A full row needs 11 characters for the address and 4 times 11 for the words, 55 in all
        // plus the terminator, so 64 is enough. More words per row need a larger buffer.
        char line[64];
        int n = std::snprintf(line, sizeof line, "0x%08X:", unsigned(addressOffset + i));
        for (uint32_t j = i; j < reply->size && j < i + 4; ++j)
            n += std::snprintf(line + n, sizeof line - size_t(n), " 0x%08X", unsigned(reply->data[j]));
        vantor1_printf(logLevelFault, "%s\n", line);
    }
    return true;
}

// The whole block is written, not only the first word: with blockSize 4 the three words after the
// poked one become zero. Use blockSize 1 to change a single word.
bool DAPHostToDSPCtrlBlockMsgPoke(int channel, uint32_t addressOffset, uint32_t dataToPoke, uint32_t blockSize) {
    DAPHostToDSPCtrlBase* t = transport(channel, "DAPHostToDSPCtrlBlockMsgPoke");
    return t != nullptr && sendParams(t, addressOffset, blockSize) && sendBlock(t, blockSize, dataToPoke, false);
}

// Writes the counting pattern from offset 0, which is what DAPHostToDSPCtrlBlockMsgRead expects to
// find with the same block size.
bool DAPHostToDSPCtrlBlockMsgWrite(int channel, uint32_t blockSize) {
    DAPHostToDSPCtrlBase* t = transport(channel, "DAPHostToDSPCtrlBlockMsgWrite");
    return t != nullptr && sendParams(t, 0, blockSize) && sendBlock(t, blockSize, 0, true);
}

bool DAPHostToDSPCtrlBlockMsgRead(int channel, uint32_t blockSize) {
    std::unique_ptr<DAPMsg> reply = DAPHostToDSPCtrlBlockMsgPeek(channel, 0, blockSize);
    if (reply == nullptr) return false;
    bool ok = true;
    for (uint32_t i = 0; i < blockSize && ok; ++i) {
        // Words beyond the end of a short reply are taken as 0xFFFFFFFF, so they count as errors
        // and are not read out of bounds. With 8 words asked for and 6 received, the check stops
        // at index 6.
        const uint32_t word = i < reply->size ? reply->data[i] : 0xFFFFFFFF;
        if (word != i) {
            vantor1_printf(logLevelFault,
                           "DAPHostToDSPCtrlBlockMsgRead(): Data error @ %d, (expected 0x%08X, received 0x%08X).\n",
                           int(i), unsigned(i), unsigned(word));
            ok = false;
        }
    }
    if (ok) vantor1_printf(logLevelDebug, "DAPHostToDSPCtrlBlockMsgRead(): Data OK.\n");
    return true;
}

// The time covers both directions, the write and the read with its comparison, as well as any log
// output in between. It is shown only when the read got its reply.
bool DAPHostToDSPCtrlBlockMsgTest(int channel, uint32_t blockSize) {
    uint64_t t0 = 0, t1 = 0;
    tb_get(&t0);
    if (!DAPHostToDSPCtrlBlockMsgWrite(channel, blockSize)) return false;
    const bool read = DAPHostToDSPCtrlBlockMsgRead(channel, blockSize);
    tb_get(&t1);
    if (read) {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrlBlockMsgTest():\n");
        tb_show_duration(t1 - t0, tb_ns, logLevelInfo);
    }
    return read;
}

void DAPHostToDSPCtrlEnableInterrupt(int channel) {
    if (DAPHostToDSPCtrlBase* t = transport(channel, "DAPHostToDSPCtrlEnableInterrupt")) t->EnableInterrupt();
}

void DAPHostToDSPCtrlDisableInterrupt(int channel) {
    if (DAPHostToDSPCtrlBase* t = transport(channel, "DAPHostToDSPCtrlDisableInterrupt")) t->DisableInterrupt();
}

// The sector decides which kind of image is accepted, so a file meant for another sector is
// refused before anything is written.
bool DAPHostToDSPCtrlCopyImageToFlash(int channel, const char* fileName, uint32_t sector) {
    DAPHostToDSPCtrlBase* t = transport(channel, "DAPHostToDSPCtrlCopyImageToFlash");
    return t != nullptr && t->CopyImageToFlash(fileName, sector);
}

// This resets the DSP and starts its image again, so a measurement in progress is lost.
bool DAPHostToDSPCtrlLoadImageFromFlash(int channel) {
    DAPHostToDSPCtrlBase* t = transport(channel, "DAPHostToDSPCtrlLoadImageFromFlash");
    return t != nullptr && t->LoadImageFromFlash();
}

bool DAPShowDMAInfo(int channel) {
    DAPHostToDSPCtrlBase* t = transport(channel, "DAPShowDMAInfo");
    if (t == nullptr) return false;
    // Pairs each request with the reply type that RPCSendMessage must wait for; any other type
    // would be dropped as unexpected.
    const struct {
        DAPMsg::MsgType request, reply;
        const char* title;
    } kinds[] = {{DAPMsg::HOST_MSG_DIAG_HOST_DMA_INFO_REQ, DAPMsg::HOST_MSG_DIAG_HOST_DMA_INFO_CFM, "Host DMA:\n"},
                 {DAPMsg::HOST_MSG_DIAG_ACQ_DMA_INFO_REQ, DAPMsg::HOST_MSG_DIAG_ACQ_DMA_INFO_CFM, "Acq DMA:\n"}};
    for (const auto& k : kinds) {
        std::unique_ptr<DAPMsg> msg = DAPMsg::make(k.request);
        if (msg == nullptr || !t->RPCSendMessage(msg, k.reply)) return false;
        // Starts at zero and copies at most 12 words, so a shorter reply prints zeros for the
        // missing fields and a longer one is cut off.
        uint32_t w[12] = {};
        for (uint32_t i = 0; i < 12 && i < msg->size; ++i) w[i] = msg->data[i];
        vantor1_printf(logLevelFault,
                       "%slocked=%d, mode=%d, errCount=%d\nlinkIntCount=%d, linkLastInt=%d, linkSize =%d, linkNextTcb "
                       "=%d\nextIntCount =%d, extLastInt=%d, extSize=%d, extAddr=%d, extNextTcb=%d\n",
                       k.title, int(w[0]), int(w[1]), int(w[2]), int(w[3]), int(w[4]), int(w[5]), int(w[6]), int(w[7]),
                       int(w[8]), int(w[9]), int(w[10]), int(w[11]));
    }
    return true;
}

// Prints the counters kept by the host transport. Nothing is sent to the DSP, so this works even
// when the DSP no longer answers.
void DAPShowDMAErrors(int channel) {
    DAPHostToDSPCtrlBase* t = transport(channel, "DAPShowDMAErrors");
    if (t == nullptr) return;
    const auto& e = t->msgErrors;
    vantor1_printf(logLevelFault,
                   "DMA errors:\nvirpt=%d, virptRetry=%d, readyForMsg=%d, readyForDMA=%d, abortDMA=%d, fifo=%d, receive "
                   "=%d\n",
                   int(e.virpt), int(e.virptRetry), int(e.readyForMsg), int(e.readyForDMA), int(e.abortDMA), int(e.fifo),
                   int(e.receive));
}
