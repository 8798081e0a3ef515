/*
 * Collects readings in circular containers until the trigger count is reached, then marks the
 * channel's data valid and wakes the task waiting for completion. initialise empties the
 * containers and takes over the channel's mode and count; add and addN append; getLastN copies
 * readings out and marks them fetched. Outside single-trigger mode, the next append after a fetch
 * first has the channel invalidate its data.
 */
#include "src/meas/measbuffer.h"

#include <new>

#include "include/channel.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/trigger.h"
#include "src/meas/recorder.h"
#include "src/utils/assert_error.h"

// Copied whole into each new buffer. The null containers let measBuffer_delete handle a buffer
// that was only partly made.
const MeasBufferInst_t rom_measBuffer = {
    nullptr, 0, 0, CW_MODE, {nullptr, nullptr, nullptr, nullptr}, 1,
    measBuffer_add, measBuffer_addN, measBuffer_getLastN, measBuffer_initialise,
    measBuffer_isDone, measBuffer_targetSize, measBuffer_dataValidChange,
};

namespace {

int filledItems(const MeasBufferInst_t* b) { return b->_measPath == PEAK_MODE ? 3 : 1; }

// A continuous acquisition starts a new collection after each fetch.
void restartAfterFetch(MeasBufferInst_t* b) {
    if (b->_fetched && trigger_getAcquisitionMode(b->_channel->channel) != ACQ_SINGLE_TRIG) {
        b->_channel->dataValidChange(0);
        // Cleared after the call, because initialise, which an invalidation of this buffer runs,
        // sets the flag to 1.
        b->_fetched = 0;
    }
}

void targetReached(MeasBufferInst_t* b) {
    Channel* c = b->_channel;
    c->abortMeasurement = 0;
    c->dataAvailable = 1;
    if (!c->dataValid) c->dataValidChange(1);
    if (c->signalCompletionTaskId != 0) {
        eventSend(c->signalCompletionTaskId, c->measCompleteSignal);
        // Cleared so that one request gets one event.
        c->signalCompletionTaskId = 0;
    }
}

}  // namespace

MeasBufferInst_t* measBuffer_create(Channel* channel) {
    auto* b = new (std::nothrow) MeasBufferInst_t(rom_measBuffer);
    if (b == nullptr) {
        handle_assert_error("this_inst != NULL", "src/meas/measbuffer", __LINE__);
        return nullptr;
    }
    b->_channel = channel;
    for (ContainerInst_t*& item : b->_items) {
        item = containerFactory_createCircBuff(MEAS_BUFFER_CAPACITY);
        // Returns before initialise, which would call through the missing container.
        if (item == nullptr) return b;
    }
    b->initialise(b);
    return b;
}

void measBuffer_delete(MeasBufferInst_t* buffer) {
    if (buffer == nullptr) return;
    for (ContainerInst_t* item : buffer->_items)
        if (item != nullptr) containerFactory_deleteCircBuff(item);
    delete buffer;
}

void measBuffer_initialise(MeasBufferInst_t* b) {
    b->_fetched = 1;
    b->_measPath = b->_channel->mode;
    for (ContainerInst_t* item : b->_items) item->removeAll(item);
    b->_size = 0;
    b->_targetSize = b->_channel->trigData.fmode_trig_count;
}

bool measBuffer_add(MeasBufferInst_t* b, const measBuff_t* items) {
    restartAfterFetch(b);
    for (int i = 0; i < filledItems(b); ++i) b->_items[i]->add(b->_items[i], items->buff[i]);
    b->_size = b->_items[0]->size(b->_items[0]);
    // Equality fires as the growing size meets the target: with a target of 5, at the fifth
    // reading and not at the sixth.
    if (b->_size == b->_targetSize) targetReached(b);
    calc_feedRecorders(b->_channel, items);
    return true;
}

bool measBuffer_addN(MeasBufferInst_t* b, Qzl_UInt16 count, const measBuffPtrs_t* buff) {
    bool aboveTargetSize = b->_size >= b->_targetSize;
    restartAfterFetch(b);
    for (int i = 0; i < filledItems(b); ++i) b->_items[i]->addN(b->_items[i], count, buff->buff[i]);
    b->_size = b->_items[0]->size(b->_items[0]);
    // A block can jump past the target, so equality would miss it: 8 held, 4 added and a target of
    // 10 completes at 12.
    if (!aboveTargetSize && b->_size >= b->_targetSize) targetReached(b);
    return true;
}

bool measBuffer_getLastN(MeasBufferInst_t* b, Qzl_UInt16 count, Qzl_Int64* buff, measMode_t measMode) {
    if (measMode != AVERAGE && b->_measPath == CW_MODE) return false;
    // The unsigned cast rejects negative modes too.
    if (static_cast<unsigned>(measMode) >= MEAS_BUFFER_ITEMS) return false;
    // Keeps other tasks from appending between the copy and the flag.
    taskLock();
    ContainerInst_t* item = b->_items[measMode];
    bool ok = item->getLastN(item, count, buff);
    if (ok) b->_fetched = 1;
    taskUnlock();
    return ok;
}

bool measBuffer_isDone(MeasBufferInst_t* b) { return b->_size >= b->_targetSize; }

Qzl_UInt16 measBuffer_targetSize(MeasBufferInst_t* b) { return b->_targetSize; }

void measBuffer_dataValidChange(MeasBufferInst_t* b, Qzl_Boolean state) {
    if (!state) b->initialise(b);
}
