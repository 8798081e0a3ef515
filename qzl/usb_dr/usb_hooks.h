// The USB build's transport hooks of the driver core: output, input,
// control, status and serial poll reach the class's interface object
// (`tmc488Interface`) through them; `usbTransport` is the core's table.
#pragma once

#include "qzl/usb_dr/usb_dr.h"

extern const Drvr_Transport usbTransport;

int usb_outputAbort(Usb_Handle* h, int32_t abortError, bool* handleLocked);
int usb_outputAbortClear(Usb_Handle* h, bool* handleLocked);
// Above 255 the word goes as it is (a message end), else its low byte.
int usb_outputWord(Usb_Handle* h, int16_t word, bool* handleLocked);
int usb_outputDiscard(Usb_Handle* h, int32_t currentOp, bool* handleLocked);
int usb_outputBuff(Usb_Handle* h, const uint8_t* buffer, int32_t count, bool* handleLocked);
int usb_outputFlush(Usb_Handle* h, bool EOMflag, bool* handleLocked);

int usb_inputAbort(Usb_Handle* h, int32_t abortError, bool* handleLocked);
int usb_inputAbortClear(Usb_Handle* h, bool* handleLocked);
int usb_inputGetBuffer(Usb_Handle* h, const void** buffer, int32_t* count, bool* byteSized, bool* endOnLast,
                       bool* handleLocked);
int usb_inputReleaseBuffer(Usb_Handle* h, const void* buffer, int32_t count, bool byteSized, bool* handleLocked);
int usb_inputDiscard(Usb_Handle* h, int32_t currentOp, bool* handleLocked);

int usb_returnToLocal(Usb_Handle* h, bool* handleLocked);
// Begin flag TRUE: code 31 handled (36) or its error, others 0; FALSE: 8.
int usb_controlExtension(Usb_Handle* h, Drvr_IoWord* request, Drvr_IoWord* retValue, bool beginFlag);
int usb_getAddressStatus(Usb_Handle* h, int32_t* addressStatus, bool* handleLocked);
// Begin flag TRUE: codes 29 to 34 handled (36) or their error, others 0; FALSE: 8.
int usb_statusExtension(Usb_Handle* h, Drvr_IoWord* request, Drvr_IoWord* retValue, bool beginFlag);

int usb_serviceRequest(Usb_Handle* h, uint8_t statusByte, int32_t critSectState, bool* handleLocked);
// The core's serial poll: the status byte, RQS withdrawn.
int usb_requestSpoll(Usb_Handle* h, uint8_t* statusByte, bool asyncCritSect, bool* handleLocked);
// The serial-poll critical section: state 1 nothing to undo, 2 the handle
// locked here, 3 the caller's handle lock with interrupts locked here.
void usb_coreEnterSpollCritSect(Usb_Handle* h, bool asyncCritSect, bool* handleLocked, int32_t* critSectState);
void usb_coreExitSpollCritSect(Usb_Handle* h, bool asyncCritSect, bool* handleLocked, int32_t* critSectState);
int usb_spollNotifyStart(Usb_Handle* h, bool asyncCritSect, bool* handleLocked, int32_t critSectState);
int usb_spollNotifyEnd(Usb_Handle* h, bool asyncCritSect, bool* handleLocked, int32_t critSectState);
