// Console dumps of the USBTMC class driver: device, configuration,
// interface and endpoint descriptors, the USB488 capabilities, the
// manufacturer and product strings and the stack's node information.
// Descriptors are outside input: every walk stays inside the bytes received.
#include "bsp/usb/usbTmc488Lib.h"
#include "platform/iolib.h"

namespace {

constexpr uint16_t kBufferBytes = 255;

USB_TMC488_SIO_CHAN* asChan(SIO_CHAN* chan) { return reinterpret_cast<USB_TMC488_SIO_CHAN*>(chan); }

STATUS readDescriptor(USB_TMC488_SIO_CHAN* c, uint8_t type, uint8_t index, uint16_t language, uint8_t* bfr,
                      uint16_t* actLen) {
    return usbdDescriptorGet(usbTmc488UsbdHandle(), c->nodeId, USB_RT_STANDARD | USB_RT_DEVICE, type, index, language,
                             kBufferBytes, bfr, actLen);
}

void line(const char* text, unsigned value) { stdPrintf(1, text, value); }

void capabilities(const USB_TMC488_SIO_CHAN* c) {
    const unsigned inf = c->usbtmc488InfCapability, dev = c->usbtmc488DevCapability;
    stdPrintf(1, "Device Capabilities :\n");
    stdPrintf(1, "---------------------\n");
    line(" Interface Capabilities  = 0x%x\n", inf);
    stdPrintf(1, "%s", (inf & Capability488_488_2) ? "      488.2 USB488 interface\n" : "      Non 488.2 USB488 interface\n");
    stdPrintf(1, "%s", (inf & CapabilityAcceptTrigger) ? "      Accepts MsgID = TRIGGER\n"
                                                       : "      Does not accept MsgID = TRIGGER\n");
    stdPrintf(1, "%s", (inf & CapabilityAcceptRL) ? "      Accepts RL requests\n\n" : "      Does not accept RL requests\n\n");
    line(" Device Capabilities     = 0x%x\n", dev);
    stdPrintf(1, "%s", (dev & Capability488_Scpi) ? "      Understands all mandatory SCPI commands\n"
                                                  : "      Does not understand all mandatory SCPI commands\n");
    stdPrintf(1, "%s", (dev & Capability488_SR1)
                           ? "      SR1 capable (Interrupt IN endpoint is used for service request)\n"
                           : "      Non SR1 capable (Interrupt IN endpoint is not used service request)\n");
    stdPrintf(1, "%s", (dev & Capability488_RL1) ? "      RL1 capable (state machine)\n"
                                                 : "      Non RL1 capable (Non state machine)\n");
    stdPrintf(1, "%s", (dev & Capability488_DT1) ? "      DT1 capable (support trigger)\n\n"
                                                 : "      Non DT1 capable (Unsupported trigger)\n\n");
}

void stringBlock(USB_TMC488_SIO_CHAN* c, uint8_t index, int number, const char* label) {
    uint8_t bfr[kBufferBytes];
    uint16_t actLen = 0;
    if (readDescriptor(c, USB_DESCR_STRING, index, LANGID_ENGLISH, bfr, &actLen) != OK) return;
    auto* s = static_cast<uint8_t*>(usbDescrParse(bfr, actLen, USB_DESCR_STRING));
    if (s == nullptr) return;
    stdPrintf(1, "STRING DESCRIPTOR : %d\n", number);
    stdPrintf(1, "----------------------\n");
    line(" Length              = 0x%x\n", s[0]);
    line(" Descriptor Type     = 0x%x\n", s[1]);
    stdPrintf(1, "%s", label);
    for (int i = 2; i < s[0]; ++i) stdPrintf(1, "%c", s[i]);
    stdPrintf(1, "\n\n");
}

}  // namespace

STATUS usbTmc488ConfigDescShow(SIO_CHAN* chan, uint8_t configIndex, uint8_t descriptorType) {
    if (chan == nullptr || descriptorType != USB_DESCR_CONFIGURATION) return ERROR;
    USB_TMC488_SIO_CHAN* c = asChan(chan);
    uint8_t bfr[kBufferBytes];
    uint16_t actLen = 0;
    if (readDescriptor(c, USB_DESCR_CONFIGURATION, configIndex, 0, bfr, &actLen) != OK) return ERROR;
    stdPrintf(1, "CONFIGURATION DESCRIPTOR: %d\n", configIndex);
    stdPrintf(1, "-----------------------------\n");
    uint8_t* walk = bfr;
    uint32_t left = actLen;
    auto* cfg = static_cast<USB_CONFIG_DESCR*>(usbDescrParseSkip(&walk, &left, USB_DESCR_CONFIGURATION));
    if (cfg == nullptr || cfg->length < sizeof(USB_CONFIG_DESCR)) return ERROR;
    line(" Length                    = 0x%x\n", cfg->length);
    line(" Descriptor Type           = 0x%x\n", cfg->descriptorType);
    line(" Total Length              = 0x%x\n", usbFromLe16(cfg->totalLength));
    line(" Number of Interfaces      = 0x%x\n", cfg->numInterfaces);
    line(" Configuration Value       = 0x%x\n", cfg->configurationValue);
    line(" Configuration Index       = 0x%x\n", cfg->configurationIndex);
    line(" Attributes                = 0x%x\n", cfg->attributes);
    line(" Maximum Power             = 0x%x\n\n", cfg->maxPower);
    for (int j = 0; j < cfg->numInterfaces; ++j) {
        auto* ifd = static_cast<USB_INTERFACE_DESCR*>(usbDescrParseSkip(&walk, &left, USB_DESCR_INTERFACE));
        if (ifd == nullptr || ifd->length < sizeof(USB_INTERFACE_DESCR)) return ERROR;
        stdPrintf(1, "INTERFACE DESCRIPTOR: %d\n", j);
        stdPrintf(1, "-----------------------\n");
        line(" Length                    = 0x%x\n", ifd->length);
        line(" Descriptor Type           = 0x%x\n", ifd->descriptorType);
        line(" Interface Number          = 0x%x\n", ifd->interfaceNumber);
        line(" Alternate setting         = 0x%x\n", ifd->alternateSetting);
        line(" Number of Endpoints       = 0x%x\n", ifd->numEndpoints);
        line(" Interface Class           = 0x%x\n", ifd->interfaceClass);
        line(" Interface Sub-Class       = 0x%x\n", ifd->interfaceSubClass);
        line(" Interface Protocol        = 0x%x\n", ifd->interfaceProtocol);
        line(" Interface Index           = 0x%x\n\n", ifd->interfaceIndex);
        const int endpoints = ifd->numEndpoints;
        for (int k = 0; k < endpoints; ++k) {
            auto* ep = static_cast<USB_ENDPOINT_DESCR*>(usbDescrParseSkip(&walk, &left, USB_DESCR_ENDPOINT));
            if (ep == nullptr || ep->length < sizeof(USB_ENDPOINT_DESCR)) return ERROR;
            stdPrintf(1, "ENDPOINT DESCRIPTOR: %d\n", k);
            stdPrintf(1, "------------------------\n");
            line(" Length                    = 0x%x\n", ep->length);
            line(" Descriptor Type           = 0x%x\n", ep->descriptorType);
            line(" Endpoint Address          = 0x%x\n", ep->endpointAddress);
            line(" Attributes                = 0x%x\n", ep->attributes);
            line(" Max Packet Size           = 0x%x\n", usbFromLe16(ep->maxPacketSize));
            line(" Interval                  = 0x%x\n\n", ep->interval);
        }
    }
    return OK;
}

STATUS usbTmc488DescShow(SIO_CHAN* chan) {
    if (chan == nullptr) return ERROR;
    USB_TMC488_SIO_CHAN* c = asChan(chan);
    uint8_t bfr[kBufferBytes];
    uint16_t actLen = 0;
    if (readDescriptor(c, USB_DESCR_DEVICE, 0, 0, bfr, &actLen) != OK) return ERROR;
    auto* d = static_cast<USB_DEVICE_DESCR*>(usbDescrParse(bfr, actLen, USB_DESCR_DEVICE));
    if (d == nullptr || d->length < sizeof(USB_DEVICE_DESCR)) return ERROR;
    const USB_DEVICE_DESCR dev = *d;
    stdPrintf(1, "DEVICE DESCRIPTOR:\n");
    stdPrintf(1, "------------------\n");
    line(" Length                    = 0x%x\n", dev.length);
    line(" Descriptor Type           = 0x%x\n", dev.descriptorType);
    line(" USB release in BCD        = 0x%x\n", usbFromLe16(dev.bcdUsb));
    line(" Device Class              = 0x%x\n", dev.deviceClass);
    line(" Device Sub-Class          = 0x%x\n", dev.deviceSubClass);
    line(" Device Protocol           = 0x%x\n", dev.deviceProtocol);
    line(" Max Packet Size           = 0x%x\n", dev.maxPacketSize0);
    line(" Vendor ID                 = 0x%x\n", usbFromLe16(dev.vendor));
    line(" Product ID                = 0x%x\n", usbFromLe16(dev.product));
    line(" Dev release in BCD        = 0x%x\n", usbFromLe16(dev.bcdDevice));
    line(" Manufacturer              = 0x%x\n", dev.manufacturerIndex);
    line(" Product                   = 0x%x\n", dev.productIndex);
    line(" Serial Number             = 0x%x\n", dev.serialNumberIndex);
    line(" Number of Configurations  = 0x%x\n\n", dev.numConfigurations);
    for (int i = 0; i < dev.numConfigurations; ++i)
        if (usbTmc488ConfigDescShow(chan, uint8_t(i), USB_DESCR_CONFIGURATION) != OK) return ERROR;
    capabilities(c);
    stringBlock(c, dev.manufacturerIndex, 1, " Manufacturer String = ");
    stringBlock(c, dev.productIndex, 2, " Product String      = ");
    return OK;
}

void usbTmc488ShowNodeInfo(SIO_CHAN* chan) {
    USBD_NODE_INFO info{};
    usbTmc488GetNodeInfo(chan, &info);
    stdPrintf(1, "DEVICE INFO:\n");
    stdPrintf(1, "------------\n");
    line(" Node Type                 = 0x%x\n", info.nodeType);
    line(" Node Speed                = 0x%x\n", info.nodeSpeed);
    line(" Parent Hub ID             = 0x%x\n", info.parentHubId);
    stdPrintf(1, " Parent Hub Port           = %d\n", int(info.parentHubPort));
    line(" Root ID                   = 0x%x\n", info.rootId);
    stdPrintf(1, "\n");
}

void usbTmc488ShowAllDesc() {
    LIST_HEAD* list = usbTmc488ChannelList();
    for (auto* c = static_cast<USB_TMC488_SIO_CHAN*>(usbListFirst(list)); c != nullptr;
         c = static_cast<USB_TMC488_SIO_CHAN*>(usbListNext(&c->sioLink))) {
        stdPrintf(1, "Node ID 0x%x\n\n", unsigned(c->nodeId));
        usbTmc488DescShow(&c->sioChan);
        usbTmc488ShowNodeInfo(&c->sioChan);
    }
}
