// The fast measurement buffer of channel A or B: at the fastest speed the
// channel appends its readings here instead of publishing each one, and a
// remote query fetches them in blocks.  Four circular containers of 2048
// readings (index = measMode_t; in CW mode only AVERAGE is filled).
#pragma once

#include "include/meas_types.h"
#include "qzl/core/qzl_types.h"
#include "src/common/container.h"

class Channel;

constexpr Qzl_UInt16 MEAS_BUFFER_CAPACITY = 2048;
constexpr int MEAS_BUFFER_ITEMS = 4;

union measBuff_t {
    struct {
        Qzl_Int64 avg, pk, pk2Avg;
    } peak;
    struct {
        Qzl_Int64 avg;
    } cw;
    Qzl_Int64 buff[3];
};

union measBuffPtrs_t {
    struct {
        const Qzl_Int64 *avgPtr, *pkPtr, *pk2AvgPtr;
    } peak;
    struct {
        const Qzl_Int64* avgPtr;
    } cw;
    const Qzl_Int64* buff[3];
};

struct MeasBuffer_Tag;
typedef struct MeasBuffer_Tag MeasBufferInst_t;
struct MeasBuffer_Tag {
    Channel* _channel;
    Qzl_UInt16 _size;        // readings in container 0
    Qzl_UInt16 _targetSize;  // readings to collect (the trigger count)
    m_mode_t _measPath;      // mode at initialisation
    ContainerInst_t* _items[MEAS_BUFFER_ITEMS];
    Qzl_Boolean _fetched;    // the data since the last fetch have been fetched
    bool (*add)(MeasBufferInst_t* this_inst, const measBuff_t* items);
    bool (*addN)(MeasBufferInst_t* this_inst, Qzl_UInt16 count, const measBuffPtrs_t* buff);
    bool (*getLastN)(MeasBufferInst_t* this_inst, Qzl_UInt16 count, Qzl_Int64* buff, measMode_t measMode);
    void (*initialise)(MeasBufferInst_t* this_inst);
    bool (*isDone)(MeasBufferInst_t* this_inst);
    Qzl_UInt16 (*targetSize)(MeasBufferInst_t* this_inst);
    void (*dataValidChange)(MeasBufferInst_t* this_inst, Qzl_Boolean state);
};

extern const MeasBufferInst_t rom_measBuffer;

// NULL (after the assertion) when the record cannot be allocated; a buffer
// whose containers could not all be made is returned uninitialised.
MeasBufferInst_t* measBuffer_create(Channel* channel);
void measBuffer_delete(MeasBufferInst_t* buffer);
bool measBuffer_add(MeasBufferInst_t* this_inst, const measBuff_t* items);
bool measBuffer_addN(MeasBufferInst_t* this_inst, Qzl_UInt16 count, const measBuffPtrs_t* buff);
bool measBuffer_getLastN(MeasBufferInst_t* this_inst, Qzl_UInt16 count, Qzl_Int64* buff, measMode_t measMode);
void measBuffer_initialise(MeasBufferInst_t* this_inst);
bool measBuffer_isDone(MeasBufferInst_t* this_inst);
Qzl_UInt16 measBuffer_targetSize(MeasBufferInst_t* this_inst);
void measBuffer_dataValidChange(MeasBufferInst_t* this_inst, Qzl_Boolean state);
