// The USB transport layer: its one thread finishes at task level what the
// link layer's interrupts queued (control requests, bus suspend and resume,
// write completions, the class's Bulk-OUT and message-exchange jobs), and
// writes are split by the endpoint's FIFO, each piece paired with its
// completion through the endpoint's queue of waiting writers.
#pragma once

#include "qzl/usb_dr/usbll_sx2.h"

constexpr int USBTL_QUEUE_JOBS = 20;
constexpr int USBTL_ENDPOINTS = 9;
constexpr uint8_t USB_REQUEST_CLEAR_FEATURE = 1, USB_REQUEST_SET_FEATURE = 3;
constexpr uint16_t USB_FEATURE_ENDPOINT_HALT = 0;
constexpr USBDR_STATUS UsbdrStatus_RequestError = USBDR_STATUS(69);
constexpr USBDR_STATUS UsbdrStatus_Aborted = USBDR_STATUS(42);
constexpr USBDR_STATUS UsbdrStatus_inet_createSemaphore_Failed = USBDR_STATUS(47);
constexpr USBDR_STATUS UsbdrStatus_ThreadCreateFailed = USBDR_STATUS(50);

using USBTL_HANDLE = void*;

// Jobs queued by the link layer and not yet taken: 0 or 1 Bulk-OUT-complete.
uint16_t usbtl_pendingBulkOutComplete();
SETUP_DATA usbtl_previousSetupData();   // the last control request looked at

// Queues, semaphores, the link layer and the thread (three levels more
// urgent than the caller): 0, 47 for a semaphore, 50 for the thread, or the
// link layer's failure.
USBDR_STATUS usbtl_init(USBTL_HANDLE* handle, const Usb_ProductSpecific* productSpecific, MemoryHandle memMgr);
USBDR_STATUS usbtl_setMemMgr(USBTL_HANDLE handle, MemoryHandle memMgr);
// Stops the DMA, takes the chip off the bus, ends the thread (bounded wait)
// and deletes the queues and semaphores; 73 when something is left.
USBDR_STATUS usbtl_close();
USBDR_STATUS usbtl_getInterface(USBTL_HANDLE handle, INTERFACE_INFO* info);
// Writes `length` bytes in pieces of at most the endpoint's FIFO, the end of
// transfer with the last; *actual counts what went.  42 when woken by an
// abort, 73 for any other wake-up but a completion.
USBDR_STATUS usbtl_write(USBTL_HANDLE handle, uint8_t endpt, const uint8_t* buf, uint32_t length,
                         bool endOfTransfer, uint32_t* actual);
USBDR_STATUS usbtl_read(USBTL_HANDLE handle, uint8_t endpt, uint8_t* buf, uint32_t length, uint32_t* actual);
USBDR_STATUS usbtl_registerRxCallback(uint8_t endpt, const RX_CALLBACK_PARMS* parms);
USBDR_STATUS usbtl_registerItsCallback(uint8_t endpt, const ITS_CALLBACK_PARMS* parms);
// One Bulk-OUT-complete job however many completions come before it runs;
// 73 when the job queue refuses it.  Interrupt level or task level.
USBDR_STATUS usbtl_queueBulkOutCompleteMsg();
USBDR_STATUS usbtl_stall(USBTL_HANDLE handle, uint8_t endpoint);
USBDR_STATUS usbtl_unstall(USBTL_HANDLE handle, uint8_t endpoint);
USBDR_STATUS usbtl_flushDesc(USBTL_HANDLE handle);
// A control request by its type: 0 when taken (the class halts endpoint 0
// itself when it must), 69 when refused.
USBDR_STATUS usbtl_xControlEndpointRequest();

// The class's answer to a class, vendor or endpoint-halt request.
USBDR_STATUS tmc488_controlEndpointRequest(const SETUP_DATA* setup);
