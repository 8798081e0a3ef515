// The framework manager: the modules it opens and wires, the handles it
// publishes, and the saving and recalling of state registers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/motherboard.h"
#include "qzl/core/hihr.h"
#include "qzl/core/istate.h"
#include "qzl/core/mcat.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/scum.h"
#include "qzl/core/semeval.h"
#include "qzl/core/tee.h"
#include "src/hardware/hardware_init.h"
#include "src/qzl/callbacks/fp_callbacks.h"
#include "src/qzl/qzl_handles.h"
#include "src/qzl/qzl_manager.h"
#include "src/utils/logging.h"
#include "src/utils/version.h"
#include "src/vrex_tabs/hihr_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "src/vrex_tabs/rlock_table.h"
#include "src/vrex_tabs/sud_table.h"
#include "src/vrex_tabs/status_table.h"
#include "tests/support/keep_hardware.h"
#include "tests/support/os_layers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/installed_fpanel.h"

namespace {

namespace fs = std::filesystem;

struct QueueEntry {
    Qzl_Int16 error;
    std::string text;
};

class QzlManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        stateDir_ = makeTempDir("duo-qzl");
        hostSetStateDir(stateDir_);
        SetV1PrintfLogThresholdLevel(logLevelFatal);
        kernelInit(KernelClock::Virtual);
        motherboardInstall();
        HardwareInit();
        ASSERT_TRUE(QzlInit());
        is = istateHandle;
        ASSERT_NE(is, nullptr);
    }
    void TearDown() override {
        shutdownFramework();
        os_nvRamWindowClose();
        motherboardRemove();
        kernelShutdown();
        resetOsLayers();
        keepHardware();
        fs::remove_all(stateDir_);
    }
    void shutdownFramework() {
        delete qzlManager;
        qzlManager = nullptr;
        istateHandle = nullptr;
        memMgrHandle = memNvRamMgrHandle = nullptr;
        hrScpiHandle = nullptr;
        semevalHandle = nullptr;
    }

    Qzl_UInt16 trigCount(int index) {
        Qzl_UInt16 v = 0;
        EXPECT_EQ(is->safeRead(is, IST_trig_count, &v, index, QZL_TYPE_U16), hap_OK);
        return v;
    }
    void setTrigCount(int index, Qzl_UInt16 v) {
        ASSERT_EQ(is->safeWrite(is, IST_trig_count, &v, index, QZL_TYPE_U16), hap_OK);
    }
    std::vector<QueueEntry> errorQueue() {
        std::vector<QueueEntry> out;
        HrScpiHandle* shr = qzlManager->GetGlobalHrScpiHandle();
        for (;;) {
            Qzl_Int16 number = 0;
            char text[256] = {};
            shr->readQueue(shr, sizeof text, &number, text, nullptr);
            if (number == 0) break;
            out.push_back({number, text});
        }
        return out;
    }
    std::string registerFile(int reg) {
        char name[32];
        std::snprintf(name, sizeof name, "tffs/save/state/%02d", reg);
        return hostStatePath(name);
    }
    std::vector<char> readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }
    void writeFile(const std::string& path, const std::vector<char>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::string stateDir_;
    Is_Handle is = nullptr;
};

TEST_F(QzlManagerTest, PublishesTheGlobalHandles) {
    ASSERT_NE(qzlManager, nullptr);
    EXPECT_NE(memMgrHandle, nullptr);
    EXPECT_NE(memNvRamMgrHandle, nullptr);
    EXPECT_EQ(istateHandle, qzlManager->GetIStateHandle());
    EXPECT_NE(hrScpiHandle, nullptr);
    EXPECT_EQ(hrScpiHandle, qzlManager->GetAnyHrScpiHandle());
    EXPECT_NE(qzlManager->GetSavRclHandle(), nullptr);
    EXPECT_NE(qzlManager->GetMcatHandle(), nullptr);
    EXPECT_NE(qzlManager->GetRlockHandle(), nullptr);
    EXPECT_NE(fp2Handle, nullptr);
    EXPECT_NE(menuHandle, nullptr);
    EXPECT_NE(afHandle, nullptr);
    IQzlHandles* h = qzlManager->getQzlHandles();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(afHandle, h->Fp2AF());
    EXPECT_NE(semevalHandle, nullptr);
    EXPECT_EQ(semevalHandle, h->Se());
    // The front panel's evaluator is wired to the state, the locks and the front-panel tee.
    for (auto [name, expected] : {std::pair<const char*, void*>{"istate", istateHandle},
                                  {"rlock", qzlManager->GetRlockHandle()},
                                  {"hapreporter", qzlManager->GetHrFpTeeHandle()}}) {
        void* got = nullptr;
        EXPECT_EQ(semevalHandle->getHandle(semevalHandle, name, &got), hap_OK) << name;
        EXPECT_EQ(got, expected) << name;
    }
    EXPECT_EQ(h->Istate(), istateHandle);
    EXPECT_EQ(h->Thr(), qzlManager->GetHrFpTeeHandle());
    EXPECT_EQ(h->Hihr(), qzlManager->GetHrStatusHandle());
    EXPECT_EQ(h->Scpi(), nullptr);
    EXPECT_EQ(h->Shr(), nullptr);
    EXPECT_EQ(qzlManager->GetGpibRemoteHandle(), nullptr);  // no interface started
}

// A happening written to the main tee reaches both display-message reporters.
TEST_F(QzlManagerTest, MainTeeFeedsTheDisplayReporters) {
    registerFrontPanelCallouts(*qzlManager);   // the display's update among them, as start-up registers it
    Hr_TeeHandle* tee = qzlManager->GetHrTeeHandle();
    ASSERT_NE(tee, nullptr);
    EXPECT_FALSE(tee->writeString(tee, hap_argOutOfRange, "level %d", 9));
    Hihr_HapReadInfo info[4];
    char buffer[200];
    Hihr_QueSize n = 0;
    Hihr_DisplayStyle style;
    // The display's update read the normal reporter's queue as it arrived.
    Hihr_Handle* normal = qzlManager->GetHrStatusHandle();
    ASSERT_EQ(hihr_debug_read(normal, info, buffer, sizeof buffer, 0, 4, QUE_error_q, &n, nullptr, &style), HIHR_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(normal->update, &displayHIHRUpdate);  // taken with its own type
    Hihr_Handle* history = qzlManager->GetHrHistHandle();
    ASSERT_EQ(hihr_debug_read(history, info, buffer, sizeof buffer, 0, 4, QUE_history_q, &n, nullptr, &style), HIHR_OK);
    EXPECT_EQ(n, 1);
}

TEST_F(QzlManagerTest, HandleAccessorMenusAndMessages) {
    IQzlHandles* h = qzlManager->getQzlHandles();
    EXPECT_STREQ(h->getMessage(nullptr), "?");
    EXPECT_STREQ(h->getMessage(MESS_Save), "Save");
    Fp2_MenuHandle menu = h->Fp2Menu();
    h->activateMenu(nullptr, nullptr);
    EXPECT_EQ(menu->getMenu(menu), MENU_initial_menu);   // the initial menu, current from the start
    h->activateMenu(MENU_batteryShutdownTerminationMenu, nullptr);
    EXPECT_EQ(menu->getMenu(menu), MENU_batteryShutdownTerminationMenu);
    h->activateMenu(nullptr, &AFUN_secureBlank);
    EXPECT_EQ(menu->getMenu(menu), MENU_batteryShutdownTerminationMenu);  // the menu stays
    EXPECT_EQ(h->Fp2AF()->getAFPtr(h->Fp2AF(), FP2_ROLE_KEYPAD), AFUN_secureBlank);
}

TEST_F(QzlManagerTest, SaveAndRecallARegister) {
    setTrigCount(0, 3);
    ASSERT_TRUE(qzlManager->Save(3));
    EXPECT_TRUE(fs::exists(registerFile(3)));
    setTrigCount(0, 9);
    ASSERT_TRUE(qzlManager->Recall(3));
    EXPECT_EQ(trigCount(0), 3);
    EXPECT_TRUE(errorQueue().empty());
}

TEST_F(QzlManagerTest, MissingRegisterIsAStorageFault) {
    setTrigCount(0, 4);
    EXPECT_FALSE(qzlManager->Recall(7));
    EXPECT_EQ(trigCount(0), 4);
    std::vector<QueueEntry> q = errorQueue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].error, -314);
    EXPECT_NE(q[0].text.find("storage fault"), std::string::npos) << q[0].text;
}

// A damaged or foreign file is refused before anything of it reaches the state.
TEST_F(QzlManagerTest, DamagedOrForeignFileLeavesTheStateUntouched) {
    setTrigCount(0, 3);
    setTrigCount(1, 5);
    ASSERT_TRUE(qzlManager->Save(3));
    const std::vector<char> good = readFile(registerFile(3));
    ASSERT_GT(good.size(), 40u);
    char version[16] = {};
    version_getVersion(version);
    const size_t versionAt = 4;  // behind the block's length word
    ASSERT_EQ(std::string(good.data() + versionAt), version);

    struct Case {
        const char* name;
        std::vector<char> bytes;
        const char* text;
    };
    std::vector<Case> cases;
    auto flipped = [&](size_t at) {
        std::vector<char> b = good;
        b[at] ^= 0x01;
        return b;
    };
    cases.push_back({"version byte", flipped(versionAt + 1), "saved state version is not supported"});
    cases.push_back({"state byte", flipped(good.size() / 2), "storage fault"});
    cases.push_back({"last state byte", flipped(good.size() - 5), "storage fault"});
    cases.push_back({"checksum byte", flipped(good.size() - 1), "storage fault"});
    std::vector<char> longer = good;  // another firmware with a longer version text
    longer.insert(longer.begin() + versionAt, 'X');
    longer[3] = static_cast<char>(longer[3] + 1);
    cases.push_back({"longer version", longer, "saved state version is not supported"});
    std::vector<char> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    cases.push_back({"truncated", truncated, "storage fault"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(registerFile(3), c.bytes);
        setTrigCount(0, 8);
        setTrigCount(1, 9);
        EXPECT_FALSE(qzlManager->Recall(3));
        EXPECT_EQ(trigCount(0), 8);
        EXPECT_EQ(trigCount(1), 9);
        std::vector<QueueEntry> q = errorQueue();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].error, -314);
        EXPECT_NE(q[0].text.find(c.text), std::string::npos) << q[0].text;
    }
    writeFile(registerFile(3), good);
    EXPECT_TRUE(qzlManager->Recall(3));
    EXPECT_EQ(trigCount(0), 3);
    EXPECT_EQ(trigCount(1), 5);
}

// The non-volatile groups live in the NV RAM window: a restart on the same
// state directory finds them as they were.
TEST_F(QzlManagerTest, NvRamStateSurvivesARestart) {
    setTrigCount(1, 42);
    Qzl_Boolean bypass = 1;  // a volatile variable
    ASSERT_EQ(is->safeWrite(is, IST_false_shutDown_bypass, &bypass, 0, QZL_TYPE_BOOLEAN), hap_OK);
    shutdownFramework();
    os_nvRamWindowClose();
    ASSERT_TRUE(QzlInit());
    is = istateHandle;
    EXPECT_EQ(trigCount(1), 42);
    bypass = 7;
    is->safeRead(is, IST_false_shutDown_bypass, &bypass, 0, QZL_TYPE_BOOLEAN);
    EXPECT_EQ(bypass, 0);
}

// Without a message catalogue the global opening stops after the state
// vector: no resource locks, no status reporter; the reporters still open.
TEST_F(QzlManagerTest, MissingCatalogueStopsTheGlobalOpening) {
    QzlManager m(&inst_shr, inst_hihr, &inst_istate, &inst_scum, &inst_rl, nullptr, nullptr, nullptr, nullptr,
                 installedFpanel());
    EXPECT_NE(m.GetIStateHandle(), nullptr);
    EXPECT_NE(m.GetSavRclHandle(), nullptr);
    EXPECT_EQ(m.GetMcatHandle(), nullptr);
    EXPECT_EQ(m.GetRlockHandle(), nullptr);
    EXPECT_EQ(m.GetGlobalHrScpiHandle(), nullptr);
    EXPECT_NE(m.GetHrTeeHandle(), nullptr);
    EXPECT_EQ(m.GetFpSemevalHandle(), nullptr);  // no function-code table
    EXPECT_FALSE(m.Recall(3));                    // no status reporter to tell: still refused
}

}  // namespace
