// The recorded remote interface and the GPIB-only notice of the old-model
// languages.
#include <algorithm>
#include <string>

#include "src/common/standin_trace.h"
#include "src/meas/remote_interface.h"
#include "src/yacc/language.h"
#include "tests/src/scpi/connection_fixture.h"

namespace {

class RemoteInterface : public Connection {
protected:
    void TearDown() override {
        stat_scpi_init = 0;
        Connection::TearDown();
    }
    static long notices() {
        auto t = standin_traceTake();
        return std::count(t.begin(), t.end(), std::string("65x request 5"));
    }
};

TEST_F(RemoteInterface, OtherInterfacesPostTheNoticeWhileAnOldModelLanguageRuns) {
    standin_traceTake();
    writeEnum(IST_lang_mode, 2);
    set_interface(USB);
    EXPECT_EQ(notices(), 1);
    EXPECT_EQ(cmd_legacy_isr_buff[0], 5);
    EXPECT_TRUE(std::all_of(cmd_legacy_isr_buff + 1, cmd_legacy_isr_buff + CMD_LEGACY_ISR_BUFF_SIZE,
                            [](uint8_t b) { return b == 0; }));
    set_interface(TELNET);
    EXPECT_EQ(notices(), 1);
    EXPECT_EQ(selected_qvib_interface(), 0);
    set_interface(GPIB);
    EXPECT_EQ(notices(), 0);
    EXPECT_EQ(selected_qvib_interface(), 1);
    writeEnum(IST_lang_mode, 0);
    set_interface(SOCKET);
    EXPECT_EQ(notices(), 0);
    Qzl_GenericEnum recorded = -1;
    is->safeRead(is, IST_remote_interface, &recorded, 0, QZL_TYPE_ENUM);
    EXPECT_EQ(recorded, SOCKET);
}

TEST_F(RemoteInterface, NothingChangesWhileTheScpiTaskStarts) {
    set_interface(GPIB);
    stat_scpi_init = 1;
    writeEnum(IST_lang_mode, 4);
    standin_traceTake();
    set_interface(VXI11);
    EXPECT_EQ(selected_qvib_interface(), 1);
    EXPECT_EQ(notices(), 0);
}

}  // namespace
