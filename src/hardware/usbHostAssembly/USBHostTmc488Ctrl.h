// The host's client of one USB power-sensor socket (index 0 to 3): opens the
// sensor's device "/usbTmc488/<index>" lazily after an attach, frames
// USBTMC-USB488 messages with transfer tags, reads and checks replies, runs
// the USBTMC abort sequences after a time-out and the clear sequence on
// request, reads the status byte, and polls it every 200 ms in its
// service-request task "tSRQ<index>" while a callback is installed.
#pragma once

#include <cstdint>

#include "bsp/usb/usbTmc488Lib.h"
#include "platform/kernel.h"

class USBHostAssembly;

enum errUtils {
    I_ERR_NO_ERROR = 0,
    I_ERR_IO = 1,            // invalid arguments, refused or failed transfer, bad header
    I_ERR_NO_INTF = 2,       // no open device
    I_ERR_TIMEOUT = 3,
    I_ERR_BTAG = 4,          // a reply with another tag
    I_ERR_IO_COMPLETED = 5,  // internal: an abort completed
};

using TMO = uint32_t;
constexpr TMO WAIT_IO_MILISECONDS = 8000;
constexpr TMO TIMEOUT_NONE = 0xFFFFFFFF;
using handle = int;
constexpr handle INVALID_HANDLE_VALUE = 0;

class USBHostTmc488Ctrl {
public:
    static constexpr uint32_t kMaxData = 2048;      // data bytes of one message or reply
    static constexpr uint32_t kRecordRoom = 2084;   // receive room behind a record's head

    USBHostTmc488Ctrl(USBHostAssembly* assembly, uint32_t index);
    // Closes the file and ends the service-request task (waiting a bounded time).
    ~USBHostTmc488Ctrl();
    USBHostTmc488Ctrl(const USBHostTmc488Ctrl&) = delete;
    USBHostTmc488Ctrl& operator=(const USBHostTmc488Ctrl&) = delete;

    bool IsDeviceAttached();
    void updateConnectStatus(bool connect);

    int DevDepMsgOut(uint8_t flags, uint32_t length, const uint8_t* data);
    int VendorSpecificOut(uint8_t flags, uint32_t length, const uint8_t* data);
    int requestDevDepMsgIn(uint8_t flags, int8_t termChar, uint32_t maxLength, uint8_t* buffer, uint32_t* length);
    int requestVendorSpecificIn(uint8_t flags, int8_t termChar, uint32_t maxLength, uint8_t* buffer, uint32_t* length);
    int trigger();
    int readStatusBytes(uint32_t maxLength, uint8_t* buffer, uint32_t* length);
    int ClearDev(const USB_TMC488_EVENT* pendingRead);

    int setTimeOut(const USB_TMC488_TIMEOUT& timeout);
    int setTimeOut(uint32_t ms);
    int setReadTimeOut(uint32_t ms);
    int getCapabilities(USB_TMC488_CAPABILITIES* caps);
    int getMaxPacket(USB_TMC488_MAX_PACKET* sizes);
    int getManufacturerString(char* buffer, uint16_t length) { return getString(USBTMC488_MANUFACTURER_STRING_DESC, buffer, length); }
    int getProductString(char* buffer, uint16_t length) { return getString(USBTMC488_PRODUCT_STRING_DESC, buffer, length); }
    int getSerialNumberString(char* buffer, uint16_t length) { return getString(USBTMC488_SERIAL_NUMBER_STRING_DESC, buffer, length); }
    int getString(USB_TMC488_STRING_DESC_TYPE type, char* buffer, uint16_t length);
    int getNodeInfo(USBD_NODE_INFO* info);
    int getConfigDesc() { return dump(USB_TMC488_GET_CONFIG_DESC); }
    int getDesc() { return dump(USB_TMC488_GET_DESC); }
    int getAllDesc() { return dump(USB_TMC488_GET_ALL_DESC); }
    int getLastError(int request);
    int portReset();
    int cancelReadFile() { return simpleIoctl(USB_TMC488_ABORT_BULK_IN_PIPE); }
    int cancelWriteFile() { return simpleIoctl(USB_TMC488_ABORT_BULK_OUT_PIPE); }
    int cancelStatusFile() { return simpleIoctl(USB_TMC488_ABORT_INTRP_IN_PIPE); }
    int clearBulkOutStall() { return clearStall(USB_TMC488_RESET_BULK_OUT_PIPE); }
    int clearBulkInStall() { return clearStall(USB_TMC488_RESET_BULK_IN_PIPE); }
    int clearInterruptInStall() { return clearStall(USB_TMC488_RESET_INTRP_IN_PIPE); }

    void installInterrupt(void (*callback)(uint8_t statusByte, void* arg), void* arg);
    void uninstallInterrupt() { srqCallback = nullptr; }
    bool IsInterruptCallbackInstalled() const { return srqCallback != nullptr; }
    void interruptOccurred(uint8_t statusByte);
    uint32_t getChannel() const { return channel; }
    uint8_t GetbTag();

    USBHostAssembly* Assembly() const { return usbHostAssembly; }

private:
    // The message record with its receive room, on the caller's stack.
    struct Record {
        alignas(8) uint8_t bytes[USB_TMC488_MSG_HEAD + kRecordRoom];
        USB_TMC488_MSG_OUT* msg() { return reinterpret_cast<USB_TMC488_MSG_OUT*>(bytes); }
    };

    static int srqThread(long self, long, long, long, long, long, long, long, long, long);
    void Lock() { semTake(semMsgLock, WAIT_FOREVER); }
    void Unlock() { semGive(semMsgLock); }
    void LockIrq() { semTake(semStatusLock, WAIT_FOREVER); }
    void UnlockIrq() { semGive(semStatusLock); }
    void LockFile() { semTake(semFileLock, WAIT_FOREVER); }
    void UnlockFile() { semGive(semFileLock); }

    handle getFileHandle();
    int usbtmcOpen();
    void usbtmcClose();
    int ioctl(int request, void* arg);
    int readReg(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint16_t length, uint8_t* buffer,
                uint32_t* got);
    int writeReg(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint16_t length, uint8_t* buffer,
                 uint32_t* got) {
        return readReg(type, request, value, index, length, buffer, got);
    }
    int simpleIoctl(int request);
    int clearStall(int request);
    int dump(int request);
    int message(uint8_t msgId, uint8_t flags, int8_t termChar, uint32_t length, const uint8_t* data);
    int request(uint8_t msgId, uint8_t replyId, uint8_t flags, int8_t termChar, uint32_t maxLength, uint8_t* buffer,
                uint32_t* length);
    int MsgOut(uint8_t msgId, uint8_t tag, uint8_t flags, int8_t termChar, uint32_t length, const uint8_t* data,
               uint32_t* outLength);
    int WriteDev(Record& record, uint32_t transferLength, uint32_t* outLength);
    int abortTimedOutWrite(uint8_t tag, uint32_t transferLength, uint32_t* outLength);
    int abortBulkOut(uint8_t tag, uint32_t transferLength, uint32_t* outLength);
    int MsgIn(uint8_t replyId, uint8_t tag, uint32_t maxLength, uint8_t* buffer, uint32_t* length);
    int abortBulkIn(uint8_t tag);
    bool waitBulkInCompletion(USB_TMC488_EVENT* event);
    int completionOutcome(const USB_TMC488_EVENT& event, int success);

    uint8_t clientThread = 0;
    USBHostAssembly* usbHostAssembly;
    uint16_t bulkInEndpointNumber = 0;
    uint16_t bulkOutEndpointNumber = 0;
    uint16_t interfaceNumber = 0;
    uint16_t maxBulkOutPacketSize = 0, maxBulkInPacketSize = 0, maxIntrpInPacketSize = 0;
    uint32_t channel;
    handle fileHandle = INVALID_HANDLE_VALUE;
    TMO timeoutWriteCtrl = WAIT_IO_MILISECONDS;
    TMO timeoutReadCtrl = WAIT_IO_MILISECONDS;
    TMO timeoutEventCtrl = TIMEOUT_NONE;
    TMO timeoutWrite = TIMEOUT_NONE, timeoutRead = TIMEOUT_NONE, timeoutEvent = TIMEOUT_NONE;
    uint16_t usbtmcInterfaceCapabilities = 0, usbtmcDeviceCapabilities = 0;
    uint16_t usbtmc488InterfaceCapabilities = 0, usbtmc488DeviceCapabilities = 0;
    uint8_t msgTag = 1;
    bool connected = false;
    bool connectedPrev = false;
    TASK_ID clientPID = -1;
    void (*srqCallback)(uint8_t statusByte, void* arg) = nullptr;
    void* secVal = nullptr;
    // Order: semMsgLock or semStatusLock, then semFileLock.
    SEM_ID semMsgLock = nullptr;      // one message exchange or control request with the sensor (Lock)
    SEM_ID semStatusLock = nullptr;   // the status-byte reads of the Interrupt-IN pipe (LockIrq)
    SEM_ID semFileLock = nullptr;     // the device file and the connection state (LockFile)
    SEM_ID semIrpLock[3] = {};        // guards nothing: made and deleted with the control, never taken
    volatile bool srqEnded = false;   // set by the service-request task as it ends
};
