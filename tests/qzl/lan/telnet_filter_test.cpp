// The telnet input filter, line assembly and output translation on a bare
// connection record whose data socket is one end of a socket pair (the test
// reads the echo and the negotiation answers from the other end).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/kernel.h"
#include "qzl/drivers/drvr_assert.h"
#include "qzl/lan/telsock.h"

namespace {

struct TelnetRecord : ::testing::Test {
    static constexpr int ringSize = 32;
    Telsock_Handle t{};
    std::uint8_t ring[ringSize + 1]{};
    std::uint8_t out[ringSize + 1]{};
    int peer = -1;
    int devclr = 0, disconnects = 0;

    void SetUp() override {
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
        t.dataSocket = sv[0];
        peer = sv[1];
        t.isTelnet = 1;
        t.maxBufSize = ringSize;
        t.inputBuffer = ring;
        t.outputBuffer = out;
        t.local[1] = t.local[3] = 1;  // the meter echoes
        t.listenControlSocket = t.controlSocket = -1;
    }
    void TearDown() override {
        ::close(t.dataSocket);
        ::close(peer);
    }
    // Filters one block; returns the kept bytes.
    std::string filter(const std::string& block) {
        std::uint8_t buf[64];
        std::memcpy(buf, block.data(), block.size());
        int n = telnetInputPart1Process(&t, buf, static_cast<int>(block.size()), &devclr, &disconnects);
        return std::string(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
    }
    std::string sentToClient() {
        char buf[256];
        ssize_t n = ::recv(peer, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }
    void fillRing(const std::string& bytes) {
        std::memcpy(ring, bytes.data(), bytes.size());
        t.inputGetPosition = 0;
        t.inputSize = static_cast<int>(bytes.size());
        t.inputFillPosition = t.inputSize % ringSize;
        t.lineInputSize = 0;
        telnetLineReset(&t);
        t.lineRawSize = t.inputSize;
    }
    // Adds received bytes behind those in the ring, as a receive does.
    void receive(const std::string& bytes) {
        for (char c : bytes) {
            ring[t.inputFillPosition] = static_cast<std::uint8_t>(c);
            t.inputFillPosition = (t.inputFillPosition + 1) % ringSize;
        }
        t.inputSize += static_cast<int>(bytes.size());
        t.lineRawSize += static_cast<int>(bytes.size());
    }
    // Takes n bytes as the parser does.
    void take(int n) {
        t.inputGetPosition = (t.inputGetPosition + n) % ringSize;
        t.inputSize -= n;
        t.lineInputSize -= n;
    }
    std::string ringText() const { return std::string(reinterpret_cast<const char*>(ring), t.inputSize); }
    std::string translate(const std::u16string& words) {
        t.outputLength = 0;
        for (char16_t w : words) telnetOutputTranslate(&t, w);
        return std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(t.outputLength));
    }
};

TEST_F(TelnetRecord, FilterKeepsDataEchoesAndCountsRequests) {
    struct Case {
        const char* name;
        std::string block;
        bool meterEchoes;
        std::string kept;
        std::string toClient;  // echo and negotiation answers
        int devclr, disconnects;
    };
    const Case cases[] = {
        {"backspace edits", "ab\bc\r\n", true, "ac\r\n", "ac\r\n", 0, 0},
        // A backspace with nothing kept before it in its block is kept for
        // the line assembly, which knows the line.
        {"backspace starting a block", "\bab", true, "\bab", "\bab", 0, 0},
        {"backspace after an erased byte", "a\b\b", true, "\b", "\b", 0, 0},
        {"backspace behind a kept backspace", "\b\b", true, "\b\b", "\b\b", 0, 0},
        {"two backspaces erase two bytes", "abc\b\b", true, "a", "a", 0, 0},
        {"backspace behind a line end", "a\r\n\bb", true, "a\r\n\bb", "a\r\n\bb", 0, 0},
        {"backspace behind a line end, client echoes", "a\r\n\bb", false, "a\n\bb", "", 0, 0},
        {"CR dropped when the client echoes", "ab\r\n", false, "ab\n", "", 0, 0},
        {"CR NUL is a line end", std::string("x\r\0", 3), true, "x\r\n", "x\r\n", 0, 0},
        {"IAC IAC is data", "\xFF\xFF", true, "\xFF", "\xFF", 0, 0},
        {"Ctrl-C", "a\x03", true, "a", "a", 1, 0},
        {"interrupt process", "\xFF\xF4", true, "", "", 1, 0},
        {"Ctrl-D", "\x04", true, "", "", 0, 1},
        {"NOP and go-ahead ignored", "\xFF\xF1q\xFF\xF9", true, "q", "q", 0, 0},
        {"WILL of an unknown option", "\xFF\xFB\x05", true, "", "\xFF\xFE\x05", 0, 0},
        {"DO ECHO while echoing: no answer", "\xFF\xFD\x01", true, "", "", 0, 0},
        {"DO of an unknown option", "\xFF\xFD\x18", true, "", "\xFF\xFC\x18", 0, 0},
        {"client offers to echo", "\xFF\xFB\x01", true, "", "\xFF\xFD\x01", 0, 0},
        // Options that are off stay off without an answer: a peer that
        // answers the same way would otherwise go on for ever.
        {"WONT of an unknown option: no answer", "\xFF\xFC\x18", true, "", "", 0, 0},
        {"DONT of an unknown option: no answer", "\xFF\xFE\x18", true, "", "", 0, 0},
        {"WONT of an option that is off: no answer", "\xFF\xFC\x03", true, "", "", 0, 0},
        // A byte after IAC that is no command ends the command.
        {"IAC and a byte below 240", "*IDN?\xFF\x41\r\n", true, "*IDN?\r\n", "*IDN?\r\n", 0, 0},
        {"subnegotiation dropped", "a\xFF\xFA\x18\x01xy\x03\r\n\xFF\xF0" "b", true, "ab", "ab", 0, 0},
        {"doubled IAC inside a subnegotiation", "\xFF\xFA\x18\xFF\xFFq\xFF\xF0r", true, "r", "r", 0, 0},
        {"subnegotiation cut short by a command", "\xFF\xFA\x18x\xFF\xF4z", true, "z", "z", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.iacMode = NO_IAC;
        t.lfSupplied = 0;
        std::memset(t.remote, 0, sizeof t.remote);
        t.local[1] = c.meterEchoes;
        devclr = disconnects = 0;
        EXPECT_EQ(filter(c.block), c.kept);
        EXPECT_EQ(sentToClient(), c.toClient);
        EXPECT_EQ(devclr, c.devclr);
        EXPECT_EQ(disconnects, c.disconnects);
    }
}

TEST_F(TelnetRecord, ALineEndIsSuppliedForACrThatEndsABlockAndNotTakenTwice) {
    EXPECT_EQ(filter("*IDN?\r"), "*IDN?\r\n");
    EXPECT_EQ(filter("\n*CLS\r\n"), "*CLS\r\n");  // the LF that follows is the one supplied
    EXPECT_EQ(sentToClient(), "*IDN?\r\n*CLS\r\n");
}

TEST_F(TelnetRecord, AClientThatTakesOverTheEchoAndGivesItBack) {
    filter("\xFF\xFB\x01");  // WILL ECHO
    EXPECT_EQ(t.local[1], 0);
    std::int32_t mode = -1;
    telsock_getTelnetEchoMode(&t, &mode, nullptr);
    EXPECT_EQ(mode, 1);
    filter("\xFF\xFC\x01");  // WONT ECHO
    EXPECT_EQ(t.local[1], 1);
    EXPECT_EQ(sentToClient(), "\xFF\xFD\x01\xFF\xFE\x01");
}

TEST_F(TelnetRecord, LineAssemblyOffersTheCompleteLines) {
    struct Case {
        const char* name;
        std::string ring;
        std::string after;
        int lineInputSize;
    };
    const Case cases[] = {
        {"one line", "ab\r\n", "ab\n", 3},
        {"backspace inside the line", "ab\b\r\n", "a\n", 2},
        {"backspace at the start of the line", "\bab\r\n", "ab\n", 3},
        {"more backspaces than bytes", "a\b\b\bb\r\n", "b\n", 2},
        {"backspaces from an earlier block", "abc\b\b\r\n", "a\n", 2},
        {"stray CR inside the line", "a\rb\r\n", "ab\n", 3},
        {"every complete line is offered", "ab\r\ncd\r\n", "ab\ncd\n", 6},
        {"CR NUL ends a line", std::string("ab\r\0c", 5), "ab\nc", 3},
        {"no line end yet", "abc", "abc", 0},
        {"bare LF is data", "a\nb", "a\nb", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillRing(c.ring);
        telnetInputPart2Process(&t);
        EXPECT_EQ(ringText(), c.after);
        EXPECT_EQ(t.lineInputSize, c.lineInputSize);
    }
    // A backspace that starts the next line leaves the line before it alone.
    fillRing("ab\r\n\bc\r\n");
    telnetInputPart2Process(&t);
    EXPECT_EQ(ringText(), "ab\nc\n");
    EXPECT_EQ(t.lineInputSize, 5);
}

// Each pass edits only what came since the last one, so a line costs its
// length once however it is split; CR and its LF may come apart.
TEST_F(TelnetRecord, LineAssemblyGoesOnWhereItStopped) {
    fillRing("");
    for (const char* piece : {"ab", "\b", "c\r", "\n", "d"}) {
        receive(piece);
        telnetInputPart2Process(&t);
    }
    EXPECT_EQ(ringText(), "ac\nd");
    EXPECT_EQ(t.lineInputSize, 3);
    take(3);
    receive("\b\be\r\n");  // the first backspace erases d, the second nothing
    telnetInputPart2Process(&t);
    EXPECT_EQ(t.lineInputSize, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ring) + t.inputGetPosition, 2), "e\n");
}

// A line that with its line end cannot fit in the ring is dropped up to its
// end; the parser is then told (the pending mark) and reads an empty line.
TEST_F(TelnetRecord, ALineLongerThanTheRingIsDroppedUpToItsEnd) {
    fillRing("");
    receive(std::string(ringSize - 1, 'x'));
    telnetInputPart2Process(&t);
    EXPECT_EQ(t.inputSize, 0);
    EXPECT_EQ(t.lineDropping, 1);
    EXPECT_EQ(t.lineOverflowPending, 0);
    // Dropped bytes are not echoed; the echo starts behind the line end.
    EXPECT_EQ(filter("yy"), "yy");
    EXPECT_EQ(filter("y\r\nab"), "y\r\nab");
    EXPECT_EQ(sentToClient(), "ab");
    receive("yy\r\n*IDN?\r\n");
    telnetInputPart2Process(&t);
    EXPECT_EQ(t.lineDropping, 0);
    EXPECT_EQ(t.lineOverflowPending, 1);
    EXPECT_EQ(ringText(), "\n*IDN?\n");
    EXPECT_EQ(t.lineInputSize, 7);

    // Complete lines waiting in a full ring are no overflow.
    fillRing("z\r\n" + std::string(ringSize - 3, 'w'));
    telnetInputPart2Process(&t);
    EXPECT_EQ(t.lineDropping, 0);
    EXPECT_EQ(t.lineInputSize, 2);
    EXPECT_EQ(t.inputSize, ringSize - 1);
}

TEST_F(TelnetRecord, OutputLineEndsAreTranslated) {
    struct Case {
        const char* name;
        std::u16string words;
        std::string wire;
    };
    const Case cases[] = {
        {"end of line", u"ok\x100", "ok\r\n"},
        {"embedded CR", u"a\rb", std::string("a\r\0b", 4)},
        {"LF then end of line", u"x\n\x100", "x\r\n"},
        {"CR LF", u"a\r\nb", "a\r\nb"},
        {"two LFs", u"\n\ny", "\r\n\r\ny"},
        {"CR then end of line", u"a\r\x100", std::string("a\r\0\r\n", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.telnetOutputMode = NO_CR_LF;
        EXPECT_EQ(translate(c.words), c.wire);
    }
}

TEST_F(TelnetRecord, PromptAndEchoModeSettings) {
    Drvr_IoWord io[2] = {Ioc_TELNET_PROMPT, reinterpret_cast<Drvr_IoWord>("meter> ")};
    EXPECT_EQ(telsock_telnetPrompt(&t, io, nullptr), 0);
    std::string tooLong(26, 'p');
    io[1] = reinterpret_cast<Drvr_IoWord>(tooLong.c_str());
    EXPECT_EQ(telsock_telnetPrompt(&t, io, nullptr), DRVR_ERR_PARAMETER);
    const char* prompt = nullptr;
    telsock_getTelnetPrompt(&t, &prompt, nullptr);
    EXPECT_STREQ(prompt, "meter> ");
    Drvr_IoWord mode[2] = {Ioc_TELNET_ECHO_MODE, 3};
    EXPECT_EQ(telsock_telnetEchoMode(&t, mode, nullptr), DRVR_ERR_PARAMETER);
    t.isTelnet = 0;
    EXPECT_EQ(telsock_telnetPrompt(&t, io, nullptr), DRVR_ERR_NOT_SUPPORTED);
    std::int32_t n = -1;
    EXPECT_EQ(telsock_getTelnetEchoMode(&t, &n, nullptr), DRVR_ERR_NOT_SUPPORTED);
    EXPECT_EQ(n, 0);
}

// The transport's receive and release around a client that takes over the
// echo for a while: what the parser takes meanwhile comes off the complete
// lines first, so a half line received then is no line when the meter
// echoes again.
TEST_F(TelnetRecord, BytesTakenWhileTheClientEchoesComeOffTheCompleteLines) {
    kernelInit(KernelClock::Virtual);
    drvr_assertCountReset();
    t.inputMutex = semMCreate(SEM_Q_PRIORITY);
    bool locked = false;
    auto arrive = [&](const std::string& bytes) {
        ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        ASSERT_EQ(telsockInputAddBlock(&t, &locked), 0);
        if (telsock_lineMode(&t)) telnetInputPart2Process(&t);
    };
    arrive("ab\r\n");
    EXPECT_EQ(t.lineInputSize, 3);
    arrive("\xFF\xFB\x01" "cd");  // WILL ECHO, then a half line
    ASSERT_FALSE(telsock_lineMode(&t));
    EXPECT_EQ(telsock_inputReleaseBuffer(&t, ring, 2, true, &locked), DRVR_ERR_NONE);  // "ab"
    EXPECT_EQ(t.lineInputSize, 1);
    arrive("\xFF\xFC\x01");  // WONT ECHO
    ASSERT_TRUE(telsock_lineMode(&t));
    EXPECT_EQ(t.lineInputSize, 1);  // the line end; "cd" waits for its own
    arrive("\r\n");
    EXPECT_EQ(t.lineInputSize, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ring) + t.inputGetPosition, 4), "\ncd\n");
    EXPECT_EQ(drvr_assertCount(), 0);
    semDelete(t.inputMutex);
    kernelShutdown();
}

}  // namespace
