#include "src/meas/usbTmc488UtilsTool.h"

#include <cstring>

#include "bsp/usb/usbTmc488Exc.h"
#include "bsp/usb/usrUsbTmc488Init.h"
#include "platform/iolib.h"
#include "platform/shell.h"
#include "platform/usb/usb_tool.h"
#include "src/hardware/hardware_manager.h"
#include "src/utils/logging.h"

namespace {

constexpr int kChannels = 4;
constexpr uint32_t kBufferBytes = 1536;
constexpr uint16_t kNoRead = 0xFFFF;

USBHostTmc488Ctrl* usbtmc488Dev[kChannels] = {};
bool created = false;
uint8_t chr_bfr[kBufferBytes];

USBHostTmc488Ctrl* client(uint8_t channel) { return channel < kChannels ? usbtmc488Dev[channel] : nullptr; }

// ---- exerciser commands -------------------------------------------------------------------
uint16_t Tmc488DevDepMsgOut(FILE* out, uint8_t channel, const char* text) {
    std::fprintf(out, "Executing %s\n", text);
    if (DevDepMsgOut(channel, 1, uint32_t(std::strlen(text)), reinterpret_cast<const uint8_t*>(text)) == 0) {
        std::fprintf(out, "%s is sent\n", text);
        return RET_CONTINUE;
    }
    std::fprintf(out, "DevDepMsgOut() returned ERROR\n");
    return RET_ERROR;
}

uint16_t Tmc488ReqDevDepMsIn(FILE* out, uint8_t channel, uint32_t length) {
    if (length > kBufferBytes) {
        std::fprintf(out, "Tmc488ReqDevDepMsIn() : Expected smaller data buffer\n");
        return kNoRead;
    }
    uint32_t got = 0;
    if (requestDevDepMsgIn(channel, 0, 0, length, chr_bfr, &got) != 0) {
        std::fprintf(out, "requestDevDepMsgIn() returned ERROR\n");
        return RET_ERROR;
    }
    std::fprintf(out, "Device Dependent Message In\n");
    std::fprintf(out, "===========================\n");
    std::fprintf(out, "Device Dependent = ");
    for (uint32_t i = 0; i < got && i < kBufferBytes; ++i) std::fprintf(out, "%c", chr_bfr[i]);
    std::fprintf(out, "\n\n");
    return RET_CONTINUE;
}

uint8_t channelOf(char** ppCmd) {
    long ch = -1;
    *ppCmd = GetHexToken(*ppCmd, &ch, -1);
    return uint8_t(ch & 0xFF);
}

// The two words of a command as "first second\n", refused when they do not
// fit the 1536-byte buffer they are joined in.
bool joined(char** ppCmd, FILE* out, char* text) {
    static char second[kBufferBytes];
    *ppCmd = GetNextToken(*ppCmd, text, kBufferBytes);
    *ppCmd = GetNextToken(*ppCmd, second, kBufferBytes);
    if (std::strlen(text) + 1 + std::strlen(second) + 1 >= kBufferBytes) {
        std::fprintf(out, "SCPI text too long: at most %u characters with the space and the line feed\n",
                     unsigned(kBufferBytes - 1));
        return false;
    }
    std::strcat(text, " ");
    std::strcat(text, second);
    std::strcat(text, "\n");
    return true;
}

uint16_t cmdTmc488Init(void*, char**, FILE*, FILE* out) {
    std::fprintf(out, usrUsbTmc488Init() == OK ? "usrUsbTmc488Init() returned OK\n" : "usrUsbTmc488Init() returned ERROR\n");
    return RET_CONTINUE;
}
uint16_t cmdTmc488UnInit(void*, char**, FILE*, FILE* out) {
    std::fprintf(out, usrUsbTmc488UnInit() == OK ? "usrUsbTmc488UnInit() returned OK\n"
                                                  : "usrUsbTmc488UnInit() returned ERROR\n");
    return RET_CONTINUE;
}
uint16_t cmdTmc488AbortBulkIn(void*, char** ppCmd, FILE*, FILE* out) {
    std::fprintf(out, AbortBulkInIrp(channelOf(ppCmd)) == 0 ? "cmdTmc488AbortBulkIn() returned OK\n"
                                                            : "cmdTmc488AbortBulkIn() returned ERROR\n");
    return RET_CONTINUE;
}
uint16_t cmdTmc488AbortBulkOut(void*, char** ppCmd, FILE*, FILE* out) {
    std::fprintf(out, AbortBulkOutIrp(channelOf(ppCmd)) == 0 ? "cmdTmc488AbortBulkOut() returned OK\n"
                                                             : "cmdTmc488AbortBulkOut() returned ERROR\n");
    return RET_CONTINUE;
}
uint16_t cmdTmc488AbortIntrpIn(void*, char** ppCmd, FILE*, FILE* out) {
    std::fprintf(out, AbortIntrpInIrp(channelOf(ppCmd)) == 0 ? "cmdTmc488AbortIntrpIn() returned OK\n"
                                                             : "cmdTmc488AbortIntrpIn() returned ERROR\n");
    return RET_CONTINUE;
}
uint16_t cmdTmc488Config(void*, char** ppCmd, FILE*, FILE*) {
    getConfigDesc(channelOf(ppCmd));
    return RET_CONTINUE;
}
uint16_t cmdTmc488AllDesc(void*, char** ppCmd, FILE*, FILE*) {
    getAllDesc(channelOf(ppCmd));
    return RET_CONTINUE;
}
void cmdTmc488Callback(uint8_t statusByte, void*) {
    // The exerciser's stream is gone once its command returns: the callback prints on the console.
    stdPrintf(1, "USBTMC488 status byte, 0x%x\n", unsigned(statusByte));
}
uint16_t cmdTmc488InstallSRQ(void*, char** ppCmd, FILE*, FILE*) {
    installInterrupt(channelOf(ppCmd), cmdTmc488Callback, nullptr);
    return RET_CONTINUE;
}
uint16_t cmdTmc488Identify(void*, char** ppCmd, FILE*, FILE* out) {
    uint8_t ch = channelOf(ppCmd);
    if (Tmc488DevDepMsgOut(out, ch, "*IDN?\n") == RET_CONTINUE) Tmc488ReqDevDepMsIn(out, ch, kBufferBytes);
    return RET_CONTINUE;
}
uint16_t cmdTmc488SysErr(void*, char** ppCmd, FILE*, FILE* out) {
    uint8_t ch = channelOf(ppCmd);
    if (Tmc488DevDepMsgOut(out, ch, "SYST:ERR?\n") == RET_CONTINUE) Tmc488ReqDevDepMsIn(out, ch, kBufferBytes);
    return RET_CONTINUE;
}
uint16_t cmdTmc488SendCmd(void*, char** ppCmd, FILE*, FILE* out) {
    static char text[kBufferBytes];
    uint8_t ch = channelOf(ppCmd);
    if (joined(ppCmd, out, text)) Tmc488DevDepMsgOut(out, ch, text);
    return RET_CONTINUE;
}
uint16_t cmdTmc488ReadData(void*, char** ppCmd, FILE*, FILE* out) {
    Tmc488ReqDevDepMsIn(out, channelOf(ppCmd), kBufferBytes);
    return RET_CONTINUE;
}
uint16_t cmdTmc488SendResp(void*, char** ppCmd, FILE*, FILE* out) {
    static char text[kBufferBytes];
    uint8_t ch = channelOf(ppCmd);
    if (joined(ppCmd, out, text) && Tmc488DevDepMsgOut(out, ch, text) == RET_CONTINUE)
        Tmc488ReqDevDepMsIn(out, ch, kBufferBytes);
    return RET_CONTINUE;
}
uint16_t cmdTmc488CreateObject(void*, char** ppCmd, FILE*, FILE* out) {
    uint8_t ch = channelOf(ppCmd);
    if (createUsbTmc488Object(ch) == 0) std::fprintf(out, "cmdTmc488CreateObject() : Channel %d object created\n", ch);
    return RET_CONTINUE;
}
uint16_t cmdTmc488DestroyObject(void*, char** ppCmd, FILE*, FILE* out) {
    uint8_t ch = channelOf(ppCmd);
    destroyUsbTmc488Object(ch);
    std::fprintf(out, "cmdTmc488DestroyObject() : Channel %d object destroyed\n", ch);
    return RET_CONTINUE;
}

const CMD_DESCR kCommands[] = {
    {"tmc488Init", 4, "tmc488Init", "Initializes USB TMC488 driver", cmdTmc488Init, nullptr},
    {"tmc488UnInit", 4, "tmc488UnInit", "Shuts down USB TMC488 driver", cmdTmc488UnInit, nullptr},
    {"tmc488AbortBulkIn", 4, "tmc488AbortBulkIn", "Abort IRP at bulk in endpoint", cmdTmc488AbortBulkIn, nullptr},
    {"tmc488AbortBulkOut", 4, "tmc488AbortBulkOut", "Abort IRP at bulk out endpoint", cmdTmc488AbortBulkOut, nullptr},
    {"tmc488AbortIntrpIn", 4, "tmc488AbortIntrpIn", "Abort IRP at interrupt in endpoint", cmdTmc488AbortIntrpIn,
     nullptr},
    {"tmc488Config", 4, "tmc488Config ch", "Display USB TMC488's Configuration Descriptor", cmdTmc488Config, nullptr},
    {"tmc488AllDesc", 4, "tmc488AllDesc ch", "Display All USB TMC488's Descriptors", cmdTmc488AllDesc, nullptr},
    {"tmc488InstallSRQ", 4, "tmc488InstallSRQ ch", "Install SRQ callback routine", cmdTmc488InstallSRQ, nullptr},
    {"tmc488Identify", 4, "tmc488Identify ch", "Send *IDN?\n to USB TMC488 device", cmdTmc488Identify, nullptr},
    {"tmc488SysErr", 4, "tmc488SysErr ch", "Send SYST:ERR?\n to USB TMC488 device", cmdTmc488SysErr, nullptr},
    {"tmc488SendCmd", 4, "tmc488SendCmd ch SCPI", "Send SCPI string to USB TMC488 device", cmdTmc488SendCmd, nullptr},
    {"tmc488ReadData", 4, "tmc488ReadData ch",
     "Read data from corresponding SCPI sent to USB TMC488 device previously", cmdTmc488ReadData, nullptr},
    {"tmc488SendResp", 4, "tmc488SendResp ch SCPI", "Send SCPI string and read response from USB TMC488 device",
     cmdTmc488SendResp, nullptr},
    {"tmc488CreateObject", 4, "tmc488CreateObject ch",
     "Create USB TMC488 objects for particular channel, maximum 2 channels", cmdTmc488CreateObject, nullptr},
    {"tmc488DestroyObject", 4, "tmc488DestroyObject ch",
     "Destroy USB TMC488 objects for particular channel, maximum 2 channels", cmdTmc488DestroyObject, nullptr},
};

}  // namespace

int createUsbTmc488Object(uint8_t channel) {
    USBHostTmc488Ctrl* c = hwManager == nullptr ? nullptr : hwManager->GetUSBHostAssemblyCtrlHandle(channel);
    if (c == nullptr) {
        if (channel < kChannels) usbtmc488Dev[channel] = nullptr;
        vantor1_printf(logLevelFault, "createUsbTmc488Object(): USB Host Assembly is not available.\n");
        return 1;
    }
    usbtmc488Dev[channel] = c;
    if (!created && createUsbTmc488ExceptionHandling() == OK) created = true;
    return 0;
}

int destroyUsbTmc488Object(uint8_t channel) {
    if (channel < kChannels) usbtmc488Dev[channel] = nullptr;
    return 0;
}

int IsDeviceAttached(uint8_t channel) {
    USBHostTmc488Ctrl* c = client(channel);
    return c == nullptr ? 1 : int(c->IsDeviceAttached());
}
int requestDevDepMsgIn(uint8_t channel, uint8_t flags, int8_t termChar, uint32_t length, uint8_t* buffer,
                       uint32_t* got) {
    USBHostTmc488Ctrl* c = client(channel);
    return c == nullptr ? 1 : c->requestDevDepMsgIn(flags, termChar, length, buffer, got);
}
int requestVendorSpecificIn(uint8_t channel, uint8_t flags, int8_t termChar, uint32_t length, uint8_t* buffer,
                            uint32_t* got) {
    USBHostTmc488Ctrl* c = client(channel);
    return c == nullptr ? 1 : c->requestVendorSpecificIn(flags, termChar, length, buffer, got);
}
int DevDepMsgOut(uint8_t channel, uint8_t flags, uint32_t length, const uint8_t* data) {
    USBHostTmc488Ctrl* c = client(channel);
    return c == nullptr ? 1 : c->DevDepMsgOut(flags, length, data);
}
int VendorSpecificOut(uint8_t channel, uint8_t flags, uint32_t length, const uint8_t* data) {
    USBHostTmc488Ctrl* c = client(channel);
    return c == nullptr ? 1 : c->VendorSpecificOut(flags, length, data);
}
int trigger(uint8_t channel) {
    USBHostTmc488Ctrl* c = client(channel);
    return c == nullptr ? 1 : c->trigger();
}
int portReset(uint8_t channel) {
    USBHostTmc488Ctrl* c = client(channel);
    return c == nullptr ? 1 : c->portReset();
}
int AbortBulkInIrp(uint8_t channel) {
    USBHostTmc488Ctrl* c = client(channel);
    return c == nullptr ? 1 : c->cancelReadFile();
}
int AbortBulkOutIrp(uint8_t channel) {
    USBHostTmc488Ctrl* c = client(channel);
    return c == nullptr ? 1 : c->cancelWriteFile();
}
int AbortIntrpInIrp(uint8_t channel) {
    USBHostTmc488Ctrl* c = client(channel);
    return c == nullptr ? 1 : c->cancelStatusFile();
}
int getCapabilities(uint8_t channel, USB_TMC488_CAPABILITIES* caps) {
    USBHostTmc488Ctrl* c = client(channel);
    return c == nullptr ? 1 : c->getCapabilities(caps);
}
int getMaxPacket(uint8_t channel, USB_TMC488_MAX_PACKET* sizes) {
    USBHostTmc488Ctrl* c = client(channel);
    return c == nullptr ? 1 : c->getMaxPacket(sizes);
}
int readStatusBytes(uint8_t channel, uint32_t length, uint8_t* buffer, uint32_t* got) {
    USBHostTmc488Ctrl* c = client(channel);
    return c == nullptr ? 1 : c->readStatusBytes(length, buffer, got);
}
int installInterrupt(uint8_t channel, void (*callback)(uint8_t, void*), void* arg) {
    USBHostTmc488Ctrl* c = client(channel);
    if (c == nullptr) return 1;
    c->installInterrupt(callback, arg);
    return 0;
}
int uninstallInterrupt(uint8_t channel) {
    USBHostTmc488Ctrl* c = client(channel);
    if (c == nullptr) return 1;
    c->uninstallInterrupt();
    return 0;
}
int getConfigDesc(uint8_t channel) {
    USBHostTmc488Ctrl* c = client(channel);
    return c == nullptr ? 1 : c->getConfigDesc();
}
int getAllDesc(uint8_t channel) {
    USBHostTmc488Ctrl* c = client(channel);
    return c == nullptr ? 1 : c->getAllDesc();
}

void usbTmc488ToolCommandsAdd() {
    static bool added = false;
    if (!added) added = usbToolCommandsAdd(kCommands, int(sizeof kCommands / sizeof kCommands[0]));
}

void usbTmc488ShellFunctionsAdd() {
    shellAdd("usbTool", usbTool);
    shellAdd("createUsbTmc488Object", createUsbTmc488Object);
    shellAdd("destroyUsbTmc488Object", destroyUsbTmc488Object);
    shellAdd("IsDeviceAttached", IsDeviceAttached);
    shellAdd("trigger", trigger);
    shellAdd("portReset", portReset);
    shellAdd("AbortBulkInIrp", AbortBulkInIrp);
    shellAdd("AbortBulkOutIrp", AbortBulkOutIrp);
    shellAdd("AbortIntrpInIrp", AbortIntrpInIrp);
    shellAdd("uninstallInterrupt", uninstallInterrupt);
    shellAdd("getConfigDesc", getConfigDesc);
    shellAdd("getAllDesc", getAllDesc);
    usbTmc488ToolCommandsAdd();
}

void usbTmc488UtilsReset() {
    for (auto& c : usbtmc488Dev) c = nullptr;
    created = false;
}
