#include "src/scpi/learn.h"

#include <cstdlib>
#include <cstring>

#include "platform/kernel.h"
#include "qzl/core/istate.h"
#include "qzl/core/savrcl.h"
#include "qzl/core/scpi_status.h"
#include "src/qzl/qzl_manager.h"
#include "src/saveRecall/save_recall.h"
#include "src/scpi/scpi_utils.h"
#include "src/utils/logging.h"
#include "src/utils/version.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"

namespace {

constexpr Qzl_UInt32 VERSION_TEXT_SIZE = 32;

// The block of the connection's last *LRN?: the reply points into it until
// it has been sent, so each parser task keeps its own.
struct LearnBuffer {
    Qzl_UInt8* bytes = nullptr;
    Qzl_UInt32 size = 0;
    ~LearnBuffer() { std::free(bytes); }
    bool reserve(Qzl_UInt32 count) {
        if (count <= size && bytes != nullptr) return true;
        void* grown = std::realloc(bytes, count);
        if (grown == nullptr) return false;
        bytes = static_cast<Qzl_UInt8*>(grown);
        size = count;
        return true;
    }
};
thread_local LearnBuffer learnBuffer;

Qzl_UInt32 expectedSize = 0;  // computed once: fixed for a firmware

// A stream of the query's own, so that no other save or recall is disturbed.
struct Stream {
    SavRcl_Handle s = nullptr;
    Stream() {
        MemoryHandle heap = qzlManager != nullptr ? qzlManager->GetMemMgrHandle() : nullptr;
        if (heap != nullptr) s = savRcl_open(heap);
    }
    ~Stream() {
        if (s != nullptr) s->close(s);
    }
};

void versionText(char* text) {
    std::memset(text, 0, VERSION_TEXT_SIZE);
    version_getVersion(text);
}

Qzl_UInt32 blockSize() {
    if (expectedSize == 0) expectedSize = lrn_calculateBufferSize();
    return expectedSize;
}

// Reports the failure with its detail through the global reporter.
Qzl_Happening refuse(Qzl_Happening hap, const char* format, Qzl_UInt32 value = 0) {
    HrScpiHandle* shr = qzlManager != nullptr ? qzlManager->GetGlobalHrScpiHandle() : nullptr;
    if (shr == nullptr) return hap;
    shr->writeString(shr, hap, format, unsigned(value));
    return hap_hapReported;
}

}  // namespace

Qzl_UInt32 lrn_calculateBufferSize() {
    Stream stream;
    Is_Handle is = istateHandle;
    if (stream.s == nullptr || is == nullptr) return 0;
    SavRcl_Handle s = stream.s;
    char version[VERSION_TEXT_SIZE];
    versionText(version);
    s->startSizeCalc(s);
    s->saveBytes(s, version, Qzl_UInt32(std::strlen(version) + 1));
    is->regionSave(is, REG_nvramRegion, s, ISV_BY_GROUP);
    return s->endSizeCalc(s);
}

Qzl_Happening lrn_readStates(Qzl_UInt8* buffer, Qzl_UInt32 count) {
    Stream stream;
    Is_Handle is = istateHandle;
    if (stream.s == nullptr || is == nullptr) return hap_outOfMemory;
    SavRcl_Handle s = stream.s;
    char version[VERSION_TEXT_SIZE];
    versionText(version);
    s->startSave(s, buffer, count);
    s->saveBytes(s, version, Qzl_UInt32(std::strlen(version) + 1));
    Qzl_Happening hap = is->regionSave(is, REG_nvramRegion, s, ISV_BY_GROUP);
    if (hap != hap_OK) vantor1_printf(logLevelFault, "lrn_readStates: regionSave failed (hap=%d)\n", hap);
    s->endSave(s);
    return s->getErrorIndicator(s) == hap_OK ? hap_OK : hap_systemError;
}

Qzl_Happening lrn_q(Qzl_Block* resp1data) {
    Qzl_UInt32 count = blockSize();
    if (count == 0) return hap_systemError;
    if (!learnBuffer.reserve(count)) return hap_outOfMemory;
    Qzl_Happening hap = lrn_readStates(learnBuffer.bytes, count);
    if (hap != hap_OK) return hap;
    resp1data->count = Qzl_Int32(count);
    resp1data->blockPtr = learnBuffer.bytes;
    return hap_OK;
}

// The state is recalled only from a block of this firmware and of the exact
// size.  A region or checksum fault found while recalling puts back the
// state saved just before, so a bad block changes nothing.
Qzl_Happening lrn_writeStates(const Qzl_UInt8* buffer, Qzl_UInt32 count) {
    Qzl_UInt32 expected = blockSize();
    if (buffer == nullptr || count != expected) {
        vantor1_printf(logLevelFault, "lrn_writeStates: expected=%u, actual=%u\n", unsigned(expected), unsigned(count));
        return refuse(hap_badBlock, " expected len = %u", expected);
    }
    Stream stream;
    Is_Handle is = istateHandle;
    if (stream.s == nullptr || is == nullptr) return hap_outOfMemory;
    SavRcl_Handle s = stream.s;

    char version[VERSION_TEXT_SIZE];
    versionText(version);
    Qzl_UInt32 versionLength = Qzl_UInt32(std::strlen(version) + 1);
    s->startRecall(s, const_cast<Qzl_UInt8*>(buffer));
    char received[VERSION_TEXT_SIZE + 1] = {};
    if (s->getNextLength(s) != versionLength || s->recallBytes(s, received) != versionLength ||
        std::memcmp(received, version, versionLength) != 0)
        return refuse(hap_badBlock, " saved state version is not supported");

    Qzl_UInt8* backup = static_cast<Qzl_UInt8*>(std::malloc(expected));
    if (backup == nullptr) return hap_outOfMemory;
    lrn_readStates(backup, expected);

    taskLock();
    Qzl_Happening hap = is->regionRecall(is, REG_nvramRegion, s);
    Qzl_Happening checksum = hap == hap_OK ? s->endRecall(s) : hap_fail;
    if (hap != hap_OK || checksum != hap_OK) {
        Stream restore;
        if (restore.s != nullptr) {
            restore.s->startRecall(restore.s, backup);
            restore.s->recallBytes(restore.s, received);
            is->regionRecall(is, REG_nvramRegion, restore.s);
        }
    }
    taskUnlock();
    std::free(backup);

    if (hap != hap_OK) {
        vantor1_printf(logLevelFault, "lrn_writeStates: regionRecall failed (hap=%d)\n", hap);
        return refuse(hap_savRclMemoryLost, " storage fault");
    }
    if (checksum != hap_OK) return refuse(hap_badBlock, " checksum error");
    return hap_OK;
}

Qzl_Happening syst_set_c(Qzl_Block* par1data) {
    if (par1data == nullptr) return hap_badBlock;
    saveRecall_startRecall();
    Qzl_Happening hap = lrn_writeStates(par1data->blockPtr, Qzl_UInt32(par1data->count < 0 ? 0 : par1data->count));
    saveRecall_endRecall();
    return hap;
}
