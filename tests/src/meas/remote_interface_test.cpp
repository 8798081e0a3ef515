// The recorded remote interface and the GPIB-only notice of the old-model
// languages.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "src/common/process_signals.h"
#include "src/meas/remote_interface.h"
#include "src/yacc/language.h"
#include "tests/src/scpi/connection_fixture.h"

namespace {

class RemoteInterface : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        languageState().stat_scpi_init = 0;
        legacy_notice_pending = false;
        kept_ = legacy_mess_avail;
        legacy_mess_avail = msgQCreate(LEGACY_MESS_MAX, LEGACY_MESS_LEN, MSG_Q_FIFO);
    }
    void TearDown() override {
        languageState().stat_scpi_init = 0;
        legacy_notice_pending = false;
        msgQDelete(legacy_mess_avail);
        legacy_mess_avail = kept_;
        std::fill(std::begin(legacyBus().cmd_legacy_isr_buff), std::end(legacyBus().cmd_legacy_isr_buff), uint8_t(0));
        Connection::TearDown();
    }
    // The requests queued for the old-model management task, taken.
    static std::vector<std::string> requests() {
        std::vector<std::string> out;
        char message[LEGACY_MESS_LEN];
        while (msgQReceive(legacy_mess_avail, message, sizeof message, NO_WAIT) == LEGACY_MESS_LEN)
            out.emplace_back(message, sizeof message);
        return out;
    }
    static bool isNotice(const std::string& m) {
        std::string notice(LEGACY_MESS_LEN, '\0');
        notice[0] = 5;
        return m == notice;
    }
    // The notices queued, taken and done with, as the management task is
    // once it has shown them.
    static long notices() {
        auto r = requests();
        EXPECT_TRUE(std::all_of(r.begin(), r.end(), isNotice)) << "only whole GPIB-only notices: code 5, nothing else";
        legacy_notice_pending = false;
        return long(r.size());
    }

private:
    MSG_Q_ID kept_ = nullptr;
};

TEST_F(RemoteInterface, OtherInterfacesPostTheNoticeWhileAnOldModelLanguageRuns) {
    writeEnum(IST_lang_mode, 2);
    set_interface(USB);
    EXPECT_EQ(notices(), 1);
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

// The notice never touches the buffer in which the GPIB interrupt service
// collects the message being received: both arrive.
TEST_F(RemoteInterface, TheNoticeLeavesTheMessageBeingReceivedWhole) {
    writeEnum(IST_lang_mode, 4);
    const uint8_t partial[] = {1, 4, 'f', 'e', 't', 'c'};
    std::copy(std::begin(partial), std::end(partial), legacyBus().cmd_legacy_isr_buff);
    set_interface(SOCKET);
    EXPECT_EQ(notices(), 1);
    EXPECT_TRUE(std::equal(std::begin(partial), std::end(partial), legacyBus().cmd_legacy_isr_buff));
    legacyBus().cmd_legacy_isr_buff[6] = 'h';
    legacyBus().cmd_legacy_isr_buff[1] = 5;
    vMSG_Q_Request();
    auto r = requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].substr(0, 7), std::string("\x01\x05") + "fetch");
}

// A burst of messages on another interface queues one notice while it is
// not done with: the queue keeps its other places for the GPIB requests.
TEST_F(RemoteInterface, ABurstOnAnotherInterfaceQueuesOneNotice) {
    writeEnum(IST_lang_mode, 4);
    for (int i = 0; i < 3 * LEGACY_MESS_MAX; ++i) set_interface(i % 2 ? SOCKET : TELNET);
    const uint8_t message[] = {1, 3, 'a', 'p', '\n'};
    for (int i = 1; i < LEGACY_MESS_MAX; ++i) {
        std::copy(std::begin(message), std::end(message), legacyBus().cmd_legacy_isr_buff);
        vMSG_Q_Request();
    }
    auto r = requests();
    ASSERT_EQ(r.size(), size_t(LEGACY_MESS_MAX));
    EXPECT_TRUE(isNotice(r[0]));
    EXPECT_EQ(std::count_if(r.begin(), r.end(), isNotice), 1) << "one notice";
    for (size_t i = 1; i < r.size(); ++i) EXPECT_EQ(r[i].substr(0, 5), std::string("\x01\x03" "ap\n")) << i;
    set_interface(USB);
    EXPECT_EQ(notices(), 0) << "the first is not done with yet";
    legacy_notice_pending = false;   // shown
    set_interface(USB);
    EXPECT_EQ(notices(), 1) << "once it is, the next message queues one again";
}

// A notice the full queue refused leaves no trace: the next message on
// another interface queues one once there is room.
TEST_F(RemoteInterface, ANoticeTheFullQueueRefusedIsQueuedByTheNextMessage) {
    writeEnum(IST_lang_mode, 4);
    const uint8_t message[] = {1, 3, 'a', 'p', '\n'};
    for (int i = 0; i < LEGACY_MESS_MAX; ++i) {
        std::copy(std::begin(message), std::end(message), legacyBus().cmd_legacy_isr_buff);
        vMSG_Q_Request();
    }
    set_interface(SOCKET);
    auto r = requests();
    EXPECT_EQ(std::count_if(r.begin(), r.end(), isNotice), 0) << "refused";
    set_interface(SOCKET);
    EXPECT_EQ(notices(), 1);
}

// The connection's end of each program message, as a LAN connection's parser
// tells it (PMTNotify): the interface is recorded.
Qzl_Happening socketMessageEnded(Scpi_OpInfo*, Qzl_Happening, void*) {
    set_interface(SOCKET);
    return hap_OK;
}

// While an old-model language runs, the messages of another interface keep
// one GPIB-only error in the queue until it is read, behind what was queued
// before; the message that reads it queues none, so a program that empties
// the queue with SYSTem:ERRor? gets to "No error".
TEST_F(RemoteInterface, OneGpibOnlyErrorWaitsUntilItIsRead) {
    const std::string gpibOnly = "System error;Use GPIB connectivity to access this language!";
    queue();
    parser->registerFunction(parser, "PMTNotify", socketMessageEnded, nullptr);
    ask("SYST:NOSUCH");   // in SCPI: its error stays first
    writeEnum(IST_lang_mode, 4);
    for (int i = 0; i < 50; ++i) ask("*OPC?");
    std::vector<std::string> read;
    for (int i = 0; i < 5; ++i) {
        read.push_back(ask("SYST:ERR?"));
        if (read.back().rfind("+0,", 0) == 0) break;
    }
    ASSERT_EQ(read.size(), 3u) << ::testing::PrintToString(read);
    EXPECT_EQ(read[0].substr(0, 5), "-113,");
    EXPECT_EQ(read[1], "-310,\"" + gpibOnly + "\"");
    EXPECT_EQ(ask("SYST:ERR?"), "+0,\"No error\"") << "reading the queue queues none";
    ask("*OPC?");
    EXPECT_EQ(ask("SYST:ERR?"), "-310,\"" + gpibOnly + "\"") << "the next other message queues one again";
    ask("*OPC?;:SYST:ERR?");
    EXPECT_EQ(errors(), std::vector<int>{}) << "a message that reads the queue queues none, whatever else it holds";
    notices();
}

TEST_F(RemoteInterface, NothingChangesWhileTheScpiTaskStarts) {
    set_interface(GPIB);
    languageState().stat_scpi_init = 1;
    writeEnum(IST_lang_mode, 4);
    set_interface(VXI11);
    EXPECT_EQ(selected_qvib_interface(), 1);
    EXPECT_EQ(notices(), 0);
}

}  // namespace
