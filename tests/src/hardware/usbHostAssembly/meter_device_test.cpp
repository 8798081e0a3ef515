// The meter's own USB device as a second client sees it: the device driver
// opened through usb_Open on the device chip, the chip on root-hub port 3
// of the USB host board, the host board's class driver and its client
// driving it, all in one process on the virtual clock.  A task in the
// parser's place answers each query message with the meter's identity.
#include <gtest/gtest.h>

#include "platform/dma.h"
#include "platform/usb/usb_port_device.h"
#include "platform/usbdev/sx2_chip.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/drivers/lex_codes.h"
#include "qzl/usb_dr/usb_driver.h"
#include "qzl/usb_dr/usb_hist.h"
#include "tests/qzl/drivers/fake_link.h"
#include "tests/src/hardware/usbHostAssembly/usb_link_fixture.h"

namespace {

constexpr const char* kIdentity = "Maker,Meter,SN0042,1.0";

Usb_ProductSpecific meter() {
    return {0x0200, 0x2C7E, 0x6B22, 0x0100, "Maker", "Meter", "SN0042", ConfigSelfPowered, ConfigNotRemoteWakeup,
            1, 50, 0xFE, 0x03, 0x01, DMADirectionXmitHint, 0x0100, true, false, false, true, 0x0100, true, true,
            true, true, true, true, true};
}

class MeterDeviceTest : public UsbLinkFixture {
protected:
    void SetUp() override {
        UsbLinkFixture::SetUp();
        dmaControllerInstall();
        sx2ChipInstall();
        hist_init();
        Usb_ProductSpecific p = meter();
        int32_t st = -1;
        TaskRun opener;
        opener.fn = [&] { device_ = usb_Open(32768, 32768, nullptr, &p, &st); };
        opener.start("tOpener", 100);
        ASSERT_TRUE(kernelRunUntil([&] { return opener.done; }));
        ASSERT_NE(device_, nullptr);
        ASSERT_EQ(st, 0);
        startParser();
        ASSERT_TRUE(usbPortDevicePlug(&port_));
        // The attach asks the firmware (class requests), which answers in
        // host time: waited for, the clock held.
        client_ = assembly_->GetUSBTmc488CtrlHandle(UsbPortDevice::kPort);
        ASSERT_NE(client_, nullptr);
        ASSERT_TRUE(kernelRunUntil([&] { return client_->IsDeviceAttached(); }));
    }
    void TearDown() override {
        if (HasFailure()) {   // the driver's trace tells what happened
            std::vector<HistItem> h = hist_entries();
            for (size_t i = h.size() > 60 ? h.size() - 60 : 0; i < h.size(); ++i)
                std::fputs(hist_format(int(i), h[i]).c_str(), stderr);
        }
        usbPortDeviceUnplug(&port_);
        if (device_ != nullptr) {
            STREAM* s = &device_->stream;
            TaskRun closer;
            closer.fn = [s] { s->vectors->close(s); };
            closer.start("tCloser", 100);
            for (int i = 0; i < 20000 && !closer.done; ++i) kernelAdvance(1);   // its threads' bounded ends
            EXPECT_TRUE(closer.done);
        }
        UsbLinkFixture::TearDown();
        inet_osLayerReset();
        sx2ChipRemove();
        dmaControllerRemove();
    }
    // Reads the stream; each message that ends answers with the identity,
    // each device clear is released.
    void startParser() {
        STREAM* s = &device_->stream;
        parser_.fn = [this, s] {
            for (;;) {
                int c = s->getChar(s);
                if (c == LEX_EOF) return;
                if (c == LEX_DCAS || c == LEX_UNTERM || c == LEX_INTERRUPT) {
                    Drvr_IoWord io[2] = {Ioc_RELEASE_ERROR, 0};
                    s->vectors->control(s, io);
                    continue;
                }
                if (lex_isData(c)) {
                    text_.push_back(char(c));
                    continue;
                }
                if (!lex_isMessageEnd(c) || text_.find('?') == std::string::npos) {
                    text_.clear();
                    continue;
                }
                text_.clear();
                Drvr_IoWord valid[2] = {Ioc_VALID_QUERY, 0}, eom[2] = {Ioc_EOM_PARSED, 0};
                s->vectors->control(s, valid);
                for (const char* p = kIdentity; *p; ++p) s->vectors->putChar(s, Qzl_UInt16(uint8_t(*p)));
                s->vectors->putChar(s, Qzl_UInt16(LEX_END));
                s->vectors->control(s, eom);
            }
        };
        parser_.start("tParser", 100);
    }

    UsbPortDevice port_;
    Drvr_Handle* device_ = nullptr;
    TaskRun parser_;
    std::string text_;
    USBHostTmc488Ctrl* client_ = nullptr;
};

TEST_F(MeterDeviceTest, CapabilitiesIdentityStatusByteTriggerAndClear) {
    USB_TMC488_CAPABILITIES caps{};
    ASSERT_EQ(client_->getCapabilities(&caps), I_ERR_NO_ERROR);
    EXPECT_EQ(caps.usbtmcInterfaceCapabilities, 0x04);   // indicator pulse
    EXPECT_EQ(caps.usbtmcDeviceCapabilities, 0x01);      // TermChar
    EXPECT_EQ(caps.usbtmc488InterfaceCapabilities, 0x07);
    EXPECT_EQ(caps.usbtmc488DeviceCapabilities, 0x0F);
    EXPECT_EQ(query(client_, "*IDN?\n"), std::string(kIdentity) + "\n");
    uint8_t stb[10] = {};
    uint32_t n = 0;
    ASSERT_EQ(client_->readStatusBytes(sizeof stb, stb, &n), I_ERR_NO_ERROR);
    EXPECT_EQ(stb[0] & 0x80, 0x80);   // the interrupt-IN notice of READ_STATUS_BYTE
    EXPECT_EQ(stb[1], 0x00);
    EXPECT_EQ(client_->trigger(), I_ERR_NO_ERROR);
    // An answer left waiting goes with the clear: the next query's comes.
    const uint8_t idn[] = {'*', 'I', 'D', 'N', '?', '\n'};
    ASSERT_EQ(client_->DevDepMsgOut(1, sizeof idn, idn), I_ERR_NO_ERROR);
    EXPECT_EQ(client_->ClearDev(nullptr), I_ERR_NO_ERROR);   // no read of the client's under way
    EXPECT_EQ(query(client_, "*IDN?\n"), std::string(kIdentity) + "\n");
}

std::vector<uint8_t> meterSrqSeen;   // what the client's service-request task was told

TEST_F(MeterDeviceTest, TheServiceRequestTaskSeesTheRequest) {
    meterSrqSeen.clear();
    client_->installInterrupt([](uint8_t statusByte, void*) { meterSrqSeen.push_back(statusByte); }, nullptr);
    STREAM* s = &device_->stream;
    TaskRun raise;
    raise.fn = [s] {
        s->vectors->spollEnSet(s, 0x10);
        s->vectors->spollSet(s, 0x10);
    };
    raise.start("tRaise", 100);
    ASSERT_TRUE(kernelRunUntil([&] { return raise.done; }));
    for (int i = 0; i < 200 && meterSrqSeen.empty(); ++i) taskDelay(5);
    ASSERT_FALSE(meterSrqSeen.empty());
    EXPECT_EQ(meterSrqSeen[0], 0x50);
    client_->installInterrupt(nullptr, nullptr);
}

}  // namespace
