// The framework with its global error queue on a fresh state directory, the
// flash volume of the host board, and the table keepers made as start-up
// makes them; `restart` makes them again on the same directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/motherboard.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/semeval.h"
#include "src/hardware/hardware_init.h"
#include "src/qzl/qzl_manager.h"
#include "src/saveRecall/save_recall.h"
#include "src/utils/logging.h"
#include "tests/support/keep_hardware.h"
#include "tests/support/os_layers.h"
#include "tests/support/temp_dir.h"

class TableFixture : public ::testing::Test {
protected:
    void SetUp() override {
        stateDir_ = makeTempDir("duo-tables");
        hostSetStateDir(stateDir_);
        std::filesystem::create_directory(stateDir_ + "/tffs");   // the flash volume's root
        SetV1PrintfLogThresholdLevel(logLevelFatal);
        kernelInit(KernelClock::Virtual);
        motherboardInstall();
        HardwareInit();
        ASSERT_TRUE(QzlInit());
        makeTables();
    }
    void TearDown() override {
        dropTables();
        delete qzlManager;
        qzlManager = nullptr;
        istateHandle = nullptr;
        memMgrHandle = memNvRamMgrHandle = nullptr;
        hrScpiHandle = nullptr;
        semevalHandle = nullptr;
        os_nvRamWindowClose();
        motherboardRemove();
        kernelShutdown();
        resetOsLayers();
        keepHardware();
        std::filesystem::remove_all(stateDir_);
    }
    void makeTables() {
        cf_ = std::make_unique<CfTable>();
        fdo_ = std::make_unique<FdoTable>();
    }
    void dropTables() {
        fdo_.reset();
        cf_.reset();
    }
    // The keepers as a new start finds them.
    void restart() {
        dropTables();
        makeTables();
    }

    std::vector<std::pair<int, std::string>> errors() {
        std::vector<std::pair<int, std::string>> out;
        HrScpiHandle* shr = qzlManager->GetGlobalHrScpiHandle();
        for (;;) {
            Qzl_Int16 number = 0;
            char text[256] = {};
            shr->readQueue(shr, sizeof text, &number, text, nullptr);
            if (number == 0) return out;
            out.emplace_back(number, text);
        }
    }
    std::string hostFile(const std::string& path) { return stateDir_ + "/tffs" + path; }
    std::vector<uint8_t> readFile(const std::string& path) {
        std::ifstream in(hostFile(path), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(hostFile(path), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string cfName(uint16_t table) {
        uint8_t name[CfTable::NAME_LENGTH + 1] = {};
        EXPECT_EQ(cf_->getName(table, name), 0);
        return reinterpret_cast<char*>(name);
    }
    std::string fdoName(uint16_t table) {
        uint8_t name[FdoTable::NAME_LENGTH + 1] = {};
        EXPECT_EQ(fdo_->getName(table, name), 0);
        return reinterpret_cast<char*>(name);
    }

    std::string stateDir_;
    std::unique_ptr<CfTable> cf_;
    std::unique_ptr<FdoTable> fdo_;
};
