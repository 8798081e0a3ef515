/*
 * Plays a USBTMC power sensor in software: it answers the USB transfers a host would send, so an
 * instrument driver can run without hardware. Bulk-OUT transfers are checked and joined into
 * messages, then split into SCPI commands whose answers gather in output_; a read request arms
 * request_, and the next bulk-IN calls frame that output and send it piece by piece. Control
 * requests abort, clear or describe these exchanges, and status changes queue interrupt
 * notifications. Entry points such as Control, Out and In hold mutex_ throughout, and the
 * lower-case helpers rely on that. Time is counted in wrapping 32-bit ticks, so moments are
 * compared by signed difference.
 */
#include "platform/usb/usbtmc_sensor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>


namespace {

// USBTMC message ids and class requests, status values and capability bits.
constexpr uint8_t kDevDepMsgOut = 1, kRequestDevDepMsgIn = 2, kDevDepMsgIn = 2;
// A read request and its reply share one id value; the direction of the transfer tells them apart.
constexpr uint8_t kVendorSpecificOut = 126, kRequestVendorSpecificIn = 127, kVendorSpecificIn = 127;
constexpr uint8_t kTrigger = 128;
constexpr uint8_t kInitiateAbortBulkOut = 1, kCheckAbortBulkOutStatus = 2, kInitiateAbortBulkIn = 3,
                  kCheckAbortBulkInStatus = 4, kInitiateClear = 5, kCheckClearStatus = 6, kGetCapabilities = 7,
                  kIndicatorPulse = 64, kReadStatusByte = 128, kRenControl = 160, kGoToLocal = 161,
                  kLocalLockout = 162;
constexpr uint8_t kSuccess = 0x01, kFailed = 0x80, kTransferNotInProgress = 0x81, kInterruptInBusy = 0x20;
// Bits of the attributes byte, at offset 8 of the 12-byte header in both directions.
constexpr uint8_t kEom = 0x01, kTermChar = 0x02;

// Built byte by byte, so the result does not depend on the host's byte order; the caller must have
// checked that four bytes are readable. 10 00 00 00 in hex gives 16.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void putLe32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void putLe16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

// Newlines are not stripped here because runMessage already splits at them; the carriage return
// is, so a command ended by CR LF still matches its header. Text of blanks alone gives an empty
// string.
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Drops a record's oldest entries past its bound.
template <typename Record>
void bound(Record& record, size_t kept) {
    while (record.size() > kept) record.pop_front();
}

// Appends to one of the sensor's records, dropping its oldest entries past the bound.
template <typename Record, typename Entry>
void keep(Record& record, Entry&& entry, size_t kept) {
    // Appending before trimming means a bound of 0 leaves the record empty.
    record.push_back(std::forward<Entry>(entry));
    bound(record, kept);
}

std::string upper(std::string s) {
    // The cast matters: toupper is undefined for negative values, which a plain char above 127 can
    // be.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Lays out the default configuration descriptor: 9 bytes of configuration, 9 of interface and 7
// for each endpoint, so 32 bytes with the two bulk endpoints and 39 with the interrupt endpoint.
UsbTmcSensor::UsbTmcSensor(Identity identity) : id_(std::move(identity)) {
    const uint8_t endpoints = id_.interruptIn ? 3 : 2;
    std::vector<uint8_t>& c = configuration_;
    c = {9, 2, 0, 0, 1, 1, 0, 0x80, 50};
    // The endpoint count must agree with the endpoint descriptors appended below. Class 0xFE with
    // subclass 3 is what lets a host recognise a USBTMC interface.
    c.insert(c.end(), {9, 4, 0, 0, endpoints, 0xFE, 3, 1, 0});
    c.insert(c.end(), {7, 5, kBulkOut, 2});
    putLe16(c, id_.bulkPacket);
    c.push_back(0);
    c.insert(c.end(), {7, 5, kBulkIn, 2});
    putLe16(c, id_.bulkPacket);
    c.push_back(0);
    if (id_.interruptIn) c.insert(c.end(), {7, 5, kInterruptIn, 3, 2, 0, 10});
    // The total length goes in last, low byte first, because it is known only after the endpoints
    // are appended: 39 is stored as 0x27, 0x00.
    c[2] = uint8_t(c.size());
    c[3] = uint8_t(c.size() >> 8);
}

// ---- test controls --------------------------------------------------------------------------
void UsbTmcSensor::SetConfiguration(std::vector<uint8_t> bytes) {
    // Changes what the host reads and what hasEndpoint finds; Out and In keep answering at their
    // fixed addresses.
    std::lock_guard g(mutex_);
    configuration_ = std::move(bytes);
}
// The handler sees each command before the built-in responder does, and returning true ends the
// processing of that command. It runs with mutex_ held, so calling a locking method of the sensor
// from it would deadlock.
void UsbTmcSensor::SetHandler(std::function<bool(const std::string&, std::string*)> handler) {
    std::lock_guard g(mutex_);
    handler_ = std::move(handler);
}
// Supplying an input also enables the power commands, which are otherwise undefined headers. The
// function is called with mutex_ held and must not call back into the locking methods.
void UsbTmcSensor::SetPowerInput(std::function<PowerInput()> input) {
    std::lock_guard g(mutex_);
    powerInput_ = std::move(input);
}
// Looks the header up in upper case, as runCommand stores it. An empty result means either never
// sent or sent without an argument; the defaults that a query would report are not consulted.
std::string UsbTmcSensor::Setting(const std::string& header) const {
    std::lock_guard g(mutex_);
    auto it = settings_.find(upper(header));
    return it == settings_.end() ? std::string() : it->second;
}
// Applied when a read request arrives, so a request already armed keeps its ready tick.
void UsbTmcSensor::SetReplyDelay(uint32_t ticks) {
    std::lock_guard g(mutex_);
    replyDelay_ = ticks;
}
// The request stays armed while replies are withheld, so lifting this lets it be answered. A reply
// already partly sent still runs to its end.
void UsbTmcSensor::SetWithholdReplies(bool withhold) {
    std::lock_guard g(mutex_);
    withhold_ = withhold;
}
void UsbTmcSensor::SetWithholdBulkOut(bool withhold) {
    std::lock_guard g(mutex_);
    withholdOut_ = withhold;
}
// Works once: the next transfer that gets as far as this check is logged and refused, and the
// endpoint then stays halted until the host clears the halt or the port is reset.
void UsbTmcSensor::StallNextBulkOut() {
    std::lock_guard g(mutex_);
    stallNextOut_ = true;
}
void UsbTmcSensor::StallNextBulkIn() {
    std::lock_guard g(mutex_);
    stallNextIn_ = true;
}
// Used up by the next reply that In frames, not by the remaining pieces of one already under way.
void UsbTmcSensor::WrongTagNext() {
    std::lock_guard g(mutex_);
    wrongTag_ = true;
}
void UsbTmcSensor::WrongMsgIdNext() {
    std::lock_guard g(mutex_);
    wrongMsgId_ = true;
}
// Answers queue up per request code and are used first in, first out, ahead of the built-in ones.
// A scripted answer replaces the request's effect as well: a scripted clear, for instance, empties
// no buffers.
void UsbTmcSensor::Script(uint8_t request, std::vector<uint8_t> answer) {
    std::lock_guard g(mutex_);
    scripted_[request].push_back(std::move(answer));
}
// An error sets a status bit, so a notification may be queued at once if the host enabled that
// bit.
void UsbTmcSensor::QueueError(int code, const std::string& text) {
    std::lock_guard g(mutex_);
    errors_.emplace_back(code, text);
    updateSrq();
}
// Unlike a queued error, this one is reported by every error query and survives both reading and
// *CLS. A code of 0 removes it.
void UsbTmcSensor::SetStuckError(int code, const std::string& text) {
    std::lock_guard g(mutex_);
    stuckError_ = {code, text};
    updateSrq();
}
void UsbTmcSensor::SetUnsignedNoError(bool unsignedNoError) {
    std::lock_guard g(mutex_);
    unsignedNoError_ = unsignedNoError;
}
// Taken over when a calibration starts; a run in progress keeps its own end tick and result.
void UsbTmcSensor::SetZeroCal(uint32_t busyTicks, bool fails) {
    std::lock_guard g(mutex_);
    calBusyTicks_ = busyTicks;
    calFails_ = fails;
}

std::vector<UsbTmcSensor::Transfer> UsbTmcSensor::Transfers() const {
    std::lock_guard g(mutex_);
    return {log_.begin(), log_.end()};
}
// Holds what Out logged: withheld transfers and those refused because the endpoint was already
// halted do not appear.
std::vector<std::vector<uint8_t>> UsbTmcSensor::BulkOutTransfers() const {
    std::lock_guard g(mutex_);
    std::vector<std::vector<uint8_t>> out;
    for (const Transfer& t : log_)
        if (t.kind == Transfer::BulkOut) out.push_back(t.bytes);
    return out;
}
std::vector<std::string> UsbTmcSensor::Commands() const {
    std::lock_guard g(mutex_);
    return {commands_.begin(), commands_.end()};
}
// Counts the USB488 trigger message, *TRG and TRIG:IMM together.
int UsbTmcSensor::Triggers() const {
    std::lock_guard g(mutex_);
    return triggers_;
}
int UsbTmcSensor::PortResets() const {
    std::lock_guard g(mutex_);
    return portResets_;
}
uint8_t UsbTmcSensor::StatusByte() const {
    std::lock_guard g(mutex_);
    return stb();
}
// Trims the existing records at once and bounds later ones.
void UsbTmcSensor::KeepRecords(size_t entries) {
    std::lock_guard g(mutex_);
    recordsKept_ = entries;
    bound(log_, entries);
    bound(commands_, entries);
    bound(transcript_, entries);
}

void UsbTmcSensor::ClearLog() {
    std::lock_guard g(mutex_);
    log_.clear();
    commands_.clear();
    transcript_.clear();
}

// Puts head before data in one entry, so a control transfer's setup bytes and data stage stay
// together. Either pointer may be null to leave its part out.
void UsbTmcSensor::log(Transfer::Kind kind, const uint8_t* data, size_t length, const uint8_t* head,
                       size_t headLength) {
    Transfer t{kind, {}};
    if (head != nullptr) t.bytes.assign(head, head + headLength);
    if (data != nullptr) t.bytes.insert(t.bytes.end(), data, data + length);
    keep(log_, std::move(t), recordsKept_);
}

// An endpoint of the configuration descriptor in force (one set by a test may differ).
bool UsbTmcSensor::hasEndpoint(uint8_t address) const {
    // Moves from one descriptor to the next by the length in its first byte: 0, 9, 18, 25 in the
    // default layout. A length below 2 ends the walk, since 0 would loop forever, and the size
    // test keeps the reads inside the vector.
    for (size_t at = 0; at + 4 <= configuration_.size() && configuration_[at] >= 2; at += configuration_[at])
        if (configuration_[at + 1] == 5 && configuration_[at + 2] == address) return true;
    return false;
}

// ---- control requests --------------------------------------------------------------------
int UsbTmcSensor::Control(const UsbSetup& setup, uint8_t* data) {
    std::lock_guard g(mutex_);
    const uint8_t head[8] = {setup.requestType, setup.request, uint8_t(setup.value), uint8_t(setup.value >> 8),
                             uint8_t(setup.index), uint8_t(setup.index >> 8), uint8_t(setup.length),
                             uint8_t(setup.length >> 8)};
    // The top bit of the request type gives the direction, and the 0x60 bits give the kind, where
    // 0x20 is a class request.
    const bool in = (setup.requestType & 0x80) != 0;
    int n = (setup.requestType & 0x60) == 0x20 ? classRequest(setup, data) : standardRequest(setup, data);
    // For a read, the n bytes really returned are logged; for a write, the setup.length bytes the
    // host sent. A refused request is logged as its eight setup bytes alone.
    if (n >= 0) log(Transfer::Control, data, size_t(in ? n : setup.length), head, sizeof head);
    else log(Transfer::Control, nullptr, 0, head, sizeof head);
    return n;
}

std::vector<uint8_t> UsbTmcSensor::stringDescriptor(uint8_t index) const {
    // Index 0 is no text but the list of languages, here the single code 0x0409, US English.
    if (index == 0) return {4, 3, 0x09, 0x04};
    const std::u16string* s = index == 1 ? &id_.manufacturer : index == 2 ? &id_.model : index == 3 ? &id_.serial
                                                                                                   : nullptr;
    if (s == nullptr) return {};
    std::vector<uint8_t> d{0, 3};
    // The length must fit in one byte, so text stops at 254 bytes: the 2-byte header and 126
    // UTF-16 units.
    for (size_t i = 0; i < s->size() && d.size() + 2 <= 254; ++i) putLe16(d, uint16_t((*s)[i]));
    d[0] = uint8_t(d.size());
    return d;
}

int UsbTmcSensor::standardRequest(const UsbSetup& setup, uint8_t* data) {
    // A host may ask for less than there is, typically the first 9 bytes of the configuration to
    // learn its total length, so the answer is cut to the requested length.
    auto give = [&](const std::vector<uint8_t>& bytes) {
        int n = int(std::min<size_t>(bytes.size(), setup.length));
        std::memcpy(data, bytes.data(), size_t(n));
        return n;
    };
    switch (setup.request) {
    case 6: {   // GET_DESCRIPTOR
        if (setup.requestType != 0x80) return -1;
        const uint8_t type = uint8_t(setup.value >> 8), index = uint8_t(setup.value);
        if (type == 1) {
            std::vector<uint8_t> d{18, 1, 0x00, 0x02, 0, 0, 0, 64};
            putLe16(d, id_.vendor);
            putLe16(d, id_.product);
            // The 1, 2, 3 are the string indexes that stringDescriptor resolves to manufacturer,
            // model and serial number.
            d.insert(d.end(), {0x00, 0x01, 1, 2, 3, 1});
            return give(d);
        }
        if (type == 2) return index == 0 ? give(configuration_) : -1;
        if (type == 3) {
            std::vector<uint8_t> d = stringDescriptor(index);
            return d.empty() ? -1 : give(d);
        }
        return -1;
    }
    case 9:    // SET_CONFIGURATION
    case 11:   // SET_INTERFACE
        return 0;
    case 1:    // CLEAR_FEATURE(ENDPOINT_HALT)
        if (setup.requestType != 0x02 || setup.value != 0) return -1;
        // Lifting a halt keeps buffered data and queued notifications. An endpoint known only from
        // a replaced configuration descriptor is accepted too, with no state to change.
        if (setup.index == kBulkOut) haltOut_ = false;
        else if (setup.index == kBulkIn) haltIn_ = false;
        else if (setup.index == kInterruptIn && id_.interruptIn) haltInterrupt_ = false;
        else if (!hasEndpoint(uint8_t(setup.index))) return -1;
        return 0;
    case 0:    // GET_STATUS
        if (setup.length < 2) return -1;
        data[0] = data[1] = 0;
        return 2;
    default:
        return -1;
    }
}

// Returns the number of bytes given to the host, 0 for a request without a read stage, or -1 to
// refuse. A scripted answer lets even a code unknown to the switch succeed.
int UsbTmcSensor::classRequest(const UsbSetup& setup, uint8_t* data) {
    std::vector<uint8_t> answer;
    auto script = scripted_.find(setup.request);
    if (script != scripted_.end() && !script->second.empty()) {
        answer = script->second.front();
        script->second.pop_front();
    } else {
        const uint8_t tag = uint8_t(setup.value);
        switch (setup.request) {
        case kInitiateAbortBulkOut:
            // Out marks a transfer as in progress when it withholds it, so that is the case in
            // which an abort can succeed. The tag must also match the withheld transfer's.
            if (!outInProgress_) answer = {kFailed, tag};
            else if (tag != lastOutTag_) answer = {kTransferNotInProgress, tag};
            else {
                outInProgress_ = false;
                discardOut_ = true;   // the rest of the transfer is taken and dropped
                // Text kept from earlier transfers of the same message goes too, so it cannot be
                // joined to the next command.
                message_.clear();
                answer = {kSuccess, tag};
            }
            break;
        case kCheckAbortBulkOutStatus:
            // Status, three zero bytes, then the count as four bytes, least significant first.
            answer = {kSuccess, 0, 0, 0};
            putLe32(answer, outBytesReceived_);
            break;
        case kInitiateAbortBulkIn:
            // A read is in progress while its request waits or while part of its reply is still
            // unsent. In the second case request_ is no longer active but still holds the tag
            // compared below.
            if (!request_.active && inPending_.empty()) answer = {kFailed, tag};
            else if (tag != request_.tag) answer = {kTransferNotInProgress, tag};
            else {
                transcribe("! read aborted");   // the host gave up waiting
                request_ = {};
                inPending_.clear();
                output_.clear();
                // Makes the next In call return a zero-length packet, provided no new reply has
                // been started.
                shortPacketIn_ = true;   // ends the host's transfer
                answer = {kSuccess, tag};
            }
            break;
        case kCheckAbortBulkInStatus:
            answer = {kSuccess, 0, 0, 0};
            putLe32(answer, inBytesSent_);
            break;
        case kInitiateClear:
            // Buffers are emptied at once, which is why the status check that follows can report
            // success straight away. Halted endpoints stay halted.
            clearBuffers();
            answer = {kSuccess};
            break;
        case kCheckClearStatus:
            answer = {kSuccess, 0};
            break;
        case kGetCapabilities:
            answer = {kSuccess, 0, 0x00, 0x01, id_.tmcInterfaceCaps, id_.tmcDeviceCaps, 0, 0, 0, 0, 0, 0,
                      0x00, 0x01, id_.usb488InterfaceCaps, id_.usb488DeviceCaps, 0, 0, 0, 0, 0, 0, 0, 0};
            break;
        case kIndicatorPulse:
            answer = {uint8_t((id_.tmcInterfaceCaps & 0x04) != 0 ? kSuccess : kFailed)};
            break;
        case kReadStatusByte:
            // Without an interrupt endpoint the status byte travels in this answer; with one, it
            // goes out as a notification and the third byte here stays 0.
            if (!id_.interruptIn) {
                answer = {kSuccess, tag, stb()};
            } else if (!notifications_.empty()) {
                answer = {kInterruptInBusy, tag, 0};
            } else {
                // The top bit marks a notification and the rest echoes the tag, so tag 5 gives
                // 0x85. Tags from 2 up stay distinct from 0x81, which updateSrq uses for service
                // requests.
                notifications_.push_back({uint8_t(0x80 | (tag & 0x7F)), stb()});
                answer = {kSuccess, tag, 0};
            }
            break;
        case kRenControl:
        case kGoToLocal:
        case kLocalLockout:
            answer = {kSuccess};
            break;
        default:
            return -1;
        }
    }
    if ((setup.requestType & 0x80) == 0) return 0;
    int n = int(std::min<size_t>(answer.size(), setup.length));
    std::memcpy(data, answer.data(), size_t(n));
    return n;
}

// ---- Bulk-OUT -------------------------------------------------------------------------------
UsbAnswer UsbTmcSensor::Out(uint8_t address, const uint8_t* data, uint32_t length) {
    std::lock_guard g(mutex_);
    if (address != kBulkOut || haltOut_) return UsbAnswer::Stall;
    // Comes before the withholding test, so after an abort one transfer is acknowledged and logged
    // but not interpreted, even while withholding is on.
    if (discardOut_) {
        discardOut_ = false;
        log(Transfer::BulkOut, data, length);
        return UsbAnswer::Ack;
    }
    if (withholdOut_) {
        // The tag is read only when a whole header is there; it is remembered so the host can
        // abort this transfer by it.
        if (length >= 12) {
            lastOutTag_ = data[1];
            outInProgress_ = true;
        }
        return UsbAnswer::Nak;
    }
    // Logged before the forced stall and before parsing, so a transfer refused here or for its
    // content is still on record.
    log(Transfer::BulkOut, data, length);
    if (stallNextOut_) {
        stallNextOut_ = false;
        haltOut_ = true;
        return UsbAnswer::Stall;
    }
    bulkOutMessage(data, length);
    return haltOut_ ? UsbAnswer::Stall : UsbAnswer::Ack;
}

// Reports a malformed message by setting haltOut_, which Out turns into a stall; there is no other
// error path back.
void UsbTmcSensor::bulkOutMessage(const uint8_t* data, uint32_t length) {
    // A valid header has 12 bytes, a nonzero tag, the tag's complement after it and a zero byte:
    // tag 0x05 is followed by 0xFA, and the two XOR to 0xFF.
    if (length < 12 || data[1] == 0 || uint8_t(data[1] ^ data[2]) != 0xFF || data[3] != 0) {
        haltOut_ = true;
        return;
    }
    const uint8_t msgId = data[0], tag = data[1], attributes = data[8];
    const uint32_t size = le32(data + 4);
    lastOutTag_ = tag;
    outInProgress_ = false;
    switch (msgId) {
    case kDevDepMsgOut:
    case kVendorSpecificOut:
        // The subtraction cannot wrap because the length was checked above. Padding after the
        // payload is allowed: a 16-byte transfer may declare any size from 0 to 4.
        if (size > length - 12) {
            haltOut_ = true;
            return;
        }
        outBytesReceived_ = size;
        if (msgId == kVendorSpecificOut) {
            vendorData_.assign(data + 12, data + 12 + size);
            return;
        }
        // A message may span several transfers; its text collects here until one carries the
        // end-of-message bit.
        message_.append(reinterpret_cast<const char*>(data + 12), size);
        if ((attributes & kEom) != 0) {
            std::string text;
            // Empties message_ before the commands run, so the next transfer starts a new message.
            text.swap(message_);
            runMessage(text);
        }
        return;
    case kRequestDevDepMsgIn:
    case kRequestVendorSpecificIn:
        if ((attributes & kTermChar) != 0 && (msgId != kRequestDevDepMsgIn || (id_.tmcDeviceCaps & 0x01) == 0)) {
            haltOut_ = true;   // term character asked of a device that has none
            return;
        }
        // Replaces any earlier request. The size field is here the most payload bytes the host
        // will take, and byte 9 is its termination character.
        request_ = {true, msgId == kRequestVendorSpecificIn, tag, size, (attributes & kTermChar) != 0, data[9]};
        readyTick_ = Now() + replyDelay_;
        // The answer to a calibration query is held until the run ends. With a run ending at tick
        // 150 and a request at tick 110 without delay, the reply becomes ready at 150. The signed
        // difference also holds when the tick counter wraps.
        if (calAnswerWaits_ && int32_t(calBusyUntil_ - readyTick_) > 0) readyTick_ = calBusyUntil_;
        calAnswerWaits_ = false;
        // A read with nothing to send is a query error. The request stays armed, so In answers NAK
        // until output appears or the read is aborted.
        if (!request_.vendor && output_.empty() && inPending_.empty())
            errors_.emplace_back(-420, "Query UNTERMINATED");
        updateSrq();
        return;
    case kTrigger:
        if ((id_.usb488InterfaceCaps & 0x01) == 0) {
            haltOut_ = true;
            return;
        }
        ++triggers_;
        return;
    default:
        haltOut_ = true;
    }
}

// ---- Bulk-IN and Interrupt-IN ---------------------------------------------------------------
UsbAnswer UsbTmcSensor::In(uint8_t address, uint8_t* data, uint32_t max, uint32_t* length) {
    std::lock_guard g(mutex_);
    *length = 0;
    if (address == kInterruptIn && id_.interruptIn) {
        if (haltInterrupt_) return UsbAnswer::Stall;
        if (notifications_.empty()) return UsbAnswer::Nak;
        std::vector<uint8_t> n = notifications_.front();
        notifications_.pop_front();
        *length = std::min<uint32_t>(max, uint32_t(n.size()));
        std::memcpy(data, n.data(), *length);
        log(Transfer::InterruptIn, data, *length);
        return UsbAnswer::Ack;
    }
    if (address != kBulkIn || haltIn_) return UsbAnswer::Stall;
    if (stallNextIn_) {
        stallNextIn_ = false;
        haltIn_ = true;
        return UsbAnswer::Stall;
    }
    // The zero-length packet that ends an aborted read; length is already 0.
    if (shortPacketIn_ && inPending_.empty()) {
        shortPacketIn_ = false;
        log(Transfer::BulkIn, data, 0);
        return UsbAnswer::Ack;
    }
    if (inPending_.empty()) {
        // Not ready is a NAK, which leaves everything in place for the host to ask again.
        if (!request_.active || withhold_ || int32_t(Now() - readyTick_) < 0) return UsbAnswer::Nak;
        std::string payload;
        bool eom = true, term = false;
        if (request_.vendor) {
            payload.assign(vendorData_.begin(), vendorData_.end());
            vendorData_.clear();
        } else {
            if (output_.empty()) return UsbAnswer::Nak;
            // Sends up to the requested maximum, or up to and including the termination character
            // if it comes sooner. With "1\n2\n" waiting, a maximum of 64 and newline as
            // terminator, "1\n" goes out with the terminator bit set, and "2\n" waits without end
            // of message.
            size_t n = std::min<size_t>(output_.size(), request_.max);
            if (request_.useTerm) {
                size_t at = output_.find(char(request_.term));
                if (at != std::string::npos && at < n) {
                    n = at + 1;
                    term = true;
                }
            }
            payload = output_.substr(0, n);
            output_.erase(0, n);
            eom = output_.empty();   // the rest waits for the next request
        }
        uint8_t tag = request_.tag;
        // Tag 0 is invalid, so the wrong tag after 255 is 1.
        if (wrongTag_) tag = uint8_t(tag == 255 ? 1 : tag + 1);
        uint8_t msgId = request_.vendor ? kVendorSpecificIn : kDevDepMsgIn;
        if (wrongMsgId_) msgId = kVendorSpecificIn + 1;
        wrongTag_ = wrongMsgId_ = false;
        // The frame is a 12-byte header, the payload and zero padding to a multiple of four. The
        // size field counts the payload alone: 6 bytes of payload make 18, sent as 20.
        inPending_ = {msgId, tag, uint8_t(~tag), 0};
        putLe32(inPending_, uint32_t(payload.size()));
        inPending_.insert(inPending_.end(), {uint8_t((eom ? kEom : 0) | (term ? kTermChar : 0)), 0, 0, 0});
        inPending_.insert(inPending_.end(), payload.begin(), payload.end());
        while (inPending_.size() % 4 != 0) inPending_.push_back(0);
        inBytesSent_ = uint32_t(payload.size());
        // Only the active flag is dropped; the tag must survive for an abort while pieces are
        // still leaving.
        request_.active = false;
        updateSrq();
    }
    *length = std::min<uint32_t>(max, uint32_t(inPending_.size()));
    std::memcpy(data, inPending_.data(), *length);
    // A frame longer than max goes out over several calls, which need no further request.
    inPending_.erase(inPending_.begin(), inPending_.begin() + *length);
    log(Transfer::BulkIn, data, *length);
    return UsbAnswer::Ack;
}

// Goes further than a clear by lifting halts and dropping notifications, while errors, status
// registers and settings survive. Notifications are emptied last because clearBuffers can itself
// queue one.
void UsbTmcSensor::PortReset() {
    std::lock_guard g(mutex_);
    ++portResets_;
    clearBuffers();
    haltOut_ = haltIn_ = haltInterrupt_ = false;
    notifications_.clear();
}

// Gives the tick at which an armed read may be answered, or 0 when there is none to wait for. A
// ready tick that happens to be 0 is therefore returned as 1.
uint32_t UsbTmcSensor::WakeTick() const {
    std::lock_guard g(mutex_);
    if (!request_.active || withhold_ || (replyDelay_ == 0 && int32_t(readyTick_ - Now()) <= 0)) return 0;
    return readyTick_ == 0 ? 1 : readyTick_;
}

// Drops both directions' unfinished traffic. The status is recomputed afterwards because emptied
// output clears the message-available bit, and a later reply can then count as a new event.
void UsbTmcSensor::clearBuffers() {
    message_.clear();
    output_.clear();
    request_ = {};
    inPending_.clear();
    outInProgress_ = false;
    discardOut_ = shortPacketIn_ = false;
    updateSrq();
}

// ---- the SCPI responder -----------------------------------------------------------------------
void UsbTmcSensor::runMessage(const std::string& text) {
    size_t from = 0;
    while (from <= text.size()) {
        size_t end = text.find_first_of(";\n", from);
        if (end == std::string::npos) end = text.size();
        std::string command = trim(text.substr(from, end - from));
        if (!command.empty()) runCommand(command);
        from = end + 1;
    }
    updateSrq();
}

void UsbTmcSensor::reply(const std::string& text) {
    // Answers accumulate, each with its own newline, so several queries in one message can be read
    // together or one at a time.
    output_ += text + "\n";
    transcribe("< " + text);
}

void UsbTmcSensor::transcribe(const std::string& line) {
    keep(transcript_, TimedLine{Now(), line}, recordsKept_);
    // The file is optional; the record in memory is kept either way.
    if (!transcriptFile_) return;
    std::fprintf(transcriptFile_.get(), "%s\n", line.c_str());
    std::fflush(transcriptFile_.get());   // whoever reads the file sees each line as it comes
}

void UsbTmcSensor::SetTranscriptFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Appends to what the file already holds. If opening fails, transcribing goes on in memory
    // only.
    transcriptFile_.reset(std::fopen(path.c_str(), "a"));
    if (!transcriptFile_) std::fprintf(stderr, "usbTmcSensor: transcript %s not opened\n", path.c_str());
}

std::vector<std::string> UsbTmcSensor::Transcript() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> lines;
    for (const TimedLine& line : transcript_) lines.push_back(line.text);
    return lines;
}

std::vector<UsbTmcSensor::TimedLine> UsbTmcSensor::TimedTranscript() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {transcript_.begin(), transcript_.end()};
}

// Computes the status byte afresh: 0x04 error waiting, 0x10 output waiting, 0x20 enabled event,
// 0x40 summary of the bits enabled in sre_. With an error queued and sre_ at 4, the result is
// 0x44. The 0xBF mask keeps the summary bit from enabling itself.
uint8_t UsbTmcSensor::stb() const {
    uint8_t s = 0;
    if (!errors_.empty() || stuckError_.first != 0) s |= 0x04;
    if (!output_.empty() || !inPending_.empty()) s |= 0x10;
    if ((esr_ & ese_) != 0) s |= 0x20;
    if ((s & sre_ & 0xBF) != 0) s |= 0x40;
    return s;
}

// Call this after anything that may change the status byte. It notifies on the rising edge of the
// summary bit alone, so a condition that persists is announced once and must clear before it can
// be announced again.
void UsbTmcSensor::updateSrq() {
    settleCal();
    const bool mss = (stb() & 0x40) != 0;
    if (mss && !srqRaised_ && id_.interruptIn) notifications_.push_back({0x81, stb()});
    srqRaised_ = mss;
}

// No timer ends a calibration: its error enters the queue at the first call made after the busy
// time, and clearing the flag makes that happen once.
void UsbTmcSensor::settleCal() {
    if (!calErrorPending_ || calBusy()) return;
    calErrorPending_ = false;
    errors_.emplace_back(-231, "Data questionable;Zero or calibration failed");
}

void UsbTmcSensor::runCommand(const std::string& command) {
    // Must come first, so that an error query sent just after a failed run already finds the
    // error.
    settleCal();
    keep(commands_, command, recordsKept_);
    transcribe("> " + command);
    std::string answer;
    // A handled command with an empty answer sends nothing back.
    if (handler_ && handler_(command, &answer)) {
        if (!answer.empty()) reply(answer);
        return;
    }
    const size_t space = command.find_first_of(" \t");
    const std::string header = upper(command.substr(0, space));
    const std::string argument = space == std::string::npos ? "" : trim(command.substr(space));
    // Accepts a whole decimal number from 0 to 255. Anything else, such as "256" or "12x", queues
    // an error, sets the execution error bit and leaves the register as it was.
    auto number = [&](uint8_t* into) {
        char* end = nullptr;
        long v = std::strtol(argument.c_str(), &end, 10);
        if (argument.empty() || *end != '\0' || v < 0 || v > 255) {
            errors_.emplace_back(-224, "Illegal parameter value");
            esr_ |= 0x10;
            return;
        }
        *into = uint8_t(v);
    };
    if (header == "*IDN?") reply(id_.idn);
    else if (header == "*RST") {
    } else if (header == "*CLS") {
        esr_ = 0;
        errors_.clear();
    } else if (header == "*ESE") number(&ese_);
    else if (header == "*ESE?") reply(std::to_string(ese_));
    else if (header == "*ESR?") {
        // Reading the event register clears it, so the reply is made first.
        reply(std::to_string(esr_));
        esr_ = 0;
    } else if (header == "*SRE") number(&sre_);
    else if (header == "*SRE?") reply(std::to_string(sre_));
    else if (header == "*STB?") reply(std::to_string(stb()));
    else if (header == "*OPC") esr_ |= 0x01;
    else if (header == "*OPC?") reply("1");
    else if (header == "*TRG") ++triggers_;
    else if (header == "*WAI") {
    } else if (header == "SYST:ERR?" || header == "SYSTEM:ERROR?" || header == "SYST:ERR:NEXT?" ||
               header == "SYSTEM:ERROR:NEXT?") {
        // The stuck error hides the queued ones, which stay in place until it is removed.
        if (stuckError_.first != 0) reply(std::to_string(stuckError_.first) + ",\"" + stuckError_.second + "\"");
        else if (errors_.empty()) reply(unsignedNoError_ ? "0,\"No error\"" : "+0,\"No error\"");
        else {
            // Takes the oldest error first and removes it, giving for example -113,"Undefined
            // header".
            auto [code, text] = errors_.front();
            errors_.pop_front();
            reply(std::to_string(code) + ",\"" + text + "\"");
        }
    } else if (memoryCommand(header, argument)) {
    } else if (!powerCommand(header, argument)) {
        // Reached when the built-in, memory and power commands have all declined. This sets the
        // command error bit, whereas a bad value sets 0x10.
        errors_.emplace_back(-113, "Undefined header");
        esr_ |= 0x20;
    }
}

// The frequency the corrections are taken at: the one the meter set, else
// the input's.
double UsbTmcSensor::sensorHz() const {
    auto frequency = settings_.find("SENS:FREQ");
    if (frequency != settings_.end() && !frequency->second.empty()) return std::strtod(frequency->second.c_str(), nullptr);
    // The fallback without any input is 50 MHz.
    return powerInput_ ? powerInput_().hertz : 50e6;
}

bool UsbTmcSensor::memoryCommand(const std::string& header, const std::string& argument) {
    std::string answer;
    UsbSensorMemory::Error error;
    // False means the header belongs to someone else and nothing was answered, so the caller goes
    // on to the power commands. A recognised command that fails still returns true and queues its
    // own error.
    if (!memory_.Run(header, argument, sensorHz(), &answer, &error)) return false;
    if (error.code != 0) {
        errors_.emplace_back(error.code, error.text);
        esr_ |= 0x10;   // execution error
    } else if (!header.empty() && header.back() == '?') {
        reply(answer);
    }
    return true;
}

void UsbTmcSensor::SetMemoryFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    memory_.SetFile(path);
}

std::vector<UsbSensorMemory::Table> UsbTmcSensor::Tables() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return memory_.tables;
}

// The power sensor's commands; false when `header` is none of them.
bool UsbTmcSensor::powerCommand(const std::string& header, const std::string& argument) {
    if (!powerInput_) return false;
    const bool query = !header.empty() && header.back() == '?';
    // Settings are stored and queried under the same name, so the question mark is removed.
    const std::string name = query ? header.substr(0, header.size() - 1) : header;
    // Searching backwards from position 0 tests for a prefix, so longer forms such as FETCH1:POW?
    // get a reading too.
    if (query && (name.rfind("FETC", 0) == 0 || name.rfind("READ", 0) == 0 || name.rfind("MEAS", 0) == 0)) {
        reply(readings());
        return true;
    }
    if (name == "INIT:CONT" || name == "INIT:CONT:ALL") {
        if (query) reply(continuous_ ? "1" : "0");
        else continuous_ = upper(argument) == "ON" || argument == "1";
        return true;
    }
    // A single measurement is taken at once; nothing to abort.
    if (!query && (name == "INIT" || name == "INIT:IMM" || name == "INIT:IMM:ALL" || name == "ABORT" ||
                   name == "ABOR" || name.rfind("CONF", 0) == 0))
        return true;
    if (!query && name == "TRIG:IMM") {
        ++triggers_;
        return true;
    }
    // Calibration and service names are tried before the general settings, whose prefixes are
    // broad.
    if (calCommand(name, query, argument)) return true;
    if (query && serviceQuery(name)) return true;
    // Chosen: what the settings read before they are sent.
    static const std::map<std::string, std::string> kDefaults = {
        {"TRIG:SOURCE", "IMM"}, {"TRIG:SEQ:SLOP", "POS"}, {"TRIG:SEQ:COUN", "1"}, {"TRIG:DEL:AUTO", "1"},
        {"SENS:DET:FUNC", "AVER"}, {"SENS:MRAT", "NORM"}, {"SENS:SPE", "20"}, {"CAL:ZERO:TYPE", "INT"}};
    // Prefixes that open whole subtrees: "TRIG" covers TRIG:SOURCE and TRIG:SEQ:COUN alike. A name
    // that was never sent and has no default reads "0".
    static const char* const kSettings[] = {"SENS:FREQ", "SENS:AVER", "SENS:CORR", "SENS:POW:AC:RANG", "UNIT:POW",
                                            "SENS:DET", "SENS:MRAT", "SENS:SPE", "TRIG", "CAL:ZERO:TYPE",
                                            "CAL:ZERO:NORM:AUTO"};
    for (const char* prefix : kSettings)
        if (name.rfind(prefix, 0) == 0) {
            if (query) {
                auto it = settings_.find(name);
                auto byDefault = kDefaults.find(name);
                reply(it != settings_.end() ? it->second : byDefault != kDefaults.end() ? byDefault->second : "0");
            } else {
                // Stored exactly as sent, without a range check; the code that uses a number copes
                // with unusable text.
                settings_[name] = argument;
                // A value of the channel offset or of the duty cycle switches it on.
                if (name == "SENS:CORR:GAIN2:INPUT:MAGN") settings_["SENS:CORR:GAIN2:STAT"] = "1";
                if (name == "SENS:CORR:DCYC") settings_["SENS:CORR:DCYC:STAT"] = "1";
            }
            return true;
        }
    return false;
}

// SENS:TEMP? and the SERVice queries of the sensor's description; false for
// any other query.
bool UsbTmcSensor::serviceQuery(const std::string& name) {
    // Fixed format with sign and exponent: 18 GHz gives +1.800000E+10.
    auto real = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%+.6E", v);
        return std::string(text);
    };
    const std::map<std::string, std::string> answers = {
        {"SENS:TEMP", real(id_.temperature)},
        {"SERV:SENS:TYPE", id_.type},
        {"SERV:SENS:SNUM", std::string(id_.serial.begin(), id_.serial.end())},
        {"SERV:SENS:TNUM", id_.trackingNumber},
        {"SERV:SENS:CDAT", id_.calDate},
        {"SERV:SENS:FREQ:MAX", real(id_.maxFrequency)},
        {"SERV:SENS:FREQ:MIN", real(id_.minFrequency)},
        {"SERV:SENS:POW:AVER:MAX", real(id_.maxAveragePower)},
        {"SERV:SENS:POW:PEAK:MAX", real(id_.maxPeakPower)},
        {"SERV:SENS:POW:USAB:MAX", real(id_.maxUsablePower)},
        {"SERV:SENS:POW:USAB:MIN", real(id_.minUsablePower)},
    };
    // Answered apart from the table because it depends on the live input. It is the power in whole
    // nanowatts: 0 dBm is 0.001 W, so 1000000; an input that is off reads 0.
    if (name == "SERV:SENS:RADC") {
        const PowerInput in = powerInput_();
        reply(std::to_string(in.on ? std::llround(std::pow(10.0, (in.dBm - 30.0) / 10.0) * 1e9) : 0));
        return true;
    }
    auto it = answers.find(name);
    if (it == answers.end()) return false;
    reply(it->second);
    return true;
}

// The zero and calibration: a run starts with "CAL:ZERO:AUTO ONCE", "CAL:AUTO
// ONCE", "CAL:ALL" or "CAL:ALL?" and lasts the set busy time; a query
// answers when the run ends (the request's ready tick waits for it) with
// its result: 0 passed, 1 failed.  While no run is busy, "CAL:ZERO:AUTO?"
// answers the auto-zero state last set by "CAL:ZERO:AUTO 0|1" (ONCE sets
// no state).
bool UsbTmcSensor::calCommand(const std::string& name, bool query, const std::string& argument) {
    if (name == "STAT:OPER:CAL:COND") {
        if (query) reply(calBusy() ? "2" : "0");   // chosen: bit 1, the sensor's calibration running
        return true;
    }
    const bool all = name == "CAL:ALL" || name == "CAL";
    const bool zero = name == "CAL:ZERO:AUTO";
    if (!zero && name != "CAL:AUTO" && !all) return false;
    const bool once = !query && upper(argument) == "ONCE";
    // ONCE for the auto-zero is an action, so storing it would overwrite the on or off state.
    if (!query && !(zero && once)) settings_[name] = argument;
    if (zero && query && !calBusy()) {
        reply(settingOn("CAL:ZERO:AUTO") ? "1" : "0");
        return true;
    }
    // CAL:ALL? starts a run and asks for its result in one command, so it passes both this block
    // and the next.
    if (all || once) {
        calBusyUntil_ = Now() + calBusyTicks_;
        calFailed_ = calFails_;
        // A query learns of the failure from its reply, so an error is queued only for the command
        // forms.
        calErrorPending_ = !query && calFailed_;
    }
    if (query) {
        reply(calFailed_ ? "1" : "0");
        // The result is already in the output; this flag makes the next read request wait for the
        // end of the run.
        calAnswerWaits_ = true;
    }
    return true;
}

// A setting never sent counts as off.
bool UsbTmcSensor::settingOn(const char* name) const {
    auto it = settings_.find(name);
    return it != settings_.end() && (it->second == "1" || upper(it->second) == "ON");
}

// A number setting; `otherwise` when it was never sent or is no number (a
// keyword such as DEF).
double UsbTmcSensor::settingNumber(const char* name, double otherwise) const {
    auto it = settings_.find(name);
    if (it == settings_.end()) return otherwise;
    char* end = nullptr;
    const double v = std::strtod(it->second.c_str(), &end);
    // An unmoved end pointer means no number was found, and the finite test rejects words such as
    // INF that strtod accepts. Text after a number is ignored.
    return end != it->second.c_str() && std::isfinite(v) ? v : otherwise;
}

// The power at the input as the sensor reports it: raised by the channel
// offset (dB), divided by the duty cycle and by the offset table's
// percentage at the sensor's frequency, each while it is switched on.
double UsbTmcSensor::corrected(double watts) const {
    // Decibels become a factor: 10 dB multiplies by 10, and 3 dB by about 2.
    if (settingOn("SENS:CORR:GAIN2:STAT")) watts *= std::pow(10.0, settingNumber("SENS:CORR:GAIN2:INPUT:MAGN", 0) / 10.0);
    const double dutyCycle = settingNumber("SENS:CORR:DCYC", 100);
    // A 25 percent duty cycle divides by 0.25, turning 1 mW into 4 mW. Values of zero or below are
    // skipped, which avoids dividing by zero.
    if (settingOn("SENS:CORR:DCYC:STAT") && dutyCycle > 0) watts /= dutyCycle / 100.0;
    const double offset = memory_.OffsetPercent(sensorHz());
    if (settingOn("SENS:CORR:CSET2:STATE") && offset > 0) watts /= offset / 100.0;
    return watts;
}

// One reading of the input in watts, or at the FAST rate as many as the
// trigger count asks (at most 50), comma-separated.
std::string UsbTmcSensor::readings() const {
    constexpr double kMaxDbm = 20.0;   // chosen: the sensor's top
    const PowerInput in = powerInput_();
    // An input that is off reads 0, and one above the top reads a fixed marker value; neither is
    // corrected. At -10 dBm, 0.0001 W goes through the corrections and, with none switched on,
    // prints as +1.000000E-04.
    const double w = !in.on ? 0.0 : in.dBm > kMaxDbm ? 9.91e37 : corrected(std::pow(10.0, (in.dBm - 30.0) / 10.0));
    char text[32];
    std::snprintf(text, sizeof text, "%+.6E", w);
    int count = 1;
    auto rate = settings_.find("SENS:MRAT");
    auto trigCount = settings_.find("TRIG:SEQ:COUN");
    // Both settings must have been sent, otherwise there is one reading. The clamp turns a count
    // of 0 or unreadable text into 1, and 200 into 50.
    if (rate != settings_.end() && upper(rate->second).rfind("FAST", 0) == 0 && trigCount != settings_.end())
        count = std::clamp(std::atoi(trigCount->second.c_str()), 1, 50);
    std::string all = text;
    // The input was sampled once, so the values of a burst are identical.
    for (int i = 1; i < count; ++i) all += std::string(",") + text;
    return all;
}
