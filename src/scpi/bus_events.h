// The application's answers to bus and status events of the remote
// interfaces (device clear, group execute trigger, error-queue changes,
// old-model service requests), the operation-pending bookkeeping behind
// *OPC, *OPC? and *WAI, and the GPIB status helpers of the sensor code.
#pragma once

#include "qzl/core/qzl_types.h"
#include "src/scpi/scpi_utils.h"

struct HrScpiHandle;

extern volatile Qzl_Boolean noOperationsPending;  // no channel has an operation pending
extern volatile Qzl_Boolean interface_error;      // the global error queue holds an entry
extern volatile Qzl_Boolean qvib_srq;             // service request of the old-model bus layer
extern volatile Qzl_UInt8 setOPC;                 // *OPC armed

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
