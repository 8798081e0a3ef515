// The USBTMC device layer: every USBTMC-USB488 sensor on a root-hub port N
// (0 to 4) becomes the I/O-system device "/usbTmc488/N" over its class
// driver channel.  A read or write hands the channel one prepared message
// record (the buffer is a USB_TMC488_MSG_OUT, the count the bytes the
// transfer moves) and returns the class driver's status unchanged: 0 done
// (the outcome is in the pipe's completion record), -1 not started,
// S_usbTmc488Lib_TIMEOUT not completed in time.  An ioctl is passed on.
// The application hears of attach (code 0) and removal (code 1) by device
// number through the routine it hands over.
#pragma once

#include <cstdint>

#include "bsp/usb/usbTmc488Lib.h"
#include "platform/io_system.h"

struct usb_tmc488_dev;
struct usb_tmc488_node {
    LINK link;
    usb_tmc488_dev* pUsbTmc488Dev;
};
using USB_TMC488_NODE = usb_tmc488_node;

struct usb_tmc488_dev {
    DEV_HDR ioDev;
    SIO_CHAN* pSioChan;
    USB_TMC488_NODE* pUsbTmc488Node;
    uint8_t* buff;
    void (*puttSvcRqCallback)(void* arg, uint8_t* statusBytes);
    void* putSvcRqArg;
    uint32_t bufSize;
    STATUSBYTERESPONSE srq;
    SEM_HANDLE devIrpSem;
    MUTEX_HANDLE devMutex;
    uint16_t chan;
    uint16_t numOpen;
    uint8_t IsRead;
};
using USB_TMC488_DEV = usb_tmc488_dev;

constexpr const char* USB_TMC488_NAME = "/usbTmc488/";
constexpr int USB_TMC488_MAX_DEVICES = 5;

using USB_TMC488_ATTACH_NOTIFY = void (*)(uint16_t deviceNumber, uint16_t attachCode);

STATUS usrUsbTmc488Init();
STATUS usrUsbTmc488UnInit();
// Hands over the application's routine and releases the class driver's
// client thread, which then processes the notifications queued meanwhile.
void usbTmc448ClientThreadStart(USB_TMC488_ATTACH_NOTIFY routine);
STATUS usbTmc488DevCreate(const char* name, SIO_CHAN* chan);
STATUS usbTmc488DevFind(SIO_CHAN* chan, USB_TMC488_DEV** ppDev);
STATUS usbTmc488DevDelete(USB_TMC488_DEV* dev);

// Forgets the module's state as a restart does (tests, after kernelShutdown).
void usrUsbTmc488OsLayerReset();
