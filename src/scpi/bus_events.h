// The application's answers to bus and status events of the remote
// interfaces (device clear, group execute trigger, error-queue changes,
// old-model service requests), the operation-pending bookkeeping behind
// *OPC, *OPC? and *WAI, and the GPIB status helpers of the sensor code.
#pragma once

#include "qzl/core/qzl_types.h"
#include "src/scpi/scpi_utils.h"

struct HrScpiHandle;

// The flags these answers keep, which the channels and the status report read.
struct BusEvents {
    volatile Qzl_Boolean noOperationsPending = 1;  // no channel has an operation pending
    volatile Qzl_Boolean interface_error = 0;      // the global error queue holds an entry
    volatile Qzl_Boolean qvib_srq = 0;             // service request of the old-model bus layer
    volatile Qzl_UInt8 setOPC = 0;                 // *OPC armed
};
BusEvents& busEvents();

void scpi_operationPending(Channel* channel, Qzl_Boolean pending);
void DCASNotify();
void GETNotify();
void SRQCNotify(Qzl_Int32 rsvValue, void* userPointer);
// Registered as "errorNotify" with the global status reporter.
void errorNotify(HrScpiHandle* statusHandle, Qzl_Int16 errorNumber, void* userPointer);
Qzl_Int32 qvib_getStatus();
Qzl_Int32 qvib_isRemote(Qzl_Int32 addressStatus);
void scpi_changeQvibAddress(Qzl_Int32 address);
// After an old-model language parser ended: channels A and B back to
// immediate, continuous triggering.
void qvib_returnToLocal();
