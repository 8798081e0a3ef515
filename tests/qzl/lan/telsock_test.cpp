// The raw-socket and telnet servers on loopback, with a scripted parser task
// per connection.  The kernel runs on the real clock (the transport waits on
// host sockets); every wait below ends on an event and has only a guard.
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <map>
#include <thread>

#include "tests/qzl/lan/lan_bench_harness.h"
#include "tests/support/scoped_global.h"

using namespace lanbench;

namespace {

const std::string idnLine = std::string(IDN) + "\n";
const std::string telnetGreeting = "\xFF\xFB\x01\xFF\xFB\x03";

class LanServers : public ::testing::Test {
protected:
    Lab lab;
    std::vector<int> clients;
    ScopedGlobal<int> portOffset_{hostPortOffset, hostSetPortOffset, freePortOffset()};

    virtual KernelClock clock() const { return KernelClock::Real; }
    void SetUp() override {
        kernelInit(clock(), 150);
        drvr_assertCountReset();
        telsock_setNextControlPort(TELSOCK_CONTROL_FIRST_PORT);
        lab.events = semCCreate(SEM_Q_FIFO, 0);
        lab.raw.lab = lab.tel.lab = &lab;
        lab.tel.telnet = true;
        Qzl_Int32 err = -1;
        lab.rawServer = inet_open_sockets_server(-1, -1, 1, nullptr, onConnect, &lab.raw, &err);
        ASSERT_NE(lab.rawServer, nullptr);
        EXPECT_EQ(err, 0);
        lab.telServer = inet_open_telnet_server(-1, -1, 1, nullptr, onConnect, &lab.tel, &err);
        ASSERT_NE(lab.telServer, nullptr);
        EXPECT_EQ(err, 0);
    }

    void TearDown() override {
        for (int c : clients) ::close(c);
        EXPECT_TRUE(waitFor(lab, [&] { return lab.parsersRunning == 0; }));
        if (lab.rawServer) {
            EXPECT_EQ(inet_close_sockets_server(lab.rawServer), 0);
        }
        if (lab.telServer) {
            EXPECT_EQ(inet_close_telnet_server(lab.telServer), 0);
        }
        kernelShutdown();
        inet_osLayerReset();
        for (Connection* c : lab.connections) delete c;
        EXPECT_EQ(drvr_assertCount(), 0);
    }

    int client(int instrumentPort, const char* from = "127.0.0.1") {
        KernelBlockingScope hostIo;
        int s = connectTo(hostPort(instrumentPort), from);
        if (s >= 0) clients.push_back(s);
        return s;
    }
    int rawClient() { return client(TELSOCK_RAW_PORT); }
    int telnetClient() {
        int s = client(TELSOCK_TELNET_PORT);
        std::string greeting;
        KernelBlockingScope hostIo;
        EXPECT_TRUE(recvSome(s, greeting, 6));
        EXPECT_EQ(greeting, telnetGreeting);
        return s;
    }
    void drop(int s) {
        ::close(s);
        std::erase(clients, s);
        pending.erase(s);
    }
    void send(int s, const std::string& text) {
        KernelBlockingScope hostIo;
        ASSERT_TRUE(sendAll(s, text));
    }
    std::map<int, std::string> pending;  // received and not yet taken, per client
    std::string readUntil(int s, const std::string& end) {
        KernelBlockingScope hostIo;
        return lanbench::readUntil(s, pending[s], end);
    }
    std::string query(int s, const std::string& text) {
        send(s, text);
        return readUntil(s, "\n");
    }
    bool closedByServer(int s) {
        KernelBlockingScope hostIo;
        return closedByPeer(s);
    }
    Connection* connection(size_t i) { return i < lab.connections.size() ? lab.connections[i] : nullptr; }
};

TEST_F(LanServers, RawSocketAnswersQueriesAndTellsTheClientAddress) {
    int s = rawClient();
    ASSERT_GE(s, 0);
    EXPECT_EQ(query(s, "*IDN?\n"), idnLine);
    EXPECT_EQ(query(s, "HOST?\n"), "127.0.0.1,127.0.0.1\n");
    // Two queries in one block, and one split over two blocks.
    send(s, "*IDN?\n*IDN?\n*ID");
    EXPECT_EQ(readUntil(s, "\n"), idnLine);
    EXPECT_EQ(readUntil(s, "\n"), idnLine);
    EXPECT_EQ(query(s, "N?\n"), idnLine);
    // Telnet settings are not served on a raw socket.
    EXPECT_EQ(query(s, "ECHO 1\n"), "MODE 0\n");
}

TEST_F(LanServers, OpeningOnAPortInUseFailsWith29) {
    Qzl_Int32 err = 0;
    EXPECT_EQ(inet_open_sockets_server(-1, -1, 0, nullptr, onConnect, &lab.raw, &err), nullptr);
    EXPECT_EQ(err, DRVR_ERR_CHANNEL_ESTABLISHED);
    EXPECT_EQ(inet_close_sockets_server(nullptr), DRVR_ERR_NO_CHANNEL);
}

TEST_F(LanServers, TelnetEchoesEditsLinesAndPrompts) {
    int s = telnetClient();  // greeting IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD
    // a, b, backspace, c, CR, LF in one block: echoed as a, c, CR, LF.
    send(s, "ab\bc\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), "ac\r\nSCPI> ");
    // A backspace in a later block is echoed and edits the pending line.
    send(s, "xy");
    EXPECT_EQ(readUntil(s, "xy"), "xy");
    send(s, "\b");
    EXPECT_EQ(readUntil(s, "\b"), "\b");
    send(s, "z\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), "z\r\nSCPI> ");
    // A response is followed by CR LF and the prompt.
    send(s, "*IDN?\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), "*IDN?\r\n" + std::string(IDN) + "\r\nSCPI> ");
    ASSERT_NE(connection(0), nullptr);
    EXPECT_EQ(connection(0)->got, "ac\nxz\n*IDN?\n");

    // A DO ECHO after the meter's WILL ECHO gets no answer; IAC IAC is a data byte.
    send(s, "\xFF\xFD\x01" "\xFF\xFF\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), "\xFF\r\nSCPI> ");
    // Echo mode 1: the client echoes; the meter says so.
    send(s, "ECHO 1\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), "ECHO 1\r\n\xFF\xFC\x01\xFF\xFC\x03MODE 1\r\nSCPI> ");
    send(s, "*IDN?\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), std::string(IDN) + "\r\nSCPI> ");
    send(s, "ECHO 2\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), "\xFF\xFB\x01\xFF\xFB\x03MODE 2\r\nSCPI> ");
    send(s, "*IDN?\r\n");  // typed invisibly
    EXPECT_EQ(readUntil(s, "SCPI> "), std::string(IDN) + "\r\nSCPI> ");

    // A CR inside a response goes out as CR NUL.
    send(s, "CRTEXT?\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), std::string("a\r\0b\r\nSCPI> ", 12));

    // A new prompt; one of 26 characters is refused and the old one kept.
    send(s, "PROMPT meter> \r\n");
    EXPECT_EQ(readUntil(s, "meter> "), "meter> ");
    send(s, "PROMPT " + std::string(26, 'p') + "\r\n");
    EXPECT_EQ(readUntil(s, "meter> "), "meter> ");
    bool refused = false;
    for (const std::string& e : lab.errors) refused |= e.rfind("ERROR 5,", 0) == 0;
    EXPECT_TRUE(refused);
}

TEST_F(LanServers, TelnetBackspaceAtTheStartOfALineAndAcrossBlocks) {
    int s = telnetClient();
    const std::string idn = std::string(IDN) + "\r\nSCPI> ";
    // Nothing to erase at the start of a line: echoed, and the line is whole.
    send(s, "\b*IDN?\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), "\b*IDN?\r\n" + idn);
    send(s, "\b");
    EXPECT_EQ(readUntil(s, "\b"), "\b");
    send(s, "*IDN?\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), "*IDN?\r\n" + idn);
    // Nor at the start of the second line of a block.
    send(s, "*IDN?\r\n\b*IDN?\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), "*IDN?\r\n\b*IDN?\r\n" + idn);
    EXPECT_EQ(readUntil(s, "SCPI> "), idn);
    // Two backspaces in a later block erase the two characters before them.
    send(s, "abc");
    EXPECT_EQ(readUntil(s, "abc"), "abc");
    send(s, "\b\b");
    EXPECT_EQ(readUntil(s, "\b\b"), "\b\b");
    send(s, "\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), "\r\nSCPI> ");
    ASSERT_NE(connection(0), nullptr);
    EXPECT_EQ(connection(0)->got, "*IDN?\n*IDN?\n*IDN?\n*IDN?\na\n");
}

TEST_F(LanServers, TelnetCtrlCClearsTheDeviceAndShowsThePrompt) {
    int s = telnetClient();
    send(s, "\x03");
    EXPECT_EQ(readUntil(s, "SCPI> "), " <Device Clear> \r\nSCPI> ");
    ASSERT_NE(connection(0), nullptr);
    EXPECT_EQ(connection(0)->dcas, 1);
    // The connection goes on.
    send(s, "*IDN?\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), "*IDN?\r\n" + std::string(IDN) + "\r\nSCPI> ");

    // Typed while a long command runs, the clear happens at once.
    send(s, "LONG\r\n");
    EXPECT_EQ(readUntil(s, "LONG\r\n"), "LONG\r\n");
    send(s, "\x03");
    EXPECT_EQ(readUntil(s, "SCPI> "), " <Device Clear> \r\nSCPI> ");
    EXPECT_EQ(connection(0)->dcas, 2);
    EXPECT_LT(connection(0)->dcasTick, connection(0)->longEndTick);
}

// Telnet commands a careless or hostile client sends: the session goes on
// and only typed lines reach the parser.
TEST_F(LanServers, TelnetCommandsNeverSwallowInputNorReachTheParser) {
    int s = telnetClient();
    const std::string idn = "*IDN?\r\n" + std::string(IDN) + "\r\nSCPI> ";
    // IAC and a byte that is no command: the command ends there.
    send(s, "*IDN?\xFF\x41\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), idn);
    // A subnegotiation over three blocks, with a command line in its payload.
    send(s, "\xFF\xFA\x18\x00LONG\r\n");
    send(s, "PORT?\r\n\x03");
    send(s, "\xFF\xF0*IDN?\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), idn);
    // WONT and DONT of options that are off are not answered.
    send(s, "\xFF\xFC\x18\xFF\xFE\x18\xFF\xFC\x05\xFF\xFE\x05*IDN?\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), idn);
    ASSERT_NE(connection(0), nullptr);
    EXPECT_EQ(connection(0)->got, "*IDN?\n*IDN?\n*IDN?\n");
    EXPECT_EQ(connection(0)->dcas, 0);
}

// A burst of interrupts is one device clear, also when more come while it runs.
TEST_F(LanServers, TelnetInterruptsWhileAClearRunsAreFoldedIntoIt) {
    int s = telnetClient();
    send(s, std::string(50, '\x03'));
    send(s, std::string(50, '\x03'));
    EXPECT_EQ(readUntil(s, "SCPI> "), " <Device Clear> \r\nSCPI> ");
    send(s, "\xFF\xF4\xFF\xF4\x03");
    EXPECT_EQ(readUntil(s, "SCPI> "), " <Device Clear> \r\nSCPI> ");
    // Nothing more is cleared: the next query is answered.
    send(s, "*IDN?\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), "*IDN?\r\n" + std::string(IDN) + "\r\nSCPI> ");
    ASSERT_NE(connection(0), nullptr);
    EXPECT_EQ(connection(0)->dcas, 2);
}

TEST_F(LanServers, TelnetCtrlDEndsTheConnection) {
    int s = telnetClient();
    send(s, "\x04");
    EXPECT_TRUE(closedByServer(s));
    EXPECT_TRUE(waitFor(lab, [&] { return lab.tel.disconnects == 1 && lab.parsersRunning == 0; }));
}

TEST_F(LanServers, ControlConnectionsClearTheDeviceAndCarryServiceRequests) {
    lab.raw.limit = 2;
    int blocker;  // a port in use is skipped
    {
        blocker = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(hostPort(5001)));
        ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    int first = rawClient();
    int second = rawClient();
    EXPECT_EQ(query(first, "PORT?\n"), std::to_string(hostPort(5000)) + "\n");
    EXPECT_EQ(query(second, "PORT?\n"), std::to_string(hostPort(5002)) + "\n");
    EXPECT_EQ(query(first, "PORT?\n"), std::to_string(hostPort(5000)) + "\n");  // kept for the connection
    ::close(blocker);

    int control = client(5000);
    ASSERT_GE(control, 0);
    std::string controlPending;
    auto controlLine = [&] {
        KernelBlockingScope hostIo;
        return lanbench::readUntil(control, controlPending, "\n");
    };
    // Empty and unknown lines are answered with a line feed.
    send(control, "\n");
    EXPECT_EQ(controlLine(), "\n");
    send(control, "FOO\n");
    EXPECT_EQ(controlLine(), "\n");
    // Lower-case dcl clears the device; the clear is confirmed.
    send(control, "dcl\n");
    EXPECT_EQ(controlLine(), "DCL\n");
    ASSERT_NE(connection(0), nullptr);
    EXPECT_EQ(connection(0)->dcas, 1);
    EXPECT_EQ(connection(1)->dcas, 0);
    EXPECT_EQ(query(first, "*IDN?\n"), idnLine);

    // A 30-byte line is eaten a byte at a time until its line feed is answered.
    send(control, std::string(30, 'X') + "\n");
    EXPECT_EQ(controlLine(), "\n");
    EXPECT_EQ(connection(0)->dcas, 1);

    // A service request with status byte 96.
    send(first, "SRQ\n");
    EXPECT_EQ(controlLine(), "SRQ +96\n");

    // A second control client is turned away; the first stays.
    int intruder = client(5000);
    EXPECT_TRUE(closedByServer(intruder));
    send(control, "\n");
    EXPECT_EQ(controlLine(), "\n");

    // Another host may not take the control connection of a client.
    int foreign = client(5002, "127.0.0.2");
    ASSERT_GE(foreign, 0);
    EXPECT_TRUE(closedByServer(foreign));
    int own = client(5002);
    send(own, "DCL\n");
    std::string ownPending;
    {
        KernelBlockingScope hostIo;
        EXPECT_EQ(lanbench::readUntil(own, ownPending, "\n"), "DCL\n");
    }
    EXPECT_EQ(connection(1)->dcas, 1);
}

// Only the word DCL clears the device; any other word is answered with a
// line feed.
TEST_F(LanServers, ControlConnectionActsOnlyOnTheExactWord) {
    int s = rawClient();
    int port = std::stoi(query(s, "PORT?\n"));
    int control = client(port - hostPort(0));
    ASSERT_GE(control, 0);
    for (const char* word : {"XDCL\n", "NODCL\n", "DCLX\n", "DCL \n", " DCL\n", "DCL\r\n", "DC\n", "\n"}) {
        SCOPED_TRACE(word);
        send(control, word);
        EXPECT_EQ(readUntil(control, "\n"), "\n");
    }
    ASSERT_NE(connection(0), nullptr);
    EXPECT_EQ(connection(0)->dcas, 0);
    send(control, "DCL\n");
    EXPECT_EQ(readUntil(control, "\n"), "DCL\n");
    EXPECT_EQ(connection(0)->dcas, 1);
}

// A control client that closes and connects again at once is served, a
// second one beside it is not.
TEST_F(LanServers, AReturningControlClientIsServed) {
    int s = rawClient();
    int port = std::stoi(query(s, "PORT?\n"));
    auto controlClient = [&] { return client(port - hostPort(0)); };
    int control = controlClient();
    ASSERT_GE(control, 0);
    // More than one receive's worth is still unread when the client, having
    // closed, connects again: it is the same client coming back.
    send(control, std::string(20000, 'x') + "\n");
    drop(control);
    int again = controlClient();
    ASSERT_GE(again, 0);
    send(again, "DCL\n");
    EXPECT_EQ(readUntil(again, "\n"), "DCL\n");
    ASSERT_NE(connection(0), nullptr);
    EXPECT_EQ(connection(0)->dcas, 1);
    int second = controlClient();
    EXPECT_TRUE(closedByServer(second));
    send(again, "\n");
    EXPECT_EQ(readUntil(again, "\n"), "\n");
}

TEST_F(LanServers, ControlPortsWrapFrom5100To5000) {
    lab.raw.limit = 2;
    telsock_setNextControlPort(TELSOCK_CONTROL_LAST_PORT);
    int first = rawClient();
    int second = rawClient();
    EXPECT_EQ(query(first, "PORT?\n"), std::to_string(hostPort(5100)) + "\n");
    EXPECT_EQ(query(second, "PORT?\n"), std::to_string(hostPort(5000)) + "\n");
}

// A device clear ends a write that waits for a client that does not read.
TEST_F(LanServers, AnOutputAbortEndsAWaitingWrite) {
    int s = rawClient();
    int port = std::stoi(query(s, "PORT?\n"));
    int control;
    {
        KernelBlockingScope hostIo;
        control = connectTo(port);
    }
    ASSERT_GE(control, 0);
    clients.push_back(control);
    send(s, "BIG?\n");
    ASSERT_TRUE(waitFor(lab, [&] { return connection(0)->got == "PORT?\nBIG?\n"; }));
    send(control, "DCL\n");
    std::string controlPending;
    {
        KernelBlockingScope hostIo;
        EXPECT_EQ(lanbench::readUntil(control, controlPending, "\n"), "DCL\n");
    }
    // What was sent before the clear, then the next answer.
    send(s, "*IDN?\n");
    std::string rest = readUntil(s, idnLine);
    EXPECT_LT(rest.size(), 16u * 1024 * 1024);
    EXPECT_EQ(rest.find_first_not_of('x'), rest.size() - idnLine.size());
}

// Small rings: messages wrap round the ring and fill it; nothing is lost.
TEST_F(LanServers, MessagesWrapRoundASmallRing) {
    Qzl_Int32 err = -1;
    auto* rawSmall = inet_open_sockets_server(5026, 16, 0, nullptr, onConnect, &lab.raw, &err);
    auto* telSmall = inet_open_telnet_server(5027, 16, 0, nullptr, onConnect, &lab.tel, &err);
    ASSERT_NE(rawSmall, nullptr);
    ASSERT_NE(telSmall, nullptr);
    std::string rawQueries, rawAnswers, telQueries, telAnswers;
    for (int i = 0; i < 20; ++i) {
        rawQueries += "*IDN?\n";
        rawAnswers += idnLine;
        telQueries += "*IDN?\r\n";
        telAnswers += std::string(IDN) + "\r\nSCPI> ";
    }
    int raw = client(5026);
    send(raw, rawQueries);
    std::string got;
    {
        KernelBlockingScope hostIo;
        EXPECT_TRUE(recvSome(raw, got, rawAnswers.size()));
    }
    EXPECT_EQ(got, rawAnswers);

    int tel = client(5027);
    got.clear();
    {
        KernelBlockingScope hostIo;
        ASSERT_TRUE(recvSome(tel, got, telnetGreeting.size()));
    }
    EXPECT_EQ(got, telnetGreeting);
    send(tel, telQueries);
    got.clear();
    {
        KernelBlockingScope hostIo;
        EXPECT_TRUE(recvSome(tel, got, telQueries.size() + telAnswers.size()));
    }
    // The echo of later lines comes between the answers: count the answers.
    const std::string oneAnswer = std::string(IDN) + "\r\nSCPI> ";
    int answers = 0;
    for (std::size_t at = 0; (at = got.find(oneAnswer, at)) != std::string::npos; at += oneAnswer.size()) answers++;
    EXPECT_EQ(answers, 20) << got;
    EXPECT_EQ(got.size(), telQueries.size() + telAnswers.size());
    EXPECT_EQ(inet_close_sockets_server(rawSmall), 0);
    EXPECT_EQ(inet_close_telnet_server(telSmall), 0);
}

TEST_F(LanServers, TelnetHasNoControlPortAndGetsServiceRequestsInTheStream) {
    int s = telnetClient();
    send(s, "PORT?\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), "PORT?\r\n0\r\nSCPI> ");
    send(s, "SRQ\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), "SRQ\r\n <Service Request +96> SCPI> ");
}

// The framework serves a limited number of clients per server: one more is
// accepted and closed while the others are served, and served once one goes.
TEST_F(LanServers, ClientsBeyondTheLimitAreClosedAndServedLater) {
    for (int limit : {1, 2}) {
        SCOPED_TRACE(limit);
        lab.raw.limit = limit;
        std::vector<int> served;
        for (int i = 0; i < limit; ++i) {
            served.push_back(rawClient());
            EXPECT_EQ(query(served.back(), "*IDN?\n"), idnLine);
        }
        int refused = lab.raw.refused;
        int extra = rawClient();
        ASSERT_GE(extra, 0);
        EXPECT_TRUE(closedByServer(extra));
        EXPECT_EQ(lab.raw.refused, refused + 1);
        for (int s : served) EXPECT_EQ(query(s, "*IDN?\n"), idnLine);

        int disconnects = lab.raw.disconnects;
        drop(served.front());
        served.erase(served.begin());
        ASSERT_TRUE(waitFor(lab, [&] { return lab.raw.disconnects == disconnects + 1; }));
        served.push_back(rawClient());
        EXPECT_EQ(query(served.back(), "*IDN?\n"), idnLine);
        for (int s : served) drop(s);
        ASSERT_TRUE(waitFor(lab, [&] { return lab.parsersRunning == 0; }));
    }
}

// One client a port: a client that closes and connects again at once, while
// its old connection is still busy, is served as soon as the old one is seen
// gone; a second client beside a live one is still refused.
TEST_F(LanServers, AReturningClientIsServedOnceItsPredecessorIsSeenGone) {
    for (bool telnet : {false, true}) {
        SCOPED_TRACE(telnet);
        size_t index = lab.connections.size();
        auto open = [&] { return telnet ? telnetClient() : rawClient(); };
        const std::string end = telnet ? "\r\n" : "\n";
        const std::string answer = telnet ? "*IDN?\r\n" + std::string(IDN) + "\r\nSCPI> " : idnLine;
        int s = open();
        ASSERT_TRUE(waitFor(lab, [&] { return lab.connections.size() > index; }));
        send(s, "LONG" + end);
        ASSERT_TRUE(waitFor(lab, [&] { return lab.connections[index]->got == "LONG\n"; }));
        drop(s);
        int again = open();
        send(again, "*IDN?" + end);
        EXPECT_EQ(readUntil(again, telnet ? "SCPI> " : "\n"), answer);
        int second = client(telnet ? TELSOCK_TELNET_PORT : TELSOCK_RAW_PORT);
        EXPECT_TRUE(closedByServer(second));
        send(again, "*IDN?" + end);
        EXPECT_EQ(readUntil(again, telnet ? "SCPI> " : "\n"), answer);
        drop(again);
        ASSERT_TRUE(waitFor(lab, [&] { return lab.parsersRunning == 0; }));
    }
}

// The same servers on the virtual clock, for the rules that count time.
class LanServersOnTheVirtualClock : public LanServers {
protected:
    KernelClock clock() const override { return KernelClock::Virtual; }
};

// A raw-socket client that ends no message for TELSOCK_IDLE_CLIENT_MS makes
// way for a client asking for the port, and not a tick before; bytes that
// end no message do not count.
TEST_F(LanServersOnTheVirtualClock, AnIdleRawClientMakesWayForOneAskingForThePort) {
    const uint32_t idle = uint32_t(TELSOCK_IDLE_CLIENT_MS / 1000 * sysClkRateGet());
    int served = rawClient();
    EXPECT_EQ(query(served, "*IDN?\n"), idnLine);
    kernelAdvance(idle - 1);
    send(served, "*ID");   // no message end
    int early = rawClient();
    EXPECT_TRUE(closedByServer(early));
    kernelAdvance(1);
    const size_t index = lab.connections.size();
    int next = rawClient();
    // Served once the closed client is seen gone, which the accept thread
    // looks for every 100 ms: the clock moves on while nothing else happens.
    auto servedAgain = [&] { return lab.connections.size() > index; };
    for (int quiet = 0; quiet < 100 && !kernelRunUntil(servedAgain, 200); ++quiet) kernelAdvance(sysClkRateGet() / 10);
    ASSERT_TRUE(servedAgain());
    EXPECT_EQ(query(next, "*IDN?\n"), idnLine);
    EXPECT_TRUE(closedByServer(served));
    // A telnet client is never closed for it.
    int telnet = telnetClient();
    kernelAdvance(2 * idle);
    int second = client(TELSOCK_TELNET_PORT);
    EXPECT_TRUE(closedByServer(second));
    send(telnet, "*IDN?\r\n");
    EXPECT_EQ(readUntil(telnet, "SCPI> "), "*IDN?\r\n" + std::string(IDN) + "\r\nSCPI> ");
}

// An interrupt that the parser reads itself, while the reader thread stands
// aside for it, is acted on although the parser then waits for input with
// the input lock held.  The parser is held between its wake-up on the
// interrupt and its receive until the reader has found the socket readable
// and the lock taken, then let go.
TEST_F(LanServersOnTheVirtualClock, AnInterruptTheParserReadsWhileTheReaderStandsAsideClears) {
    int s = telnetClient();
    send(s, "*IDN?\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), "*IDN?\r\n" + std::string(IDN) + "\r\nSCPI> ");
    ASSERT_NE(connection(0), nullptr);
    kernelRunUntilIdle();  // the parser waits for input, holding the lock
    TASK_ID parser = taskNameToId("tParse");
    ASSERT_NE(parser, ERROR);
    ASSERT_EQ(taskSuspend(parser), OK);
    send(s, "\x03");
    // Each wait of its own, so that the reader comes back from its look at
    // the socket every tick: it finds the socket readable, then the lock taken.
    for (int tick = 0; tick < 10; ++tick) taskDelay(1);
    ASSERT_EQ(taskResume(parser), OK);
    auto cleared = [&] { return connection(0)->dcas == 1; };
    for (int quiet = 0; quiet < 100 && !kernelRunUntil(cleared, 200); ++quiet) kernelAdvance(1);
    ASSERT_TRUE(cleared());
    EXPECT_EQ(readUntil(s, "SCPI> "), " <Device Clear> \r\nSCPI> ");
    // The clear is over: the next query is answered.
    send(s, "*IDN?\r\n");
    EXPECT_EQ(readUntil(s, "SCPI> "), "*IDN?\r\n" + std::string(IDN) + "\r\nSCPI> ");
    EXPECT_EQ(connection(0)->dcas, 1);
}

// Accepted clients are probed by TCP keep-alive so that a lost one (a pulled
// cable) gives its slot back within a minute.
TEST_F(LanServers, KeepAliveEndsALostClientWithinAMinute) {
    int s = rawClient();
    EXPECT_EQ(query(s, "*IDN?\n"), idnLine);
    ASSERT_NE(connection(0), nullptr);
    int sock = telsock(connection(0)->handle)->dataSocket;
    auto option = [&](int level, int name) {
        int value = -1;
        socklen_t len = sizeof value;
        EXPECT_EQ(::getsockopt(sock, level, name, &value, &len), 0);
        return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    int idle = option(IPPROTO_TCP, TCP_KEEPIDLE);
    int interval = option(IPPROTO_TCP, TCP_KEEPINTVL);
    int probes = option(IPPROTO_TCP, TCP_KEEPCNT);
    EXPECT_GT(idle, 0);
    EXPECT_LE(idle + interval * probes, 60);
    int unacknowledged = option(IPPROTO_TCP, TCP_USER_TIMEOUT);
    EXPECT_GT(unacknowledged, 0);
    EXPECT_LE(unacknowledged, 60000);
}

// A client that closes while a long command runs may only have ended its
// sending: it is seen gone when it refuses the command's answer, at once
// once the command ends (measured in kernel ticks), with nothing more run.
TEST_F(LanServers, AClientThatClosesDuringALongCommandIsSeenGoneAtItsAnswer) {
    struct Case {
        bool telnet;
        int pollTicks;
    };
    for (Case k : {Case{false, 20}, Case{true, 3}}) {
        SCOPED_TRACE(k.telnet);
        size_t index = lab.connections.size();
        int s = k.telnet ? telnetClient() : rawClient();
        Remote& r = k.telnet ? lab.tel : lab.raw;
        ASSERT_TRUE(waitFor(lab, [&] { return lab.connections.size() > index; }));
        send(s, k.telnet ? "LONG\r\n" : "LONG\n");
        if (k.telnet) {
            EXPECT_EQ(readUntil(s, "LONG\r\n"), "LONG\r\n");
        }
        ASSERT_TRUE(waitFor(lab, [&] { return lab.connections[index]->got == "LONG\n"; }));
        uint64_t closedAt = tickGet64();
        drop(s);
        ASSERT_TRUE(waitFor(lab, [&] { return r.disconnects == 1; }));
        const uint64_t longEnd = lab.connections[index]->longEndTick;
        EXPECT_GT(longEnd, closedAt);
        EXPECT_LE(r.lastDisconnectTick - longEnd, static_cast<uint64_t>(3 * k.pollTicks + 20));
        ASSERT_TRUE(waitFor(lab, [&] { return lab.parsersRunning == 0; }));
        EXPECT_EQ(lab.connections[index]->got, "LONG\n");
    }
}

// A telnet line too long for the input ring is dropped up to its end, once
// and without echo past the ring: the parser reads the overflow mark and the
// line end in its place, and the lines behind it as usual.
TEST_F(LanServers, TelnetLineLongerThanTheRingIsDroppedUpToItsEnd) {
    Qzl_Int32 err = -1;
    auto* telSmall = inet_open_telnet_server(5027, 16, 0, nullptr, onConnect, &lab.tel, &err);
    ASSERT_NE(telSmall, nullptr);
    size_t index = lab.connections.size();
    int s = client(5027);
    std::string got;
    {
        KernelBlockingScope hostIo;
        ASSERT_TRUE(recvSome(s, got, telnetGreeting.size()));
    }
    ASSERT_TRUE(waitFor(lab, [&] { return lab.connections.size() > index; }));
    send(s, std::string(5000, 'x') + "\r\n*IDN?\r\n");
    std::string shown = readUntil(s, std::string(IDN) + "\r\nSCPI> ");
    EXPECT_LT(shown.size(), 200u);  // the long line is echoed no further than the ring
    ASSERT_TRUE(waitFor(lab, [&] { return lab.connections[index]->got == "!\n*IDN?\n"; }))
        << lab.connections[index]->got;
    // The same line in small pieces, with a backspace in it.
    for (int i = 0; i < 20; ++i) send(s, "yyyyyyyy\b");
    send(s, "\r\n*IDN?\r\n");
    readUntil(s, std::string(IDN) + "\r\nSCPI> ");
    EXPECT_EQ(lab.connections[index]->got, "!\n*IDN?\n!\n*IDN?\n");
    drop(s);
    ASSERT_TRUE(waitFor(lab, [&] { return lab.parsersRunning == 0; }));
    EXPECT_EQ(inet_close_telnet_server(telSmall), 0);
}

// A client that resets the connection, or closes it both ways, with queries
// queued behind a long command has none of them read: a reset is seen at
// the parser's next read, a close when the running command's answer is
// refused, which ends the parser at its next read, and nothing waits for
// the next client.
TEST_F(LanServers, QueriesOfAClientThatHasGoneAreNotRead) {
    for (bool reset : {true, false}) {
        for (bool telnet : {false, true}) {
            SCOPED_TRACE(std::string(reset ? "reset, " : "close, ") + (telnet ? "telnet" : "raw"));
            size_t index = lab.connections.size();
            int s = telnet ? telnetClient() : rawClient();
            ASSERT_TRUE(waitFor(lab, [&] { return lab.connections.size() > index; }));
            const char* end = telnet ? "\r\n" : "\n";
            std::string burst = std::string("LONG") + end;
            for (int i = 0; i < 200; ++i) burst += std::string("*IDN?") + end;
            send(s, burst);
            ASSERT_TRUE(waitFor(lab, [&] { return lab.connections[index]->got == "LONG\n"; }));
            if (reset) {
                linger abort{1, 0};
                ::setsockopt(s, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            }
            drop(s);
            ASSERT_TRUE(waitFor(lab, [&] { return lab.connections[index]->ended.load(); }));
            if (reset) {
                EXPECT_EQ(lab.connections[index]->got, "LONG\n");
                continue;
            }
            EXPECT_EQ(lab.connections[index]->got.substr(0, 5), "LONG\n");
            EXPECT_EQ(lab.connections[index]->got.find("*IDN?\n"), std::string::npos) << "none of the queries run";
            int next = telnet ? telnetClient() : rawClient();
            ASSERT_TRUE(waitFor(lab, [&] { return lab.connections.size() > index + 1; }));
            send(next, std::string("HOST?") + end);
            ASSERT_TRUE(waitFor(lab, [&] { return lab.connections[index + 1]->got == "HOST?\n"; }));
            drop(next);
        }
    }
}

// Everything a client sent until the server closed the connection, then
// "<closed>".
std::string toTheEnd(int s) {
    KernelBlockingScope hostIo;
    std::string pending;
    return lanbench::readUntil(s, pending, std::string(1, '\0'));
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A client that ends its sending after its queries and goes on reading (a
// half close, as nc -N does) gets the answer to each of them and has every
// command run, the last a setting, also when the end of its input arrives
// while a long command runs; then the meter closes the connection.
TEST_F(LanServers, AHalfClosedClientGetsEveryAnswer) {
    for (bool telnet : {false, true}) {
        for (int queries : {20, 1000}) {
            SCOPED_TRACE(std::string(telnet ? "telnet, " : "raw, ") + std::to_string(queries));
            size_t index = lab.connections.size();
            int s = telnet ? telnetClient() : rawClient();
            ASSERT_TRUE(waitFor(lab, [&] { return lab.connections.size() > index; }));
            const std::string end = telnet ? "\r\n" : "\n";
            std::string burst = "LONG" + end, read = "LONG\n";
            for (int i = 0; i < queries; ++i) {
                burst += "*IDN?" + end;
                read += "*IDN?\n";
            }
            burst += "PROMPT last>" + end;
            read += "PROMPT last>\n";
            send(s, burst);
            ::shutdown(s, SHUT_WR);
            const std::string answers = toTheEnd(s);
            EXPECT_EQ(occurrences(answers, "DONE"), 1u);
            EXPECT_EQ(occurrences(answers, IDN), size_t(queries));
            if (telnet) {
                EXPECT_TRUE(answers.ends_with("last><closed>")) << answers.substr(answers.size() - 40);
            }
            ASSERT_TRUE(waitFor(lab, [&] { return lab.connections[index]->ended.load(); }));
            EXPECT_EQ(lab.connections[index]->got, read);
            drop(s);
        }
    }
}

// Connections alive at once, served or closing, are limited per server:
// beyond the limit a client waits in the listen backlog, neither refused nor
// given threads, and is served once a connection has closed.
TEST_F(LanServers, ConnectionsBeyondTheAliveLimitWaitInTheBacklog) {
    lab.raw.limit = TELSOCK_MAX_ALIVE_CONNECTIONS + 1;  // the framework would serve one more
    std::vector<int> served;
    for (int i = 0; i < TELSOCK_MAX_ALIVE_CONNECTIONS; ++i) {
        served.push_back(rawClient());
        EXPECT_EQ(query(served.back(), "*IDN?\n"), idnLine);
    }
    int waiting = rawClient();
    ASSERT_GE(waiting, 0);  // taken by TCP into the backlog
    send(waiting, "*IDN?\n");
    for (int s : served) EXPECT_EQ(query(s, "*IDN?\n"), idnLine);
    {
        KernelBlockingScope hostIo;
        pollfd p{waiting, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0);  // not served, not closed
    }
    EXPECT_EQ(lab.connections.size(), static_cast<size_t>(TELSOCK_MAX_ALIVE_CONNECTIONS));
    EXPECT_EQ(lab.raw.refused, 0);
    drop(served.front());
    EXPECT_EQ(readUntil(waiting, "\n"), idnLine);
    EXPECT_EQ(lab.raw.refused, 0);
}

TEST_F(LanServers, ClosingAServerKeepsItsConnections) {
    int s = rawClient();
    EXPECT_EQ(query(s, "*IDN?\n"), idnLine);
    EXPECT_EQ(inet_close_sockets_server(lab.rawServer), 0);
    lab.rawServer = nullptr;
    EXPECT_EQ(query(s, "*IDN?\n"), idnLine);
    KernelBlockingScope hostIo;
    EXPECT_LT(connectTo(hostPort(TELSOCK_RAW_PORT)), 0);
}

// Load: a raw-socket and a telnet client each send 10,000 queries while a
// third client keeps connecting and being refused.
TEST_F(LanServers, LoadOfTwoClientsWithRefusedConnectionsBeside) {
    constexpr int queries = 10000;
    int raw = rawClient();
    int tel = telnetClient();
    ASSERT_GE(raw, 0);
    ASSERT_GE(tel, 0);
    std::atomic<bool> running{true};
    std::atomic<int> rawRight{0}, telRight{0}, refusals{0}, refusalFaults{0};
    const int rawPort = hostPort(TELSOCK_RAW_PORT);
    std::thread rawThread([&] {
        std::string pend;
        for (int i = 0; i < queries; ++i) {
            if (!sendAll(raw, "*IDN?\n")) break;
            if (lanbench::readUntil(raw, pend, "\n") != idnLine) break;
            rawRight++;
        }
    });
    std::thread telThread([&] {
        std::string pend;
        const std::string expected = "*IDN?\r\n" + std::string(IDN) + "\r\nSCPI> ";
        for (int i = 0; i < queries; ++i) {
            if (!sendAll(tel, "*IDN?\r\n")) break;
            if (lanbench::readUntil(tel, pend, "SCPI> ") != expected) break;
            telRight++;
        }
    });
    std::thread refused([&] {
        for (int i = 0; i < 2000 && running; ++i) {
            int s = connectTo(rawPort);
            if (s < 0 || !closedByPeer(s)) refusalFaults++;
            if (s >= 0) ::close(s);
            refusals++;
        }
    });
    {
        KernelBlockingScope hostIo;
        rawThread.join();
        telThread.join();
        running = false;
        refused.join();
    }
    EXPECT_EQ(rawRight, queries);
    EXPECT_EQ(telRight, queries);
    EXPECT_GT(refusals, 0);
    EXPECT_EQ(refusalFaults, 0);
    EXPECT_EQ(lab.raw.refused, refusals.load());
    // The instrument goes on serving.
    EXPECT_EQ(query(raw, "*IDN?\n"), idnLine);
}

}  // namespace
