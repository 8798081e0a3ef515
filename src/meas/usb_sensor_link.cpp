// The SCPI pass-through to the USB power sensors of channels C and D and the
// USB host stack's attach notices.
#include "src/meas/usb_sensor_link.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "include/channel.h"
#include "qzl/core/hapreporter.h"
#include "qzl/core/scpi_status.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/usbHostAssembly/USBHostTmc488Ctrl.h"
#include "src/qzl/qzl_manager.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/status_table.h"

namespace {

// The buffers of one channel's exchanges, guarded by its link's lock.  The
// answer has three bytes of room in front (the parse puts ",0," there) and
// one behind for the terminator of a full answer; the error answer one for
// its terminator.
constexpr int ANSWER_LEAD = 3;
struct ChannelBuffers {
    char in[USB_SCPI_COMMAND_SIZE];
    char ret[ANSWER_LEAD + USB_SCPI_ANSWER_SIZE + 1];
    char retErr[USB_SCPI_ERROR_ANSWER_SIZE + 1];
};
ChannelBuffers scpi_string_CHC, scpi_string_CHD;

constexpr char NO_ERROR_REPLY[] = "+0,\"No error\"";
constexpr char ERROR_QUERY[] = "SYST:ERR?\n";
constexpr char INIT_IMM[] = "INIT:IMM\n";
constexpr int FIRST_EXECUTION_ERROR = 30;   // entries from here on are numbers -183 and below

// The happenings of the sensor errors, in lookup order; their numbers come
// from the status table.
constexpr Qzl_Happening SENSOR_ERROR_HAPPENINGS[USB_SENSOR_ERRORS] = {
    hap_cmdGenError, hap_invalidChar, hap_syntax, hap_badMessageSep, hap_wrongParamType, hap_GETNotAllowed,
    hap_tooManyParameters, hap_tooFewParameters, hap_IDTooLong, hap_headerNotFound, hap_subopOutOfRange,
    hap_numericDataError, hap_badDecimal, hap_exponentTooLarge, hap_decimalTooLong, hap_numericNotAllowed,
    hap_badSuffix, hap_suffixTooLong, hap_suffixNotAllowed, hap_invalidCharData, hap_charDataNotAllowed,
    hap_stringTooLong, hap_stringInvalid, hap_stringNotAllowed, hap_badBlock, hap_blockNotAllowed,
    hap_exprTooLong, hap_exprInvalid, hap_exprNotAllowed, hap_validOnlyInsideMacro, hap_invalidWithinMacro,
    hap_execGenError, HAP_TRIG_IGNORED, HAP_INIT_IGNORED, HAP_TRIG_DEADLOCK, HAP_PARAMETER_ERROR,
    HAP_SETTINGS_CONFLICT, hap_argOutOfRange, hap_tooMuchData, hap_illegalParmValue, HAP_LISTS_NOT_SAME_LENGTH,
    HAP_DATA_CORRUPT_OR_STALE, HAP_DATA_QUESTIONABLE, HAP_INVALID_FORMAT, HAP_HARDWARE_MISSING,
    HAP_FILE_NAME_NOT_FOUND, HAP_FILE_NAME_ERROR, hap_macroExecError, hap_badMacroName, hap_macroRecursion,
    hap_cantRedefineMacro, hap_macroNotFound, hap_systemError, hap_calMemoryLost, hap_savRclMemoryLost,
    hap_configMemoryLost, hap_storageFault, hap_outOfMemory, HAP_SELF_TEST_FAIL, hap_queryGenError,
    hap_interrupted, hap_unterminated, hap_deadlocked, hap_responseNotAllowed,
};

// The SCPI error number the status table gives the happening, 0 when none.
int16_t scpiNumberOf(Qzl_Happening hap) {
    const HrScpi_Action* a = hr_findAction(inst_shr->hapList, inst_shr->num_of_happenings, hap);
    if (a == nullptr) return 0;
    switch (a->theType) {
        case HRSCPI_ERROR:
        case HRSCPI_ERROR_NO_TEXT: return static_cast<const HrScpi_ErrorAction*>(a)->errorNumber;
        case HRSCPI_ERROR_MCAT:
        case HRSCPI_ERROR_MCAT_NO_TEXT: return static_cast<const HrScpi_ErrorActionMcat*>(a)->errorNumber;
        default: return 0;
    }
}

struct ErrorTable {
    UsbSensorError entries[USB_SENSOR_ERRORS];
    ErrorTable() : entries{} {
        for (int i = 0; i < USB_SENSOR_ERRORS; ++i)
            entries[i] = UsbSensorError{scpiNumberOf(SENSOR_ERROR_HAPPENINGS[i]), SENSOR_ERROR_HAPPENINGS[i]};
    }
};
const ErrorTable errorTable;

void report(Qzl_Happening hap, const char* detail) {
    if (hrScpiHandle != nullptr) hrScpiHandle->writeString(hrScpiHandle, hap, "%s", detail);
}

ChannelBuffers* buffersOf(int channel_no) {
    if (channel_no == CHANNEL_C) return &scpi_string_CHC;
    if (channel_no == CHANNEL_D) return &scpi_string_CHD;
    return nullptr;
}

// The link of channel C or D, null for any other channel or one not made.
USBChannelProc* linkOf(int channel_no) {
    if (buffersOf(channel_no) == nullptr || channels[channel_no] == nullptr) return nullptr;
    return static_cast<ChannelCD*>(channels[channel_no])->usbSensorChanStuff;
}

USBHostTmc488Ctrl* clientOf(int channel_no) {
    if (hwManager == nullptr) return nullptr;
    if (channel_no == CHANNEL_D) return hwManager->GetUSBHostAssemblyCtrlHandle(2);
    if (channel_no == CHANNEL_C) return hwManager->GetUSBHostAssemblyCtrlHandle(1);
    return nullptr;
}

int roomOf(int type) {
    switch (type) {
        case USB_QZL_BOOLEAN:
        case USB_QZL_INT8: return 1;
        case USB_QZL_UINT16:
        case USB_QZL_INT16: return 2;
        case USB_QZL_INT32:
        case USB_QZL_FLOAT32:
        case USB_QZL_GENERICENUM: return 4;
        case USB_QZL_FLOAT64: return 8;
        case USB_QZL_BLOCK: return USB_SCPI_ANSWER_SIZE;
        default: return -1;
    }
}

struct Destination {
    int type;
    void* to;
};

// Stores one answer field by its type.
void convertField(const Destination& d, const char* field) {
    switch (d.type) {
        case USB_QZL_BOOLEAN: *static_cast<uint8_t*>(d.to) = static_cast<uint8_t>(std::strtol(field, nullptr, 10)); break;
        case USB_QZL_INT8: *static_cast<int8_t*>(d.to) = static_cast<int8_t>(std::strtol(field, nullptr, 10)); break;
        case USB_QZL_UINT16: *static_cast<uint16_t*>(d.to) = static_cast<uint16_t>(std::strtol(field, nullptr, 10)); break;
        case USB_QZL_INT16: *static_cast<int16_t*>(d.to) = static_cast<int16_t>(std::strtol(field, nullptr, 10)); break;
        case USB_QZL_INT32:
        case USB_QZL_GENERICENUM: *static_cast<int32_t*>(d.to) = static_cast<int32_t>(std::strtol(field, nullptr, 10)); break;
        case USB_QZL_FLOAT32: *static_cast<float*>(d.to) = std::strtof(field, nullptr); break;
        case USB_QZL_FLOAT64: *static_cast<double*>(d.to) = std::strtod(field, nullptr); break;
        default: break;
    }
}

// Splits the answer at commas (empty fields skipped) into the destinations
// in order; a block takes the rest, empty when nothing is left (the text
// answer of a name not set).  False when the fields and the destinations do
// not tally.
bool parseAnswer(char* answer, const Destination* dest, int count) {
    char* cursor = answer;
    auto next = [&cursor]() -> char* {
        while (*cursor == ',') ++cursor;
        if (*cursor == '\0') return nullptr;
        char* field = cursor;
        while (*cursor != '\0' && *cursor != ',') ++cursor;
        if (*cursor == ',') *cursor++ = '\0';
        return field;
    };
    int converted = 0;
    for (int i = 0; i < count; ++i) {
        if (dest[i].type == USB_QZL_BLOCK) {
            while (*cursor == ',') ++cursor;
            char* block = static_cast<char*>(dest[i].to);
            std::strncpy(block, cursor, USB_SCPI_ANSWER_SIZE - 1);
            block[USB_SCPI_ANSWER_SIZE - 1] = '\0';
            cursor += std::strlen(cursor);
        } else {
            char* field = next();
            if (field == nullptr) break;
            convertField(dest[i], field);
        }
        ++converted;
    }
    return converted == count && next() == nullptr;
}

class LinkLock {
public:
    explicit LinkLock(SEM_ID sem) : sem_(sem) { semTake(sem_, WAIT_FOREVER); }
    // A deleted task may unwind from the give.
    ~LinkLock() noexcept(false) { semGive(sem_); }
    LinkLock(const LinkLock&) = delete;
    LinkLock& operator=(const LinkLock&) = delete;

private:
    SEM_ID sem_;
};

int sendText(USBHostTmc488Ctrl* client, const char* text) {
    return client->DevDepMsgOut(1, static_cast<uint32_t>(std::strlen(text)), reinterpret_cast<const uint8_t*>(text));
}

// Reads up to `room` bytes as text into `buffer` (room + 1 bytes).
int readText(USBHostTmc488Ctrl* client, char* buffer, uint32_t room, uint32_t* got) {
    *got = 0;
    int r = client->requestDevDepMsgIn(0, 0, room, reinterpret_cast<uint8_t*>(buffer), got);
    if (*got > room) *got = room;
    buffer[r == I_ERR_NO_ERROR ? *got : 0] = '\0';
    return r;
}

// Reports one queued sensor error; its happening, or hap_OK when the
// meter's list does not have its number.
Qzl_Happening reportSensorError(const char* answer) {
    long number = std::strtol(answer, nullptr, 10);
    char message[USB_SCPI_ERROR_ANSWER_SIZE + 1] = "";
    const char* comma = std::strchr(answer, ',');
    const char* open = comma == nullptr ? nullptr : std::strchr(comma, '"');
    if (open != nullptr) {
        const char* close = std::strchr(open + 1, '"');
        size_t length = close == nullptr ? std::strlen(open + 1) : static_cast<size_t>(close - open - 1);
        std::memcpy(message, open + 1, length);
        message[length] = '\0';
    }
    for (int i = number < -183 ? FIRST_EXECUTION_ERROR : 0; i < USB_SENSOR_ERRORS; ++i)
        if (usb_hap_list_sens_scpi[i].scpiNumber == number) {
            report(usb_hap_list_sens_scpi[i].happening, message);
            return usb_hap_list_sens_scpi[i].happening;
        }
    report(HAP_SETTINGS_CONFLICT, "USB sensor returned error not found in meter list");
    return hap_OK;
}

// The empty queue's answer, with or without the sign: some sensors leave it
// out.
bool isNoError(const char* answer) {
    const char* unsignedForm = NO_ERROR_REPLY + 1;
    return std::strstr(answer, NO_ERROR_REPLY) != nullptr ||
           std::strncmp(answer, unsignedForm, std::strlen(unsignedForm)) == 0;
}

// Empties the sensor's error queue into the meter's.
Qzl_Happening drainErrors(USBHostTmc488Ctrl* client, ChannelBuffers* b, int output_par, Qzl_Happening result) {
    for (int query = 0;; ++query) {
        if (query == USB_SCPI_MAX_ERROR_QUERIES) {
            vantor1_printf(logLevelWarning, "usb_sensor_out: SYST:ERR? still not empty after %d queries\n",
                           USB_SCPI_MAX_ERROR_QUERIES);
            return HAP_DUMMY_HAPPENING;
        }
        if (sendText(client, ERROR_QUERY) != I_ERR_NO_ERROR) {
            vantor1_printf(logLevelWarning, "usb_sensor_out: Send FAILURE SYST:ERR\n");
            return HAP_DUMMY_HAPPENING;
        }
        uint32_t got = 0;
        if (readText(client, b->retErr, USB_SCPI_ERROR_ANSWER_SIZE, &got) != I_ERR_NO_ERROR) {
            vantor1_printf(logLevelWarning, "usb_sensor_out: Read FAILURE SYST:ERR\n");
            return HAP_DUMMY_HAPPENING;
        }
        if (isNoError(b->retErr)) return result;
        Qzl_Happening found = reportSensorError(b->retErr);
        if (found != hap_OK && output_par == 0) result = found;
    }
}

}  // namespace

const UsbSensorError (&usb_hap_list_sens_scpi)[USB_SENSOR_ERRORS] = errorTable.entries;

bool usb_sensor_connected(ChannelCD* channel) {
    return channel != nullptr && channel->usbSensorChanStuff != nullptr &&
           channel->usbSensorChanStuff->deviceAttached != 0;
}

Qzl_Happening usb_sensor_out(char* string_in, char* string_ret, int channel_no, int output_par, int,
                             uint32_t readTimeout) {
    USBHostTmc488Ctrl* client = clientOf(channel_no);
    ChannelBuffers* b = buffersOf(channel_no);
    if (client == nullptr || b == nullptr) return HAP_DUMMY_HAPPENING;
    if (readTimeout != USB_SCPI_READ_TIMEOUT) client->setReadTimeOut(readTimeout);
    if (sendText(client, string_in) != I_ERR_NO_ERROR) {
        vantor1_printf(logLevelWarning, "usb_sensor_out: Send FAILURE %s\n", string_in);
        client->setReadTimeOut(USB_SCPI_READ_TIMEOUT);
        return HAP_DUMMY_HAPPENING;
    }
    Qzl_Happening result = hap_OK;
    if (output_par > 0) {
        uint32_t got = 0;
        if (readText(client, string_ret, USB_SCPI_ANSWER_SIZE, &got) != I_ERR_NO_ERROR) {
            vantor1_printf(logLevelWarning, "usb_sensor_out: Read FAILURE %s\n", string_in);
            result = HAP_DUMMY_HAPPENING;
        } else if (got > 0 && string_ret[got - 1] == '\n') {
            string_ret[got - 1] = '\0';
        }
    }
    bool initImm = std::strcmp(string_in, INIT_IMM) == 0;
    client->setReadTimeOut(initImm ? USB_SCPI_INIT_IMM_ERR_TIMEOUT : USB_SCPI_READ_TIMEOUT);
    result = drainErrors(client, b, output_par, result);
    if (initImm) client->setReadTimeOut(USB_SCPI_READ_TIMEOUT);
    return result;
}

Qzl_Happening scpi_usb_sensor_send(int channel_no, const char* command, int output_par, ...) {
    USBChannelProc* link = linkOf(channel_no);
    if (link == nullptr || command == nullptr) return HAP_HARDWARE_MISSING;
    LinkLock lock(link->semUsbChannelSendSCPILock);
    ChannelBuffers* b = buffersOf(channel_no);
    std::memset(b->in, 0, sizeof b->in);
    std::memset(b->ret + ANSWER_LEAD, 0, sizeof b->ret - ANSWER_LEAD);
    if (!usb_sensor_connected(link->channel)) return HAP_HARDWARE_MISSING;
    size_t length = std::strlen(command);
    if (length + 1 >= sizeof b->in) {
        report(HAP_SETTINGS_CONFLICT, "USB Sensor:Command Too Long");
        return HAP_DUMMY_HAPPENING;
    }
    std::memcpy(b->in, command, length);
    b->in[length] = '\n';
    bool isQuery = std::strchr(command, '?') != nullptr;
    if (output_par < 0 || (output_par > 0) != isQuery) {
        report(HAP_SETTINGS_CONFLICT, "USB Sensor:Command Error");
        return HAP_DUMMY_HAPPENING;
    }
    // chosen: at most 16 answer fields per query (the callers use one to three).
    constexpr int MAX_FIELDS = 16;
    if (output_par > MAX_FIELDS) {
        report(HAP_SETTINGS_CONFLICT, "USB Sensor:Par No. Don't Tally");
        return HAP_DUMMY_HAPPENING;
    }
    Destination dest[MAX_FIELDS] = {};
    uint32_t readTimeout = USB_SCPI_READ_TIMEOUT;
    int room = 0;
    va_list args;
    va_start(args, output_par);
    if (output_par > 0) readTimeout = va_arg(args, uint32_t);
    for (int i = 0; i < output_par; ++i) {
        dest[i].type = va_arg(args, int);
        dest[i].to = va_arg(args, void*);
        room += roomOf(dest[i].type);
        if (roomOf(dest[i].type) < 0) {
            va_end(args);
            report(HAP_SETTINGS_CONFLICT, "USB Sensor:Wrong Par Type Found");
            return HAP_DUMMY_HAPPENING;
        }
    }
    va_end(args);
    char* answer = b->ret + ANSWER_LEAD;
    Qzl_Happening result = usb_sensor_out(b->in, answer, channel_no, output_par, room, readTimeout);
    if (output_par > 0 && result != HAP_DUMMY_HAPPENING && !parseAnswer(answer, dest, output_par)) {
        report(HAP_SETTINGS_CONFLICT, "USB Sensor:Par No. Don't Tally");
        result = HAP_DUMMY_HAPPENING;
    }
    return result;
}

void USBHostTmc488DevAttachmentNotify(uint16_t index, uint16_t attachCode) {
    if (hwManager == nullptr || attachCode > 1) return;
    if (USBHostTmc488Ctrl* client = hwManager->GetUSBHostAssemblyCtrlHandle(index))
        client->updateConnectStatus(attachCode == 0);
}
