// The USBTMC commands of the USB exerciser against golden texts, for the
// cases that need no sensor (the sensor cases run through duofw:
// tests/e2e/usb_sensor_e2e.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/kernel.h"
#include "platform/usb/usb_tool.h"
#include "src/meas/usbTmc488UtilsTool.h"

namespace {

class UsbToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        usbTmc488ToolCommandsAdd();
    }
    void TearDown() override {
        kernelShutdown();
        usbTmc488UtilsReset();
    }
    // What one exerciser line prints.
    std::string run(const std::string& line, bool* goOn = nullptr) {
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        bool on = usbToolExecute(line.c_str(), out);
        std::fclose(out);
        std::string printed(text, size);
        std::free(text);
        if (goOn != nullptr) *goOn = on;
        return printed;
    }
};

TEST_F(UsbToolTest, CommandsWithoutAnObjectSendNothing) {
    const struct {
        const char* line;
        const char* printed;
    } cases[] = {
        {"tmc488Identify", "Executing *IDN?\n\nDevDepMsgOut() returned ERROR\n"},   // channel 0xFF
        {"tmc488Identify 1", "Executing *IDN?\n\nDevDepMsgOut() returned ERROR\n"},
        {"tmc488Sys 2", "Executing SYST:ERR?\n\nDevDepMsgOut() returned ERROR\n"},
        {"tmc488ReadData 0", "requestDevDepMsgIn() returned ERROR\n"},
        {"tmc488DestroyObject 1", "cmdTmc488DestroyObject() : Channel 1 object destroyed\n"},
        {"tmc488AbortBulkIn 3", "cmdTmc488AbortBulkIn() returned ERROR\n"},
        {"tmc488CreateObject 1", ""},   // no USB host board: logged, nothing printed
        {"tmc488SendCmd 1 *RST now", "Executing *RST now\n\nDevDepMsgOut() returned ERROR\n"},
        {"tmc", "unrecognized command: tmc\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.line), c.printed) << c.line;
    bool goOn = true;
    EXPECT_EQ(run("quit", &goOn), "");
    EXPECT_FALSE(goOn);
}

TEST_F(UsbToolTest, SendCommandsRefuseTextThatDoesNotFitTheirBuffer) {
    const std::string first(1000, 'A'), second(534, 'B');
    // 1000 + space + 534 + line feed = 1536 bytes: no room for the end of the text.
    EXPECT_EQ(run("tmc488SendCmd 1 " + first + " " + second),
              "SCPI text too long: at most 1535 characters with the space and the line feed\n");
    EXPECT_EQ(run("tmc488SendResp 1 " + first + " " + std::string(2000, 'C')),
              "SCPI text too long: at most 1535 characters with the space and the line feed\n");
    // One character less fits and goes on to the send.
    EXPECT_EQ(run("tmc488SendCmd 1 " + first + " " + second.substr(1)).rfind("Executing ", 0), 0u);
}

}  // namespace
