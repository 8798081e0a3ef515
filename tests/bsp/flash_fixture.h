// The host board with its two flash devices and the FPGA, in a fresh state
// directory: both flashes blank.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/flash_amd.h"
#include "platform/fpga_host.h"
#include "tests/bsp/bsp_fixture.h"

class FlashTest : public BspTest {
public:
    static std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13);
        return v;
    }

protected:
    void SetUp() override {
        BspTest::SetUp();
        hostFlashInstall();
        hostFpgaInstall();
    }
    void TearDown() override {
        hostFpgaRemove();
        hostFlashRemove();
        BspTest::TearDown();
    }
    AmdFlash& boot() { return hostBootFlash(); }
    AmdFlash& fsf() { return hostFsFlash(); }
    static uint32_t off(uint32_t address) { return address - HOST_BOOT_FLASH_BASE; }
    // Fills a boot-flash sector with a pattern, as earlier programming would.
    void fillSector(int sector, uint8_t seed) { boot().poke(sector * 0x10000u, pattern(0x10000, seed)); }
    bool sectorBlank(AmdFlash& f, int sector) {
        auto v = f.peek(sector * 0x10000u, 0x10000);
        for (uint8_t b : v)
            if (b != 0xFF) return false;
        return true;
    }
    std::string writeFile(const std::string& name, const std::string& data) {
        std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }
};
