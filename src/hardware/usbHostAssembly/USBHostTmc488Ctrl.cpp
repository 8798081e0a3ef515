/*
 * Exchanges USBTMC messages with one USB sensor through a device file and polls it for service
 * requests. Public message calls take the lock, build a record with a tagged header and pass it to
 * WriteDev; a request then collects its reply in MsgIn under the same tag. The file is opened
 * lazily by getFileHandle after updateConnectStatus reports a device. A transfer that times out is
 * aborted on the sensor by control requests and removed from the pipe, because the driver works on
 * a record on the caller's stack. Status bytes are read by a separate task, which passes them to
 * the installed callback.
 */
#include "src/hardware/usbHostAssembly/USBHostTmc488Ctrl.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/io_system.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

namespace {

constexpr const char* kSourceFile = "src/hardware/usbHostAssembly/USBHostTmc488Ctrl";
constexpr int kSrqPriority = 210;
constexpr int kSrqStack = 8192;
constexpr int kInitiateTries = 10;
constexpr int kCheckTries = 100;
constexpr int kCompletionLooks = 10;

// Turns a fraction of a second into clock ticks, with a floor of one so that a pause does not
// shrink to nothing. At 100 ticks a second, a divisor of 10 gives 10 ticks and 100 gives 1; at 60
// ticks a second, 60 / 100 is 0 and becomes 1.
int ticks(int perSecondDivisor) {
    int t = sysClkRateGet() / perSecondDivisor;
    return t < 1 ? 1 : t;
}
int pause100ms() { return ticks(10); }
int pause10ms() { return ticks(100); }

}  // namespace

USBHostTmc488Ctrl::USBHostTmc488Ctrl(USBHostAssembly* assembly, uint32_t index)
    : usbHostAssembly(assembly), channel(index) {
    semMsgLock = semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE);
    semStatusLock = semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE);
    semFileLock = semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE);
    // These start empty, so a take blocks until something gives them.
    for (SEM_ID& s : semIrpLock) s = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    if (semMsgLock == nullptr || semStatusLock == nullptr || semFileLock == nullptr || semIrpLock[0] == nullptr ||
        semIrpLock[1] == nullptr || semIrpLock[2] == nullptr)
        handle_assert_error("false", kSourceFile, __LINE__);
    char name[16];
    std::snprintf(name, sizeof name, "tSRQ%u", unsigned(index));
    // Must be set before the spawn: srqThread leaves its loop as soon as it reads 0 here. The
    // spawn itself comes after the semaphores because the task uses this object straight away.
    clientThread = 1;
    clientPID = taskSpawn(name, kSrqPriority, 0, kSrqStack, srqThread, reinterpret_cast<long>(this));
    if (clientPID == TASK_ID(ERROR)) {
        clientPID = -1;
        handle_assert_error("clientPID != (-1)", kSourceFile, __LINE__);
    }
}

// The task ends at its next wake-up; a status read it may be waiting in is
// cancelled so that the wake-up comes.  The wait is bounded: a task that has
// not ended after a second is deleted.
USBHostTmc488Ctrl::~USBHostTmc488Ctrl() {
    clientThread = 0;
    if (fileHandle != INVALID_HANDLE_VALUE) iosIoctl(fileHandle, USB_TMC488_ABORT_INTRP_IN_PIPE, nullptr);
    if (clientPID != -1) {
        const int limit = sysClkRateGet();
        for (int waited = 0; !srqEnded && waited < limit; ++waited) taskDelay(1);
        if (!srqEnded) {
            vantor1_printf(logLevelFault, "USBHostTmc488Ctrl::~USBHostTmc488Ctrl(): tSRQ%u did not end.\n",
                           unsigned(channel));
            taskDelete(clientPID);
        }
    }
    // The file and the semaphores go last, when the task that uses them has ended or been deleted.
    usbtmcClose();
    for (SEM_ID s : {semMsgLock, semStatusLock, semFileLock, semIrpLock[0], semIrpLock[1], semIrpLock[2]})
        if (s != nullptr) semDelete(s);
}

// ---- the device file ---------------------------------------------------------------------
handle USBHostTmc488Ctrl::getFileHandle() {
    LockFile();
    // Acts when connected has changed since the last call. If the open fails, usbtmcOpen sets
    // connected back to false; the next call sees that as another change and settles on an invalid
    // handle, and no further open is tried until updateConnectStatus reports a device again.
    if (connected != connectedPrev) {
        connectedPrev = connected;
        // The disconnect case just forgets the handle, since updateConnectStatus(false) has
        // already closed the file.
        if (connected) usbtmcOpen();
        else fileHandle = INVALID_HANDLE_VALUE;
    }
    handle h = fileHandle;
    UnlockFile();
    return h;
}

int USBHostTmc488Ctrl::usbtmcOpen() {
    char name[IOS_NAME_MAX];
    // Channel 2 opens "/usbTmc488/2".
    std::snprintf(name, sizeof name, "%s%u", "/usbTmc488/", unsigned(channel));
    int fd = iosOpen(name, 2, 0644);
    if (fd == ERROR) {
        connected = false;
        fileHandle = INVALID_HANDLE_VALUE;
        return I_ERR_IO;
    }
    fileHandle = fd;
    // The file itself gets no time-outs. The limits that apply are set per transfer, from the
    // timeout...Ctrl members, in the record handed to the driver.
    USB_TMC488_TIMEOUT t{TIMEOUT_NONE, TIMEOUT_NONE, TIMEOUT_NONE};
    USB_TMC488_CAPABILITIES caps{};
    USB_TMC488_MAX_PACKET sizes{};
    uint32_t interface = 0, bulkOut = 0, bulkIn = 0;
    // The chain stops at the first refusal and the file is closed again.
    if (iosIoctl(fd, USB_TMC488_SET_TIMEOUT, &t) != OK || iosIoctl(fd, USB_TMC488_GET_CAPABILITIES, &caps) != OK ||
        iosIoctl(fd, USB_TMC488_GET_MAX_PKT_SIZE, &sizes) != OK ||
        iosIoctl(fd, USB_TMC488_GET_INTERFACE_NUM, &interface) != OK ||
        iosIoctl(fd, USB_TMC488_GET_BULKOUT_NUM, &bulkOut) != OK || iosIoctl(fd, USB_TMC488_GET_BULKIN_NUM, &bulkIn) != OK) {
        usbtmcClose();
        return I_ERR_IO;
    }
    // Copied after all the queries have succeeded, so a failed open does not leave a mixture of
    // old and new values. getCapabilities, getMaxPacket and trigger answer from these members.
    timeoutRead = t.timeoutRead;
    timeoutWrite = t.timeoutWrite;
    timeoutEvent = t.timeoutEvent;
    usbtmcInterfaceCapabilities = caps.usbtmcInterfaceCapabilities;
    usbtmcDeviceCapabilities = caps.usbtmcDeviceCapabilities;
    usbtmc488InterfaceCapabilities = caps.usbtmc488InterfaceCapabilities;
    usbtmc488DeviceCapabilities = caps.usbtmc488DeviceCapabilities;
    maxBulkOutPacketSize = sizes.maxBulkOutPacketSize;
    maxBulkInPacketSize = sizes.maxBulkInPacketSize;
    maxIntrpInPacketSize = sizes.maxIntrpInPacketSize;
    interfaceNumber = uint16_t(interface);
    bulkOutEndpointNumber = uint16_t(bulkOut);
    bulkInEndpointNumber = uint16_t(bulkIn);
    connected = true;
    return I_ERR_NO_ERROR;
}

void USBHostTmc488Ctrl::usbtmcClose() {
    if (fileHandle != INVALID_HANDLE_VALUE) iosClose(fileHandle);
    fileHandle = INVALID_HANDLE_VALUE;
}

bool USBHostTmc488Ctrl::IsDeviceAttached() {
    Lock();
    // Called for its effect: it performs an open that is still due, and a failed open clears
    // connected before it is read below.
    getFileHandle();
    bool attached = connected;
    Unlock();
    return attached;
}

void USBHostTmc488Ctrl::updateConnectStatus(bool connect) {
    // A disconnect closes the file at once, while a connect just sets the flag and leaves the
    // opening to the next getFileHandle.
    connected = connect;
    if (!connect) usbtmcClose();
}

// Separates the two failures for callers: I_ERR_NO_INTF means there is no open device, I_ERR_IO
// means the driver refused the request.
int USBHostTmc488Ctrl::ioctl(int request, void* arg) {
    handle h = getFileHandle();
    if (h == INVALID_HANDLE_VALUE) return I_ERR_NO_INTF;
    return iosIoctl(h, request, arg) == OK ? I_ERR_NO_ERROR : I_ERR_IO;
}

// Sends one control request to the sensor and places its answer in buffer. The aborts, the clear
// and the status read all use it. The caller's return code reports the transfer; the sensor's own
// status is in the first byte of the answer and has to be checked separately.
int USBHostTmc488Ctrl::readReg(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint16_t length,
                               uint8_t* buffer, uint32_t* got) {
    USB_TMC488_SETUP setup{0, {type, request, value, index, length}, buffer};
    int r = ioctl(USB_TMC488_SEND_REQUEST, &setup);
    if (got != nullptr) *got = setup.actLen;
    return r;
}

int USBHostTmc488Ctrl::simpleIoctl(int request) { return ioctl(request, nullptr); }

int USBHostTmc488Ctrl::clearStall(int request) {
    USB_TMC488_SETUP setup{};
    return ioctl(request, &setup);
}

// Unlike simpleIoctl, this takes the lock itself, so it is not meant for code that is already
// inside a locked exchange.
int USBHostTmc488Ctrl::dump(int request) {
    Lock();
    int r = ioctl(request, nullptr);
    Unlock();
    return r;
}

// ---- tags -----------------------------------------------------------------------------------
uint8_t USBHostTmc488Ctrl::GetbTag() {
    // Zero is skipped because the reply checks treat a tag of 0 as invalid; when the counter wraps
    // to 0 the sequence goes on at 2.
    ++msgTag;
    if (msgTag == 0) msgTag = 2;
    return msgTag;
}

// ---- messages -------------------------------------------------------------------------------
int USBHostTmc488Ctrl::DevDepMsgOut(uint8_t flags, uint32_t length, const uint8_t* data) {
    return message(MSGID_DEV_DEP_MSG_OUT, flags, 0, length, data);
}

int USBHostTmc488Ctrl::VendorSpecificOut(uint8_t flags, uint32_t length, const uint8_t* data) {
    return message(MSGID_VENDOR_SPECIFIC_OUT, flags, 0, length, data);
}

// One-way message: the number of bytes sent is dropped and the result code alone tells the caller
// how it went.
int USBHostTmc488Ctrl::message(uint8_t msgId, uint8_t flags, int8_t termChar, uint32_t length, const uint8_t* data) {
    Lock();
    uint32_t sent = 0;
    int r = MsgOut(msgId, GetbTag(), flags, termChar, length, data, &sent);
    Unlock();
    return r;
}

int USBHostTmc488Ctrl::requestDevDepMsgIn(uint8_t flags, int8_t termChar, uint32_t maxLength, uint8_t* buffer,
                                          uint32_t* length) {
    return request(MSGID_REQUEST_DEV_DEP_MSG_IN, MSGID_DEV_DEP_MSG_IN, flags, termChar, maxLength, buffer, length);
}

int USBHostTmc488Ctrl::requestVendorSpecificIn(uint8_t flags, int8_t termChar, uint32_t maxLength, uint8_t* buffer,
                                               uint32_t* length) {
    return request(MSGID_REQUEST_VENDOR_SPECIFIC_IN, MSGID_VENDOR_SPECIFIC_IN, flags, termChar, maxLength, buffer,
                   length);
}

// Sends the request and reads the reply under one hold of the lock, so that another locked message
// cannot come between them. Both halves use the same tag, which is how MsgIn recognises the
// answer.
int USBHostTmc488Ctrl::request(uint8_t msgId, uint8_t replyId, uint8_t flags, int8_t termChar, uint32_t maxLength,
                               uint8_t* buffer, uint32_t* length) {
    Lock();
    // Cleared first, so a failed request reports no data.
    if (length != nullptr) *length = 0;
    const uint8_t tag = GetbTag();
    uint32_t sent = 0;
    // For a request, maxLength goes into the header as the amount the sensor may return. The
    // buffer is passed to satisfy the null check in MsgOut; its contents are not sent.
    int r = MsgOut(msgId, tag, flags, termChar, maxLength, buffer, &sent);
    if (r == I_ERR_NO_ERROR) r = MsgIn(replyId, tag, maxLength, buffer, length);
    Unlock();
    return r;
}

int USBHostTmc488Ctrl::trigger() {
    Lock();
    int r = I_ERR_IO;
    // A sensor that does not announce trigger support gets no message, and the caller gets
    // I_ERR_IO.
    if ((usbtmc488InterfaceCapabilities & CapabilityAcceptTrigger) != 0) {
        if (getFileHandle() == INVALID_HANDLE_VALUE) {
            r = I_ERR_NO_INTF;
        } else {
            Record record{};
            USBTMCBULKOUTHDR& h = record.msg()->msg;
            const uint8_t tag = GetbTag();
            h.msgID = MSGID_TRIGGER;
            h.bTag = tag;
            // The complement lets the receiver verify the tag: 0x05 is sent with 0xFA.
            h.bTagInverse = uint8_t(~tag);
            uint32_t sent = 0;
            r = WriteDev(record, sizeof(USBTMCBULKOUTHDR), &sent);
            const bool aborted = r == -1;   // and taken off the pipe
            if (aborted) r = abortTimedOutWrite(tag, sizeof(USBTMCBULKOUTHDR), &sent);
            // I_ERR_IO_COMPLETED means that the abort ran to its end. The trigger was still not
            // delivered, so the caller sees an ordinary I/O error.
            if (r == I_ERR_IO_COMPLETED) r = I_ERR_IO;
            else if (r != I_ERR_NO_ERROR && r != I_ERR_TIMEOUT && r != I_ERR_NO_INTF) {
                // An aborted write has already been cancelled by abortTimedOutWrite. Any other
                // failure is cancelled here, before the record goes out of scope.
                if (!aborted) cancelWriteFile();
                clearBulkOutStall();
            }
        }
    }
    Unlock();
    return r;
}

int USBHostTmc488Ctrl::MsgOut(uint8_t msgId, uint8_t tag, uint8_t flags, int8_t termChar, uint32_t length,
                              const uint8_t* data, uint32_t* outLength) {
    // The length must be 1 to kMaxData, the room the record has for data.
    if (length == 0 || length > kMaxData || data == nullptr) return I_ERR_IO;
    if (getFileHandle() == INVALID_HANDLE_VALUE) return I_ERR_NO_INTF;
    // Bytes needed to fill the transfer to a multiple of four: a length of 5 gives 3 and a length
    // of 8 gives 0. The header keeps the unpadded length.
    const uint32_t alignment = (4 - length % 4) % 4;
    *outLength = 0;
    Record record{};
    USBTMCBULKOUTHDR& h = record.msg()->msg;
    h.msgID = msgId;
    h.bTag = tag;
    h.bTagInverse = uint8_t(~tag);
    h.outTransferSize = length;
    // The end-of-message bit wins if both bits are set, and the terminator is then left out. Other
    // flag bits are dropped.
    if ((flags & BOH_EOM_BIT) != 0) {
        h.bmTransferAttributes = BOH_EOM_BIT;
    } else if ((flags & BOH_TERMCHAR_BIT) != 0) {
        h.bmTransferAttributes = BOH_TERMCHAR_BIT;
        h.termChar = uint8_t(termChar);
    }
    uint32_t transferLength = sizeof(USBTMCBULKOUTHDR);
    // Messages that carry data add the payload and its padding; a request is the header alone.
    if (msgId == MSGID_DEV_DEP_MSG_OUT || msgId == MSGID_VENDOR_SPECIFIC_OUT) {
        std::memcpy(record.msg()->Bfr, data, length);   // the alignment bytes stay zero
        transferLength += length + alignment;
    }
    int r = WriteDev(record, transferLength, outLength);
    const bool aborted = r == -1;   // and taken off the pipe
    if (aborted) r = abortTimedOutWrite(tag, transferLength, outLength);
    // These results go back with outLength as it stands. After I_ERR_TIMEOUT it holds the full
    // transfer length, because abortBulkOut counts the message as delivered.
    if (r == I_ERR_NO_ERROR || r == I_ERR_TIMEOUT || r == I_ERR_NO_INTF) return r;
    *outLength = 0;
    if (r == I_ERR_IO_COMPLETED) return I_ERR_IO;
    if (!aborted) cancelWriteFile();
    clearBulkOutStall();
    return r;
}

// One Bulk-OUT transfer of the record.  -1: timed out (the caller aborts).
int USBHostTmc488Ctrl::WriteDev(Record& record, uint32_t transferLength, uint32_t* outLength) {
    // The write limit travels in the record, so a change by setTimeOut applies from the next
    // write.
    record.msg()->overlapped = {-1, 0, timeoutWriteCtrl, FALSE};
    handle h = getFileHandle();
    if (h == INVALID_HANDLE_VALUE) return I_ERR_NO_INTF;
    // Three outcomes: ERROR means the device cannot be used, 0 means the transfer ended and its
    // result can be fetched, and any other value means it is still outstanding.
    int status = iosWrite(h, reinterpret_cast<char*>(record.msg()), transferLength);
    if (status == ERROR) return I_ERR_NO_INTF;
    if (status != 0) return -1;
    USB_TMC488_EVENT done{};
    if (iosIoctl(h, USB_TMC488_GET_LAST_ERROR_BULK_OUT_PIPE, &done) != OK || done.result != 0) return I_ERR_IO;
    *outLength = done.actLen;
    return I_ERR_NO_ERROR;
}

// A write that timed out: the sensor is told to abort it, and whatever it
// answers the transfer comes off the pipe, since it reads the caller's
// record and the record is gone once the caller returns.
int USBHostTmc488Ctrl::abortTimedOutWrite(uint8_t tag, uint32_t transferLength, uint32_t* outLength) {
    const int r = abortBulkOut(tag, transferLength, outLength);
    cancelWriteFile();
    return r;
}

// Aborts in two phases, as USBTMC prescribes: first ask the sensor to abort the transfer with this
// tag, then poll until it has finished. No path returns I_ERR_NO_ERROR; a clean abort is
// I_ERR_IO_COMPLETED.
int USBHostTmc488Ctrl::abortBulkOut(uint8_t tag, uint32_t transferLength, uint32_t* outLength) {
    for (int attempt = 1;; ++attempt) {
        uint8_t answer[2] = {};
        if (readReg(BmRequestTypeEndpoint, BRequestInitiateAbortBulkOut, tag, bulkOutEndpointNumber, 2, answer,
                    nullptr) != I_ERR_NO_ERROR)
            return I_ERR_IO;
        if (answer[0] == UsbTmcStatusSuccess) {
            // The sensor must name the tag it is aborting; another tag means the answer belongs to
            // a different transfer.
            if (answer[1] != tag || answer[1] == 0) return I_ERR_IO;
            break;
        }
        if (answer[0] == UsbTmcStatusFailed) {   // the whole message counts as delivered
            *outLength = transferLength;
            return I_ERR_TIMEOUT;
        }
        // The sensor may not have begun the transfer yet, so that answer is retried, up to ten
        // attempts with 100 ms between them. Any other status ends the abort.
        if (answer[0] != UsbTmcStatusTransferNotInProgress || attempt == kInitiateTries) return I_ERR_IO;
        taskDelay(pause100ms());
    }
    // Up to 100 polls with a 10 ms pause, about one second at 100 ticks a second.
    for (int check = 0; check < kCheckTries; ++check) {
        uint8_t answer[8] = {};
        if (readReg(BmRequestTypeEndpoint, BRequestCheckAbortBulkOutStatus, 0, bulkOutEndpointNumber, 8, answer,
                    nullptr) != I_ERR_NO_ERROR)
            return I_ERR_IO;
        if (answer[0] == UsbTmcStatusPending) {
            taskDelay(pause10ms());
            continue;
        }
        // The endpoint may be left halted by the abort, so the halt is cleared whether the sensor
        // reports success or not.
        clearBulkOutStall();
        return answer[0] == UsbTmcStatusSuccess ? I_ERR_IO_COMPLETED : I_ERR_IO;
    }
    return I_ERR_IO;
}

// Translates the driver's record of a finished read. Not completed gives I_ERR_IO, completed with
// an error gives I_ERR_TIMEOUT, and a good completion gives the code chosen by the caller:
// I_ERR_IO_COMPLETED for an abort, I_ERR_NO_ERROR for a clear.
int USBHostTmc488Ctrl::completionOutcome(const USB_TMC488_EVENT& event, int success) {
    if (!event.completed) return I_ERR_IO;
    return event.result != 0 ? I_ERR_TIMEOUT : success;
}

// Looks up to ten times with 10 ms pauses. False means either that the driver call failed or that
// the read is still outstanding.
bool USBHostTmc488Ctrl::waitBulkInCompletion(USB_TMC488_EVENT* event) {
    for (int look = 0; look < kCompletionLooks; ++look) {
        if (ioctl(USB_TMC488_GET_LAST_ERROR_BULK_IN_PIPE, event) != I_ERR_NO_ERROR) return false;
        if (event->completed) return true;
        taskDelay(pause10ms());
    }
    return false;
}

// The same two phases as abortBulkOut, with one more duty: the outstanding read must be seen to
// complete on the host side, because its result decides what the caller is told.
int USBHostTmc488Ctrl::abortBulkIn(uint8_t tag) {
    for (int attempt = 1;; ++attempt) {
        uint8_t answer[2] = {};
        if (readReg(BmRequestTypeEndpoint, BRequestInitiateAbortBulkIn, tag, bulkInEndpointNumber, 2, answer,
                    nullptr) != I_ERR_NO_ERROR)
            return I_ERR_IO;
        if (answer[0] == UsbTmcStatusSuccess) {
            if (answer[1] != tag || answer[1] == 0) return I_ERR_IO;
            break;
        }
        if (answer[0] != UsbTmcStatusTransferNotInProgress || attempt == kInitiateTries) return I_ERR_IO;
        taskDelay(pause100ms());
    }
    USB_TMC488_EVENT event{};
    // The read has to finish before the sensor is asked for its abort status.
    if (!waitBulkInCompletion(&event)) return I_ERR_IO;
    for (int check = 0; check < kCheckTries; ++check) {
        uint8_t answer[8] = {};
        if (readReg(BmRequestTypeEndpoint, BRequestCheckAbortBulkInStatus, 0, bulkInEndpointNumber, 8, answer,
                    nullptr) != I_ERR_NO_ERROR)
            return I_ERR_IO;
        if (answer[0] == UsbTmcStatusSuccess) return completionOutcome(event, I_ERR_IO_COMPLETED);
        if (answer[0] != UsbTmcStatusPending) return I_ERR_IO;
        // Bit 0 says that the sensor still has data queued for the host, so the completion is
        // looked at again before the next poll.
        if ((answer[1] & 0x01) != 0 && !waitBulkInCompletion(&event)) return I_ERR_IO;
        taskDelay(pause10ms());
    }
    return I_ERR_IO;
}

int USBHostTmc488Ctrl::MsgIn(uint8_t replyId, uint8_t tag, uint32_t maxLength, uint8_t* buffer, uint32_t* length) {
    if (maxLength == 0 || maxLength > kMaxData || buffer == nullptr) return I_ERR_IO;
    handle h = getFileHandle();
    if (h == INVALID_HANDLE_VALUE) return I_ERR_NO_INTF;
    Record record{};
    record.msg()->overlapped = {-1, 0, timeoutReadCtrl, FALSE};
    // Asks for the whole record room, not maxLength, because the header and padding arrive along
    // with the data.
    int status = iosRead(h, reinterpret_cast<char*>(record.msg()), kRecordRoom);
    int r;
    USB_TMC488_EVENT done{};
    if (status == ERROR) {
        return I_ERR_NO_INTF;
    } else if (status == 0) {
        r = ioctl(USB_TMC488_GET_LAST_ERROR_BULK_IN_PIPE, &done) == I_ERR_NO_ERROR && done.result == 0 ? I_ERR_NO_ERROR
                                                                                                        : I_ERR_IO;
    } else {
        r = abortBulkIn(tag);
    }
    // The abort has already seen this read complete, so there is nothing left to cancel; clearing
    // the halt is enough.
    if (r == I_ERR_TIMEOUT) {
        clearBulkInStall();
        return r;
    }
    if (r == I_ERR_IO_COMPLETED) return I_ERR_IO;
    if (r != I_ERR_NO_ERROR) {
        // The read may still be outstanding and would write into the local record, so it is
        // cancelled before the return.
        cancelReadFile();
        clearBulkInStall();
        return r;
    }
    // On a read the header arrives in Bfr with the data behind it, whereas MsgOut keeps the header
    // in msg and puts just the payload in Bfr.
    const uint8_t* in = record.msg()->Bfr;
    const uint32_t received = done.actLen > kRecordRoom ? kRecordRoom : done.actLen;
    // Besides checking the message type, this guarantees that received covers the header, so the
    // subtraction below cannot wrap.
    if (received < sizeof(USBTMCBULKINHDR) || in[0] != replyId) return I_ERR_IO;
    if (in[1] == 0) return I_ERR_IO;
    // A valid tag that is not ours has its own code, so callers can tell a reply to another
    // request from a broken one.
    if (in[1] != tag) return I_ERR_BTAG;
    // The size is little-endian: bytes 0x10, 0x01, 0, 0 give 272.
    uint32_t size = uint32_t(in[4]) | uint32_t(in[5]) << 8 | uint32_t(in[6]) << 16 | uint32_t(in[7]) << 24;
    if (size > maxLength) size = maxLength;
    // The copy is the smallest of the announced size, the caller's room and the bytes that really
    // arrived. With 20 announced, room for 64 and 8 bytes received after the header, 8 are copied.
    if (size > received - sizeof(USBTMCBULKINHDR)) size = received - uint32_t(sizeof(USBTMCBULKINHDR));
    std::memcpy(buffer, in + sizeof(USBTMCBULKINHDR), size);
    if (length != nullptr) *length = size;
    return I_ERR_NO_ERROR;
}

// ---- clear and status -----------------------------------------------------------------------
int USBHostTmc488Ctrl::ClearDev(const USB_TMC488_EVENT* pendingRead) {
    // Clears the sensor in two steps, start and then poll, over the control pipe. It takes no lock
    // itself.
    uint8_t answer[2] = {};
    if (readReg(BmRequestTypeInterface, BRequestInitiateClear, 0, interfaceNumber, 1, answer, nullptr) !=
            I_ERR_NO_ERROR ||
        answer[0] != UsbTmcStatusSuccess)
        return I_ERR_IO;
    for (int check = 0; check < kCheckTries; ++check) {
        if (readReg(BmRequestTypeInterface, BRequestCheckClearStatus, 0, interfaceNumber, 2, answer, nullptr) !=
            I_ERR_NO_ERROR)
            return I_ERR_IO;
        if (answer[0] == UsbTmcStatusSuccess) {
            // Without a pending read there is no completion to look at.
            int r = pendingRead != nullptr ? completionOutcome(*pendingRead, I_ERR_NO_ERROR) : I_ERR_NO_ERROR;
            clearBulkOutStall();
            return r;
        }
        if (answer[0] != UsbTmcStatusPending) {
            clearBulkOutStall();
            return I_ERR_IO;
        }
        // Bit 0 says that the sensor has data queued for the host, so the completion is awaited
        // before the next poll.
        if ((answer[1] & 0x01) != 0) {
            USB_TMC488_EVENT event{};
            if (!waitBulkInCompletion(&event)) return I_ERR_IO;
        }
        taskDelay(pause10ms());
    }
    return I_ERR_IO;
}

int USBHostTmc488Ctrl::readStatusBytes(uint32_t maxLength, uint8_t* buffer, uint32_t* length) {
    if (maxLength == 0 || buffer == nullptr) return I_ERR_IO;
    LockIrq();
    int r = I_ERR_IO;
    if (length != nullptr) *length = 0;
    handle h = getFileHandle();
    if (h == INVALID_HANDLE_VALUE) {
        UnlockIrq();
        return I_ERR_NO_INTF;
    }
    // A tag of the sequence, folded into 2 to 127.
    const uint8_t tag = uint8_t(2 + (GetbTag() - 2) % 126);
    uint8_t answer[3] = {};
    // The control request starts the status read, and the status itself is then collected from the
    // interrupt pipe. USB488 sends the tag there in seven bits with the top bit set, hence the
    // folding: 128 becomes 2 and 255 becomes 3.
    if (readReg(BmRequestTypeInterface, BRequestReadStatusByte, tag, interfaceNumber, 3, answer, nullptr) ==
        I_ERR_NO_ERROR) {
        Record record{};
        record.msg()->overlapped = {-1, 0, timeoutEventCtrl, FALSE};
        if (ioctl(USB_TMC488_READ_STATUS_BYTE, record.msg()) == I_ERR_NO_ERROR) {
            // Looks at the completion once a tick, within the event time-out.
            USB_TMC488_EVENT done{};
            bool looked = true;
            for (uint64_t waited = 0;; ++waited) {
                looked = ioctl(USB_TMC488_GET_LAST_ERROR_INTRP_IN_PIPE, &done) == I_ERR_NO_ERROR;
                if (!looked || done.completed) break;
                // With a limit of 10 ticks there are eleven looks and ten delays. With
                // TIMEOUT_NONE the loop lasts until the read completes or the driver call fails.
                if (timeoutEventCtrl != TIMEOUT_NONE &&
                    waited >= uint64_t(ossMsToTicks(timeoutEventCtrl)))
                    break;
                taskDelay(1);
            }
            if (looked && done.completed && done.result == 0) {
                const uint32_t n = done.actLen > InterruptIn_wMaxPacketSize ? InterruptIn_wMaxPacketSize : done.actLen;
                const uint32_t copied = n > maxLength ? maxLength : n;
                std::memcpy(buffer, record.msg()->Bfr, copied);
                if (length != nullptr) *length = copied;
                // If the caller's buffer is too small it is still filled and its length set, but
                // the result is I_ERR_IO.
                r = copied == n ? I_ERR_NO_ERROR : I_ERR_IO;
            } else {
                cancelStatusFile();   // nothing may fill the record once it is gone
                if (looked) clearInterruptInStall();
            }
        }
    }
    UnlockIrq();
    return r;
}

// ---- settings ---------------------------------------------------------------------------------
int USBHostTmc488Ctrl::setTimeOut(const USB_TMC488_TIMEOUT& timeout) {
    Lock();
    int r = I_ERR_NO_INTF;
    if (getFileHandle() != INVALID_HANDLE_VALUE) {
        // Just recorded here; each value goes into the record of the next transfer of its kind.
        timeoutWriteCtrl = timeout.timeoutWrite;
        timeoutReadCtrl = timeout.timeoutRead;
        timeoutEventCtrl = timeout.timeoutEvent;
        r = I_ERR_NO_ERROR;
    }
    Unlock();
    return r;
}

int USBHostTmc488Ctrl::setTimeOut(uint32_t ms) { return setTimeOut(USB_TMC488_TIMEOUT{ms, ms, ms}); }

int USBHostTmc488Ctrl::setReadTimeOut(uint32_t ms) {
    Lock();
    // Stored without asking for a device, unlike setTimeOut, so it also works before one is
    // attached.
    timeoutReadCtrl = ms;
    Unlock();
    return I_ERR_NO_ERROR;
}

int USBHostTmc488Ctrl::getCapabilities(USB_TMC488_CAPABILITIES* caps) {
    Lock();
    int r = I_ERR_NO_INTF;
    if (getFileHandle() != INVALID_HANDLE_VALUE) {
        if (caps != nullptr)
            *caps = {usbtmcInterfaceCapabilities, usbtmcDeviceCapabilities, usbtmc488InterfaceCapabilities,
                     usbtmc488DeviceCapabilities};
        // A missing device is reported ahead of a null pointer.
        r = caps != nullptr ? I_ERR_NO_ERROR : I_ERR_IO;
    }
    Unlock();
    return r;
}

int USBHostTmc488Ctrl::getMaxPacket(USB_TMC488_MAX_PACKET* sizes) {
    Lock();
    int r = I_ERR_NO_INTF;
    if (getFileHandle() != INVALID_HANDLE_VALUE) {
        if (sizes != nullptr) *sizes = {maxBulkOutPacketSize, maxBulkInPacketSize, maxIntrpInPacketSize};
        r = sizes != nullptr ? I_ERR_NO_ERROR : I_ERR_IO;
    }
    Unlock();
    return r;
}

int USBHostTmc488Ctrl::getString(USB_TMC488_STRING_DESC_TYPE type, char* buffer, uint16_t length) {
    // Nothing to fill counts as success, and the device is not contacted.
    if (buffer == nullptr || length == 0) return I_ERR_NO_ERROR;
    Lock();
    USB_TMC488_STRING_DESC d{type, buffer, length};
    int r = ioctl(USB_TMC488_GET_STRING_DESC, &d);
    Unlock();
    return r;
}

int USBHostTmc488Ctrl::getNodeInfo(USBD_NODE_INFO* info) {
    Lock();
    int r = ioctl(USB_TMC488_GET_NODE_INFO, info);
    Unlock();
    return r;
}

int USBHostTmc488Ctrl::getLastError(int request) {
    Lock();
    USB_TMC488_EVENT event{};
    int r = ioctl(request, &event);
    Unlock();
    // The result mixes two sources: the outcome of the last transfer if the driver answered,
    // otherwise the code of the failed call.
    return r == I_ERR_NO_ERROR ? event.result : r;
}

int USBHostTmc488Ctrl::portReset() {
    Lock();
    int r = ioctl(USB_TMC488_RESET_PORT, nullptr);
    // The pause is made with the lock held, so other locked calls wait until the sensor has had
    // time to come back.
    if (r == I_ERR_NO_ERROR) taskDelay(pause100ms());
    Unlock();
    return r;
}

// ---- service requests --------------------------------------------------------------------------
void USBHostTmc488Ctrl::installInterrupt(void (*callback)(uint8_t, void*), void* arg) {
    // Stored before the callback, because the task begins to call as soon as it sees a non-null
    // srqCallback.
    secVal = arg;
    srqCallback = callback;
}

void USBHostTmc488Ctrl::interruptOccurred(uint8_t statusByte) {
    // Works on a copy, so the pointer tested is the pointer called even if the callback is changed
    // in between.
    if (auto* callback = srqCallback) callback(statusByte, secVal);
}

int USBHostTmc488Ctrl::srqThread(long self, long, long, long, long, long, long, long, long, long) {
    auto* me = reinterpret_cast<USBHostTmc488Ctrl*>(self);
    while (me->clientThread != 0) {
        // Without a callback the sensor is not polled at all.
        if (me->srqCallback != nullptr) {
            uint8_t bytes[10] = {};
            uint32_t n = 0;
            // Byte 0 of the interrupt packet carries the tag and byte 1 the status byte. The
            // callback runs in this task, so a slow one delays the next poll.
            if (me->readStatusBytes(sizeof bytes, bytes, &n) == I_ERR_NO_ERROR) me->interruptOccurred(bytes[1]);
        }
        // A fifth of a second: 20 ticks at 100 ticks a second.
        taskDelay(ticks(5));
    }
    // Must stay the last use of the object, since the destructor goes on to free it once this is
    // set.
    me->srqEnded = true;
    return 0;
}
