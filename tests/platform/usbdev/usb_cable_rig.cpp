// The USB cable socket over the device chip with a USBTMC-USB488 device's
// descriptors and a firmware that answers every request left to it with a
// stall, for the PC side's check (tests/tools/usbport_test.py).
//
//   usb_cable_rig STATE_DIR
//
// Serves STATE_DIR/usb_port, prints "ready" and runs until its standard
// input ends.
#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "platform/board_host.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/usbdev/usb_cable_socket.h"
#include "tests/platform/usbdev/sx2_command_port.h"

namespace {

// Device (vendor 0x2C7E, product 0x6B22), qualifier, the high- and
// full-speed configurations, the languages and three strings.
std::vector<uint8_t> descriptors() {
    std::vector<uint8_t> t = {18, 1, 0, 2, 0, 0, 0, 64, 0x7E, 0x2C, 0x22, 0x6B, 0x00, 0x01, 1, 2, 3, 1,
                              10, 6, 0, 2, 0, 0, 0, 64, 1, 0};
    for (uint8_t packet : {uint8_t(2), uint8_t(0)}) {   // 512 bytes high, 64 full
        std::vector<uint8_t> c = {9, 2, 39, 0, 1, 1, 0, 0xC0, 50, 9, 4, 0, 0, 3, 0xFE, 3, 1, 0,
                                  7, 5, 0x02, 2, uint8_t(packet ? 0 : 64), packet, 0,
                                  7, 5, 0x86, 2, uint8_t(packet ? 0 : 64), packet, 0,
                                  7, 5, 0x88, 3, 2, 0, 1};
        t.insert(t.end(), c.begin(), c.end());
    }
    t.insert(t.end(), {4, 3, 9, 4});
    for (const std::string s : {"Rig Makers", "Cable Rig", "RIG0042"}) {
        t.push_back(uint8_t(2 + 2 * s.size()));
        t.push_back(3);
        for (char ch : s) t.insert(t.end(), {uint8_t(ch), 0});
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    hostSetStateDir(argv[1]);
    kernelInit(KernelClock::Virtual);
    boardHostReset();
    sx2ChipInstall();
    sx2LoadDescriptors(descriptors());
    sx2WriteRegister(0x01, 0x00);   // on the bus when the cable comes
    if (!usbCableSocketStart(hostStatePath("usb_port"))) return 1;
    std::atomic<bool> running{true};
    std::thread input([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        running = false;
    });
    std::printf("ready\n");
    std::fflush(stdout);
    // The firmware: each request left to it is stalled.
    while (running) {
        uint64_t seen = sx2cable::generation();
        bool setup = (busRead16(SX2_PORT_CMD) >> 8) & 0x80;   // the causes byte
        if (setup) sx2WriteRegister(0x32, 0xFF);
        sx2cable::waitChange(seen, 5);
    }
    input.join();
    usbCableSocketStop();
    sx2ChipRemove();
    kernelShutdown();
    return 0;
}
