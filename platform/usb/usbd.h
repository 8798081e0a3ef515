// The USB host stack the firmware's class drivers run on: client
// registration, attach notification by interface class, descriptor reads,
// configuration, pipes with asynchronous requests and their cancellation,
// feature and class control requests and node information; the descriptor
// parser, the list helpers and the OS layer the class drivers use; and the
// attachment of the USB host board's controller.
//
// Calls return OK or ERROR and set the task's errno (the S_usbdLib_ values
// below) on failure.  Requests on pipes complete on the stack's own task
// "tUsbdBus": the request's callback runs there, never in the caller, and a
// request waits until the device answers, it is cancelled (usbdTransferAbort,
// usbdPipeDestroy) or its device is gone and its pipe destroyed.  The
// request's time-out is recorded for the client, not enforced by the stack.
// Control requests (descriptors, configuration, features, class requests)
// complete in the caller's task before the call returns.
//
// Multi-byte descriptor fields are as the device sends them, little-endian:
// read them with usbFromLe16, whatever the processor's order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel.h"

// ---- results (module 0x83 of the stack, numbers of this stack's own choosing) --------
constexpr int S_usbdLib_BAD_HANDLE = 0x830001;        // unknown client, node or pipe
constexpr int S_usbdLib_BAD_PARAM = 0x830002;
constexpr int S_usbdLib_OUT_OF_RESOURCES = 0x830003;
constexpr int S_usbdLib_NOT_INITIALIZED = 0x830004;   // no host controller attached
constexpr int S_usbdLib_STALLED = 0x830005;           // the device stalled the request
constexpr int S_usbdLib_IRP_CANCELED = 0x830006;      // cancelled, or the pipe destroyed
constexpr int S_usbdLib_DEVICE_GONE = 0x830007;       // the device was unplugged
constexpr int S_usbdLib_IRP_BUSY = 0x830008;          // the request is already in flight

// ---- handles and records -------------------------------------------------------------
using USBD_CLIENT_HANDLE = uint32_t;   // 0: none
using USBD_NODE_ID = uint32_t;         // 0: none; never reused while the stack runs
using USBD_PIPE_HANDLE = uint32_t;     // 0: none

constexpr uint16_t USBD_DYNA_ATTACH = 0;
constexpr uint16_t USBD_DYNA_REMOVE = 1;
constexpr uint16_t USBD_NOTIFY_ALL = 0xFFFF;   // a class triple field that matches every value

// Called on the stack's task for every interface of a device whose class
// triple matches the registration: node, attach action, configuration index,
// interface index (counted over the configuration's interface descriptors),
// class, subclass, protocol.
using USBD_ATTACH_CALLBACK = void (*)(USBD_NODE_ID nodeId, uint16_t attachAction, uint16_t configuration,
                                      uint16_t interface, uint16_t deviceClass, uint16_t deviceSubClass,
                                      uint16_t deviceProtocol);

constexpr uint16_t USB_NODETYPE_HUB = 1;
constexpr uint16_t USB_NODETYPE_DEVICE = 2;
constexpr uint16_t USB_SPEED_FULL = 0;
constexpr uint16_t USB_SPEED_LOW = 1;
constexpr uint16_t USB_SPEED_HIGH = 2;

struct USBD_NODE_INFO {
    uint16_t nodeType;
    uint16_t nodeSpeed;
    USBD_NODE_ID parentHubId;   // the root hub's own node for a device on a root port
    uint16_t parentHubPort;     // 1 to 4
    USBD_NODE_ID rootId;
};

// Packet identifiers of a request's buffer.
constexpr uint16_t USB_PID_SETUP = 0x2D;
constexpr uint16_t USB_PID_OUT = 0xE1;
constexpr uint16_t USB_PID_IN = 0x69;

struct USB_BFR_LIST {
    uint16_t pid;
    uint8_t* pBfr;
    uint32_t bfrLen;
    uint32_t actLen;   // set by the stack
};

struct USB_IRP;
using USB_IRP_CALLBACK = void (*)(USB_IRP* irp);

// A request on a pipe: the client owns it; it must stay valid until its
// callback has run.
struct USB_IRP {
    void* userPtr;
    uint32_t timeout;            // milliseconds, for the client's own use
    uint32_t transferLen;
    USB_IRP_CALLBACK userCallback;
    int result;                  // OK, or an S_usbdLib_ value
    uint16_t bfrCount;           // 1
    USB_BFR_LIST bfrList[1];
};

constexpr uint16_t USB_XFRTYPE_CONTROL = 0;
constexpr uint16_t USB_XFRTYPE_ISOCH = 1;
constexpr uint16_t USB_XFRTYPE_BULK = 2;
constexpr uint16_t USB_XFRTYPE_INTERRUPT = 3;
constexpr uint16_t USB_DIR_OUT = 0;
constexpr uint16_t USB_DIR_IN = 1;

// Request types and codes of the standard requests.
constexpr uint8_t USB_RT_STANDARD = 0x00;
constexpr uint8_t USB_RT_CLASS = 0x20;
constexpr uint8_t USB_RT_DEVICE = 0x00;
constexpr uint8_t USB_RT_INTERFACE = 0x01;
constexpr uint8_t USB_RT_ENDPOINT = 0x02;
constexpr uint8_t USB_RT_OTHER = 0x03;
constexpr uint8_t USB_RT_DEV_TO_HOST = 0x80;
constexpr uint8_t USB_REQ_CLEAR_FEATURE = 1;
constexpr uint8_t USB_REQ_SET_FEATURE = 3;
constexpr uint8_t USB_REQ_GET_DESCRIPTOR = 6;
constexpr uint8_t USB_REQ_SET_CONFIGURATION = 9;
constexpr uint8_t USB_REQ_SET_INTERFACE = 11;
constexpr uint16_t USB_FSEL_DEV_ENDPOINT_HALT = 0;
constexpr uint16_t USB_HUB_FSEL_PORT_RESET = 4;

// Descriptor types and the layouts the class drivers read.
constexpr uint8_t USB_DESCR_DEVICE = 1;
constexpr uint8_t USB_DESCR_CONFIGURATION = 2;
constexpr uint8_t USB_DESCR_STRING = 3;
constexpr uint8_t USB_DESCR_INTERFACE = 4;
constexpr uint8_t USB_DESCR_ENDPOINT = 5;
constexpr uint8_t USB_DESCR_HUB = 0x29;
constexpr uint8_t USB_ENDPOINT_DIR_MASK = 0x80;
constexpr uint8_t USB_ATTR_EPTYPE_MASK = 0x03;

#pragma pack(push, 1)
struct USB_DESCR_HDR {
    uint8_t length;
    uint8_t descriptorType;
};
struct USB_DEVICE_DESCR {
    uint8_t length, descriptorType;
    uint16_t bcdUsb;
    uint8_t deviceClass, deviceSubClass, deviceProtocol, maxPacketSize0;
    uint16_t vendor, product, bcdDevice;
    uint8_t manufacturerIndex, productIndex, serialNumberIndex, numConfigurations;
};
struct USB_CONFIG_DESCR {
    uint8_t length, descriptorType;
    uint16_t totalLength;
    uint8_t numInterfaces, configurationValue, configurationIndex, attributes, maxPower;
};
struct USB_INTERFACE_DESCR {
    uint8_t length, descriptorType, interfaceNumber, alternateSetting, numEndpoints;
    uint8_t interfaceClass, interfaceSubClass, interfaceProtocol, interfaceIndex;
};
struct USB_ENDPOINT_DESCR {
    uint8_t length, descriptorType, endpointAddress, attributes;
    uint16_t maxPacketSize;
    uint8_t interval;
};
struct USB_STRING_DESCR {
    uint8_t length, descriptorType;
    uint8_t string[1];   // UTF-16LE code units, (length - 2) bytes
};
#pragma pack(pop)

inline uint16_t usbFromLe16(uint16_t bus) {
    const auto* b = reinterpret_cast<const uint8_t*>(&bus);
    return uint16_t(b[0] | b[1] << 8);
}
inline uint32_t usbToLe32(uint32_t value) {
    uint32_t out;
    auto* b = reinterpret_cast<uint8_t*>(&out);
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(value >> (8 * i));
    return out;
}

// ---- the stack's calls ---------------------------------------------------------------
STATUS usbdClientRegister(const char* clientName, USBD_CLIENT_HANDLE* pClient);
// Cancels the client's requests and destroys its pipes and registrations.
STATUS usbdClientUnregister(USBD_CLIENT_HANDLE client);
// The callback hears of matching interfaces of devices attached from now on,
// and, on the stack's task soon after, of those already attached.
STATUS usbdDynamicAttachRegister(USBD_CLIENT_HANDLE client, uint16_t deviceClass, uint16_t deviceSubClass,
                                 uint16_t deviceProtocol, bool vendorSpecific, USBD_ATTACH_CALLBACK callback);
STATUS usbdDynamicAttachUnRegister(USBD_CLIENT_HANDLE client, uint16_t deviceClass, uint16_t deviceSubClass,
                                   uint16_t deviceProtocol, USBD_ATTACH_CALLBACK callback);
STATUS usbdDescriptorGet(USBD_CLIENT_HANDLE client, USBD_NODE_ID nodeId, uint8_t requestType, uint8_t descriptorType,
                         uint8_t descriptorIndex, uint16_t languageId, uint16_t bfrLen, uint8_t* pBfr,
                         uint16_t* pActLen);
STATUS usbdConfigurationSet(USBD_CLIENT_HANDLE client, USBD_NODE_ID nodeId, uint16_t configValue,
                            uint32_t maxPower);
STATUS usbdInterfaceSet(USBD_CLIENT_HANDLE client, USBD_NODE_ID nodeId, uint16_t interfaceIndex,
                        uint16_t alternateSetting);
STATUS usbdPipeCreate(USBD_CLIENT_HANDLE client, USBD_NODE_ID nodeId, uint16_t endpoint, uint16_t configuration,
                      uint16_t interface, uint16_t transferType, uint16_t direction, uint16_t maxPayload,
                      uint32_t bandwidth, uint16_t serviceInterval, USBD_PIPE_HANDLE* pPipe);
// Cancels the pipe's requests (their callbacks run with S_usbdLib_IRP_CANCELED).
STATUS usbdPipeDestroy(USBD_CLIENT_HANDLE client, USBD_PIPE_HANDLE pipe);
STATUS usbdTransfer(USBD_CLIENT_HANDLE client, USBD_PIPE_HANDLE pipe, USB_IRP* irp);
// ERROR when the request is not in flight on the pipe.
STATUS usbdTransferAbort(USBD_CLIENT_HANDLE client, USBD_PIPE_HANDLE pipe, USB_IRP* irp);
// A hub's node with the class request type 0x23 addresses its ports
// (PORT_RESET resets the device on port `index`).
STATUS usbdFeatureSet(USBD_CLIENT_HANDLE client, USBD_NODE_ID nodeId, uint8_t requestType, uint16_t feature,
                      uint16_t index);
STATUS usbdFeatureClear(USBD_CLIENT_HANDLE client, USBD_NODE_ID nodeId, uint8_t requestType, uint16_t feature,
                        uint16_t index);
// Any control request; the data stage goes in the direction bit 7 of the
// request type says.
STATUS usbdVendorSpecific(USBD_CLIENT_HANDLE client, USBD_NODE_ID nodeId, uint8_t requestType, uint8_t request,
                          uint16_t value, uint16_t index, uint16_t length, uint8_t* pBfr, uint16_t* pActLen);
STATUS usbdNodeInfoGet(USBD_CLIENT_HANDLE client, USBD_NODE_ID nodeId, USBD_NODE_INFO* pNodeInfo,
                       uint16_t infoLen);

// ---- descriptor parser ------------------------------------------------------------------
// The first descriptor of the type in the buffer, or null.  The walk stops
// at a descriptor whose length is below 2 or runs past the buffer, and never
// hands out one that does not fit in it.
void* usbDescrParse(uint8_t* pBfr, uint32_t bfrLen, uint8_t descriptorType);
// The same from *ppBfr on; moves *ppBfr and *pBfrLen past the descriptor found.
void* usbDescrParseSkip(uint8_t** ppBfr, uint32_t* pBfrLen, uint8_t descriptorType);

// ---- list helpers -------------------------------------------------------------------------
struct LIST_HEAD;
struct LINK {
    LINK* next;
    LINK* prev;
    void* pStruct;
    LIST_HEAD* list;   // the list it is on, null when on none
};
struct LIST_HEAD {   // all zero: empty
    LINK* head;
    LINK* tail;
};
constexpr int LINK_HEAD = 0;
constexpr int LINK_TAIL = 1;
void usbListLink(LIST_HEAD* list, void* pStruct, LINK* link, int where);
void usbListUnlink(LINK* link);   // also unlinks from its list head
void* usbListFirst(LIST_HEAD* list);
void* usbListNext(LINK* link);

// ---- OS layer -----------------------------------------------------------------------------
using SEM_HANDLE = SEM_ID;
using MUTEX_HANDLE = SEM_ID;
constexpr uint32_t OSS_BLOCK = 0xFFFFFFFF;
constexpr uint32_t OSS_DONT_BLOCK = 0;
STATUS ossSemCreate(int maxCount, int curCount, SEM_HANDLE* pSem);
// Waits `ms` milliseconds, rounded up to whole ticks; OSS_BLOCK for ever.
STATUS ossSemTake(SEM_HANDLE sem, uint32_t ms);
STATUS ossSemGive(SEM_HANDLE sem);
STATUS ossSemDestroy(SEM_HANDLE sem);
STATUS ossMutexCreate(MUTEX_HANDLE* pMutex);
STATUS ossMutexTake(MUTEX_HANDLE mutex, uint32_t ms);
STATUS ossMutexRelease(MUTEX_HANDLE mutex);
STATUS ossMutexDestroy(MUTEX_HANDLE mutex);
void* ossMalloc(size_t bytes);
void* ossCalloc(size_t bytes);
void ossFree(void* p);
// Sets the task's errno to the status and returns OK for 0, else ERROR.
STATUS ossStatus(int status);
// Ticks for `ms` milliseconds, rounded up; OSS_BLOCK gives WAIT_FOREVER.
int ossMsToTicks(uint32_t ms);

// ---- the USB host board's controller ---------------------------------------------------
// Finds the host controller's OHCI function on PCI and starts the stack on
// it: a root hub with ports 1 to 4, whose devices the clients are told of
// from then on.  ERROR without the controller.  (Clients may register
// before: the stack's task "tUsbdBus" runs from the first client or
// controller on.)  The EHCI attachment takes the same controller's high-speed
// part; the sensors are full-speed devices and run on the OHCI side, so it
// adds no ports (ERROR without the OHCI attachment).
STATUS usbHostAttachOhci();
STATUS usbHostAttachEhci();
