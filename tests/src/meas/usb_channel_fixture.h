// Channels C and D on the hardware model with the USB host board, the
// start-up's attach routine and the meter's status reporter, and a simulated
// USB power sensor whose answers a test sets, on the virtual clock.  The
// sensor takes every setting command; the queries a test answers come first,
// the sensor's own responder (*OPC?, SYST:ERR? ...) after them.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bsp/usb/usrUsbTmc488Init.h"
#include "include/channel.h"
#include "meas_fixture.h"
#include "platform/pci.h"
#include "platform/usb/usb_sim.h"
#include "platform/usb/usbd.h"
#include "platform/usb/usbtmc_sensor.h"
#include "qzl/core/scpi_status.h"
#include "tests/support/call_trace.h"
#include "src/meas/measureproc.h"
#include "src/meas/usb_sensor_link.h"
#include "src/qzl/qzl_manager.h"
#include "src/saveRecall/save_recall.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/status_table.h"
#include "tests/support/correction_tables.h"
#include "tests/support/output_capture.h"
#include "tests/support/scoped_global.h"

class UsbChannelFixture : public MeasFixture {
protected:
    void SetUp() override {
        usbHost_ = true;
        MeasFixture::SetUp();
        capture_ = std::make_unique<OutputCapture>();
        logLevel_.emplace(v1printfLogThresholdLevel, logLevelInfo);
        ASSERT_EQ(usrUsbTmc488Init(), OK);
        ASSERT_EQ(usbHostAttachOhci(), OK);
        usbTmc448ClientThreadStart(USBHostTmc488DevAttachmentNotify);
        kernelRunUntilIdle();
        shr_ = shr_open(mm_, inst_shr);
        ASSERT_NE(shr_, nullptr);
        hrScpiHandle = shr_;
        fdo_.emplace(fdoTable);
        channelProcessReadySemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        for (int i = 0; i < 2; ++i) {
            cd[i] = new ChannelCD(static_cast<channel_t>(CHANNEL_C + i));
            keptObjects().push_back(cd[i]);
            channels[CHANNEL_C + i] = cd[i];
        }
        sensor_.SetHandler([this](const std::string& command, std::string* reply) {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = replies_.find(command);
            if (it != replies_.end()) {
                *reply = it->second;
                return true;
            }
            return command.find('?') == std::string::npos;
        });
        callTrace_take();
    }
    void TearDown() override {
        for (Channel*& c : channels) c = nullptr;
        hrScpiHandle = nullptr;
        if (shr_ != nullptr) shr_->close(shr_);
        fdo_.reset();
        capture_.reset();
        logLevel_.reset();
        MeasFixture::TearDown();
        callTrace_take();
    }

    ChannelCD* chanC() { return cd[0]; }
    USBChannelProc* linkC() { return cd[0]->usbSensorChanStuff; }

    // The sensor's answer to a query (its text without the line end).
    void answer(const std::string& query, const std::string& reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        replies_[query] = reply;
    }
    // Plugs the sensor into the socket of channel C (host client 1).
    void plugC() {
        ASSERT_TRUE(usbSimPlug(&sensor_, 1));
        taskDelay(20);
    }
    // Plugged, and the link has seen it (without its task).
    void attachC() {
        plugC();
        linkC()->deviceAttached = 1;
        sensor_.ClearLog();
    }
    // The commands the sensor received, the error queries left out.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const std::string& c : sensor_.Commands())
            if (c != "SYST:ERR?") out.push_back(c);
        return out;
    }
    int count(const std::string& command) const {
        int n = 0;
        for (const std::string& c : sensor_.Commands()) n += c == command;
        return n;
    }
    // The meter's error queue, oldest first, emptied.
    std::vector<std::pair<int, std::string>> errors() {
        std::vector<std::pair<int, std::string>> out;
        for (;;) {
            Qzl_Int16 number = 0;
            char text[256] = "";
            shr_->readQueue(shr_, sizeof text, &number, text, nullptr);
            if (number == 0) return out;
            out.emplace_back(number, text);
        }
    }

    std::unique_ptr<OutputCapture> capture_;
    std::optional<ScopedGlobal<int32_t>> logLevel_;
    HrScpiHandle* shr_ = nullptr;
    std::optional<InstalledTable<FdoTable>> fdo_;
    ChannelCD* cd[2] = {};
    UsbTmcSensor sensor_;
    std::mutex mutex_;
    std::map<std::string, std::string> replies_;
};
