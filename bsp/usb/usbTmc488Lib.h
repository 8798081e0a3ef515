// USBTMC-USB488 host class driver.  A client of the USB host stack told of
// every attached interface of class 0xFE, subclass 3, protocol 1; it
// configures the device (one Bulk-OUT, one Bulk-IN and one Interrupt-IN
// pipe), reads its capabilities and offers it as a serial channel with five
// operations.  It moves whole transfers of caller-built message records and
// passes class requests through; the message contents are the caller's.
//
// Module operations return OK or ERROR and set the task's errno to one of
// the S_usbTmc488Lib_ values on failure.
#pragma once

#include <cstdint>

#include "bsp/usb/usbTmc488.h"
#include "platform/kernel.h"
#include "platform/usb/usbd.h"

using BOOL = int;
#ifndef TRUE
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
#endif

// ---- the serial channel ---------------------------------------------------------------
struct SIO_DRV_FUNCS;
struct SIO_CHAN {
    SIO_DRV_FUNCS* pDrvFuncs;
};
// Callbacks a channel calls: the argument and a pointer whose meaning is the
// callback type's (see SIO_CALLBACK_GET_TX_CHAR, SIO_CALLBACK_PUT_RCV_CHAR).
using SIO_CALLBACK = STATUS (*)(void* arg, void* data);
struct SIO_DRV_FUNCS {
    int (*ioctl)(SIO_CHAN* chan, int request, void* arg);
    int (*txStartup)(SIO_CHAN* chan);
    int (*callbackInstall)(SIO_CHAN* chan, int callbackType, SIO_CALLBACK callback, void* arg);
    int (*pollInput)(SIO_CHAN* chan, char* in);
    int (*pollOutput)(SIO_CHAN* chan, char out);
};
constexpr int SIO_CALLBACK_GET_TX_CHAR = 1;   // data: USB_TMC488_MSG_OUT** to receive the record
constexpr int SIO_CALLBACK_PUT_RCV_CHAR = 2;  // data: the 2 bytes of a status notification
constexpr int SIO_NOT_SUPPORTED = 71;

// ---- status values -----------------------------------------------------------------------
constexpr int S_usbTmc488Lib_TIMEOUT = 0x830F06;
constexpr int S_usbTmc488Lib_OUT_OF_RESOURCES = 0x830F0E;
constexpr int S_usbTmc488Lib_BAD_MODE = 0x830F1B;
constexpr int S_usbTmc488Lib_BAD_REQUEST = 0x830F1F;
constexpr int S_usbTmc488Lib_NOT_REGISTERED = 0x830F20;
constexpr int S_usbTmc488Lib_NOT_LOCKED = 0x830F21;
constexpr int S_usbTmc488Lib_BAD_PARAM = 0x830F22;
constexpr int S_usbTmc488Lib_NOT_INITIALIZED = 0x830F23;
constexpr int S_usbTmc488Lib_USBD_FAULT = 0x830F24;
constexpr int S_usbTmc488Lib_PENDING = 0x830F25;

constexpr uint16_t USB_TMC488_ATTACH = 0;
constexpr uint16_t USB_TMC488_REMOVE = 1;
constexpr uint16_t USB_TMC488_INT_MODE = 2;   // the only channel mode
constexpr uint32_t USB_TMC488_WAIT_FOREVER = 0xFFFFFFFF;

// ---- records ------------------------------------------------------------------------------
enum USBTMC_PIPE_TYPE {
    USBTMC_BULK_OUT_PIPE = 0,
    USBTMC_BULK_IN_PIPE = 1,
    USBTMC_INTERRUPT_IN_PIPE = 2,
    USBTMC_ALL_PIPES = 3,
};

struct usb_tmc488_timeout {
    uint32_t timeoutRead;
    uint32_t timeoutWrite;
    uint32_t timeoutEvent;
};
using USB_TMC488_TIMEOUT = usb_tmc488_timeout;

// Completion record of a transfer.
struct usb_tmc488_msg_overlapped {
    int32_t result;      // 0: success; -1 while pending
    uint32_t actLen;     // bytes transferred
    uint32_t timeout;    // milliseconds
    BOOL completed;
};
using USB_TMC488_EVENT = usb_tmc488_msg_overlapped;

// A message record, owned by the caller: the header and its data form one
// block; a write sends actLen bytes from msg, a read receives up to actLen
// bytes at Bfr (Bulk-IN header and payload), a status read 2 bytes at Bfr.
// Callers allocate it with room for their data behind the header.
struct usb_tmc488_msg_out {
    uint32_t actLen;
    uint8_t IsRead;
    USB_TMC488_EVENT overlapped;
    USBTMCBULKOUTHDR msg;
    uint8_t Bfr[4];   // the data area runs on past the record's end
};
using USB_TMC488_MSG_OUT = usb_tmc488_msg_out;
struct usb_tmc488_msg_in {
    USBTMCBULKINHDR msg;
    uint8_t Bfr[4];
};
using USB_TMC488_MSG_IN = usb_tmc488_msg_in;
constexpr size_t USB_TMC488_MSG_HEAD = offsetof(usb_tmc488_msg_out, Bfr);

struct usb_setup {
    uint8_t requestType;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;
};
struct usb_tmc488_setup {
    uint32_t actLen;
    usb_setup setup;
    uint8_t* pBfr;
};
using USB_TMC488_SETUP = usb_tmc488_setup;

struct usb_tmc488_capabilities {
    uint16_t usbtmcInterfaceCapabilities;
    uint16_t usbtmcDeviceCapabilities;
    uint16_t usbtmc488InterfaceCapabilities;
    uint16_t usbtmc488DeviceCapabilities;
};
using USB_TMC488_CAPABILITIES = usb_tmc488_capabilities;

struct usb_tmc488_max_packet {
    uint16_t maxBulkOutPacketSize;
    uint16_t maxBulkInPacketSize;
    uint16_t maxIntrpInPacketSize;
};
using USB_TMC488_MAX_PACKET = usb_tmc488_max_packet;

enum USB_TMC488_STRING_DESC_TYPE {
    USBTMC488_MANUFACTURER_STRING_DESC = 0,
    USBTMC488_PRODUCT_STRING_DESC = 1,
    USBTMC488_SERIAL_NUMBER_STRING_DESC = 2,
};
struct usb_tmc488_string {
    USB_TMC488_STRING_DESC_TYPE type;
    char* buf;
    uint16_t bufLen;
};
using USB_TMC488_STRING_DESC = usb_tmc488_string;

struct pipeHandle {
    USBD_PIPE_HANDLE PipeHandle;
    USBTMC_PIPE_TYPE PipeType;
    uint32_t Errors;
    int32_t PipeStatus;
    uint16_t endpointAddress;
    uint16_t maxPacketSize;
    USB_TMC488_EVENT overlapped;
    USB_IRP Irp;
    BOOL IrpInUse;
    SEM_HANDLE tmc488IrpSem;
};
using PIPE_HANDLE = pipeHandle;

using USB_TMC488_ATTACH_CALLBACK = void (*)(void* arg, SIO_CHAN* chan, uint16_t attachCode);

// A channel: one attached USBTMC-USB488 interface, owned by the driver.
struct usb_tmc488_sio_chan {
    SIO_CHAN sioChan;   // first: a channel pointer is the SIO_CHAN pointer
    LINK sioLink;
    usb_tmc488_timeout timeout;
    int32_t usbtmc488Status;
    USBD_NODE_ID nodeId;
    uint16_t lockCount;
    uint16_t configuration;
    uint16_t interface;
    uint16_t alternateSetting;
    uint16_t protocol;
    uint16_t usbtmcInfCapability, usbtmcDevCapability;
    uint16_t usbtmc488InfCapability, usbtmc488DevCapability;
    uint16_t connected;
    uint16_t numEndpoints;
    uint16_t mode;
    SIO_CALLBACK getTxCharCallback;
    void* getTxCharArg;
    SIO_CALLBACK putRxCharCallback;
    void* putRxCharArg;
    PIPE_HANDLE PipeInfo[3];
    SEM_ID tmc488Mutex;   // the channel's transfers and their records (txStartup, ioctl); before intrLock
    SEM_ID intrLock;   // the Interrupt-IN pipe record between its completion and its reader
};
using USB_TMC488_SIO_CHAN = usb_tmc488_sio_chan;

// ---- ioctl requests: the low byte selects the operation, the next the pipe --------
enum USB_TMC488_IO_CMD {
    USB_TMC488_GET_ALL_DESC = 0x00,
    USB_TMC488_GET_DESC = 0x01,
    USB_TMC488_GET_CONFIG_DESC = 0x02,
    USB_TMC488_GET_STRING_DESC = 0x03,
    USB_TMC488_MODE_SET = 0x10,
    USB_TMC488_MODE_GET = 0x11,
    USB_TMC488_OPEN = 0x20,
    USB_TMC488_HUP = 0x21,
    USB_TMC488_RESET_PORT = 0x30,
    USB_TMC488_RESET_PIPE = 0x40,
    USB_TMC488_RESET_BULK_OUT_PIPE = 0x040,
    USB_TMC488_RESET_BULK_IN_PIPE = 0x140,
    USB_TMC488_RESET_INTRP_IN_PIPE = 0x240,
    USB_TMC488_ABORT_PIPE = 0x50,
    USB_TMC488_ABORT_BULK_OUT_PIPE = 0x050,
    USB_TMC488_ABORT_BULK_IN_PIPE = 0x150,
    USB_TMC488_ABORT_INTRP_IN_PIPE = 0x250,
    USB_TMC488_ABORT_ALL_PIPE = 0x350,
    USB_TMC488_READ_STATUS_BYTE = 0x60,
    USB_TMC488_SET_TIMEOUT = 0x70,
    USB_TMC488_SEND_REQUEST = 0x80,
    USB_TMC488_GET_LAST_ERROR = 0x90,
    USB_TMC488_GET_LAST_ERROR_BULK_OUT_PIPE = 0x090,
    USB_TMC488_GET_LAST_ERROR_BULK_IN_PIPE = 0x190,
    USB_TMC488_GET_LAST_ERROR_INTRP_IN_PIPE = 0x290,
    USB_TMC488_GET_INTERFACE_NUM = 0xA0,
    USB_TMC488_GET_NUM = 0xB0,
    USB_TMC488_GET_BULKOUT_NUM = 0x0B0,
    USB_TMC488_GET_BULKIN_NUM = 0x1B0,
    USB_TMC488_GET_INTRPIN_NUM = 0x2B0,
    USB_TMC488_GET_MAX_PKT_SIZE = 0xC0,
    USB_TMC488_GET_BULKOUT_SIZE = 0x0C0,
    USB_TMC488_GET_BULKIN_SIZE = 0x1C0,
    USB_TMC488_GET_INTRPIN_SIZE = 0x2C0,
    USB_TMC488_GET_CAPABILITIES = 0xD0,
    USB_TMC488_GET_PROTOCOL = 0xE0,
    USB_TMC488_GET_NODE_INFO = 0xF0,
};

// ---- module operations -----------------------------------------------------------------------
STATUS usbTmc488DevInit();
STATUS usbTmc488DevShutdown();
STATUS usbTmc488DynamicAttachRegister(USB_TMC488_ATTACH_CALLBACK callback, void* arg);
STATUS usbTmc488DynamicAttachUnRegister(USB_TMC488_ATTACH_CALLBACK callback, void* arg);
STATUS usbTmc488SioChanLock(SIO_CHAN* chan);
STATUS usbTmc488SioChanUnlock(SIO_CHAN* chan);
STATUS usbTmc488GetNodeInfo(SIO_CHAN* chan, USBD_NODE_INFO* info);
// The semaphore the client thread waits on once before it handles any
// notification; null while the driver is not initialised.
SEM_HANDLE usbTmc488ClientThreadStartSem();

// ---- descriptor dumps (console) ---------------------------------------------------------------
STATUS usbTmc488DescShow(SIO_CHAN* chan);
STATUS usbTmc488ConfigDescShow(SIO_CHAN* chan, uint8_t configIndex, uint8_t descriptorType);
void usbTmc488ShowNodeInfo(SIO_CHAN* chan);
void usbTmc488ShowAllDesc();

// Forgets the module's state as a restart does (tests, after kernelShutdown).
void usbTmc488OsLayerReset();

// The driver's USB stack client (0 while not initialised) and its channel
// list, for the dumps.
USBD_CLIENT_HANDLE usbTmc488UsbdHandle();
LIST_HEAD* usbTmc488ChannelList();
