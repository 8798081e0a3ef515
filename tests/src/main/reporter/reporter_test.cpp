// The application's reporter: the store of early happenings and their
// delivery to the display reporters once the framework runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_config.h"
#include "platform/kernel.h"
#include "qzl/core/hihr.h"
#include "qzl/core/istate.h"
#include "qzl/core/semeval.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/main/reporter.h"
#include "src/qzl/qzl_manager.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/hihr_table.h"
#include "src/vrex_tabs/status_table.h"
#include "tests/support/keep_hardware.h"
#include "tests/support/os_layers.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test begins with an empty store, a new Reporter and no framework, the condition in which
// happenings are stored. A test that needs delivery calls startFramework() and then
// ReportStoredHappenings(), and reads what arrived through errorMessages().
class ReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        stateDir_ = makeTempDir("duo-reporter");
        hostSetStateDir(stateDir_);
        SetV1PrintfLogThresholdLevel(logLevelFatal);
        kernelInit(KernelClock::Virtual);
        // The store is not part of the Reporter object, so making a new one would not empty it;
        // without this call, counts and texts from an earlier test would carry over.
        reporter_resetStore();
        qzlManager = nullptr;
        rep = new Reporter;
        keptObjects().push_back(rep);
    }
    void TearDown() override {
        // The reporter is never destroyed in the firmware (its destructor reports).
        delete qzlManager;
        qzlManager = nullptr;
        istateHandle = nullptr;
        semevalHandle = nullptr;
        os_nvRamWindowClose();
        kernelShutdown();
        resetOsLayers();
        // Tests that never call startFramework() build no hardware, so there may be nothing to
        // keep. Clearing the pointer afterwards lets the next test's check see only its own
        // hardware.
        if (hwManager != nullptr) keepHardware();
        hwManager = nullptr;
        std::filesystem::remove_all(stateDir_);
    }
    // The hardware must exist before the framework is initialised on it.
    void startFramework() {
        HardwareInit();
        ASSERT_TRUE(QzlInit());
    }
    // The messages the display reporters received, oldest first, as the
    // history keeps them (the display's own queue is read empty by its
    // update as each arrives).
    std::vector<std::string> errorMessages() {
        Hihr_Handle* h = qzlManager->GetHrHistHandle();
        // Room for 40 entries, the same number the read asks for; a test that reports more needs
        // larger arrays and a larger count.
        Hihr_HapReadInfo info[40];
        char buffer[40 * 65];
        Hihr_QueSize n = 0;
        Hihr_DisplayStyle style;
        // EXPECT rather than ASSERT, which can't be used in a function that returns a value. If
        // the read fails and leaves n at 0, the result is an empty list.
        EXPECT_EQ(hihr_debug_read(h, info, buffer, sizeof buffer, 0, 40, QUE_history_q, &n, nullptr, &style), HIHR_OK);
        std::vector<std::string> out;
        // Copies each text into a string of its own, since info and buffer end with this call.
        for (int i = 0; i < n; ++i) out.push_back(info[i].hapString);
        return out;
    }

    std::string stateDir_;
    Reporter* rep = nullptr;
};

TEST_F(ReporterTest, NothingToReportComesBackAtOnce) {
    EXPECT_EQ(rep->ReportError(hap_OK, "file", 1), hap_OK);
    EXPECT_EQ(rep->ReportError(hap_hapReported, "file", 2), hap_hapReported);
    EXPECT_EQ(GetNumStoredHaps(), 0);
    EXPECT_STREQ(rep->GetHrHapErrorText(hap_OK), "No error");
    EXPECT_STREQ(rep->GetHrHapErrorText(hap_savRclMemoryLost), "Save/recall memory lost");
}

// The limit counts both kinds of report together. Once the store is full a new one is refused with
// hap_fail and the old ones stay: index 99 still holds "n99".
TEST_F(ReporterTest, StoresAtMostOneHundredHappenings) {
    for (int i = 0; i < maxStoredHaps; ++i)
        EXPECT_EQ(rep->ReportHappening(hap_argOutOfRange, "n%d", i), hap_hapReported) << i;
    EXPECT_EQ(rep->ReportHappening(hap_argOutOfRange), hap_fail);
    EXPECT_EQ(rep->ReportError(hap_systemError, "src/x", 3), hap_fail);
    EXPECT_EQ(GetNumStoredHaps(), maxStoredHaps);
    EXPECT_STREQ(GetStoredHapStr(99), "n99");
}

TEST_F(ReporterTest, StoredTextsAreCutToThirtyNineCharacters) {
    rep->ReportHappening(hap_argOutOfRange, "%s", std::string(60, 'x').c_str());
    EXPECT_EQ(std::string(GetStoredHapStr(0)), std::string(39, 'x'));
    // Without a format the stored text is an empty string, so GetStoredHapStr() can still be read
    // as text.
    rep->ReportHappening(hap_argOutOfRange);
    EXPECT_STREQ(GetStoredHapStr(1), "");
}

// Asking for delivery while qzlManager is null must not end the storing phase, or the happening
// reported next would have nowhere to go.
TEST_F(ReporterTest, WithoutTheFrameworkStoringGoesOn) {
    rep->ReportStoredHappenings();
    EXPECT_TRUE(Reporter::storingHappenings);
    EXPECT_EQ(rep->ReportHappening(hap_argOutOfRange), hap_hapReported);
    EXPECT_EQ(GetNumStoredHaps(), 1);
}

TEST_F(ReporterTest, StoredHappeningsAreDeliveredInOrderOnceTheFrameworkRuns) {
    rep->ReportHappening(hap_argOutOfRange, "first");
    rep->ReportHappening(hap_OK);  // nothing to deliver
    rep->ReportHappening(hap_argOutOfRange);
    rep->ReportHappening(hap_argOutOfRange, "third %d", 3);
    startFramework();
    // Starting the framework delivers nothing by itself; the stored happenings wait for
    // ReportStoredHappenings().
    EXPECT_TRUE(errorMessages().empty());
    rep->ReportStoredHappenings();
    EXPECT_FALSE(Reporter::storingHappenings);
    EXPECT_EQ(errorMessages(), (std::vector<std::string>{"first", "", "third 3"}));
    // Now straight to the display; a text with a percent sign stays as it is.
    EXPECT_EQ(rep->ReportHappening(hap_argOutOfRange, "%s", "50%s"), hap_hapReported);
    EXPECT_EQ(errorMessages().back(), "50%s");
    // The hap_OK report took a place in the store although it was not delivered, which makes four.
    // Delivery does not lower the count, and the report made after it went past the store.
    EXPECT_EQ(GetNumStoredHaps(), 4);
}

// The text is formatted once, when it is stored. If delivery used it as a format again, its "%d"
// would look for an argument that isn't there.
TEST_F(ReporterTest, StoredTextWithAPercentSignIsDeliveredAsItStands) {
    rep->ReportHappening(hap_argOutOfRange, "%s", "100%d");
    startFramework();
    rep->ReportStoredHappenings();
    EXPECT_EQ(errorMessages(), (std::vector<std::string>{"100%d"}));
}

// The switch is static and outlives the Reporter; the test ends with it off.
TEST_F(ReporterTest, InternalHappeningsSwitch) {
    EXPECT_EQ(rep->EnableInternalHappenings(), hap_OK);
    EXPECT_TRUE(Reporter::showInternalHaps);
    EXPECT_EQ(rep->DisableInternalHappenings(), hap_OK);
    EXPECT_FALSE(Reporter::showInternalHaps);
}

}  // namespace
