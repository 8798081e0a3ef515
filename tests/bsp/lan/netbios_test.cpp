#include "bsp/lan/netbios.h"

#include <algorithm>

#include "tests/bsp/lan/lan_fixture.h"

using NetbiosTest = LanTest;

namespace {

std::vector<uint8_t> encoded(const char* name) {
    std::vector<uint8_t> e(NETBIOS_NAME_LEN);
    EXPECT_EQ(netbiosEncodeName(name, e.data()), 0);
    return e;
}

std::vector<uint8_t> packet(uint16_t id, uint16_t flags, const std::vector<uint8_t>& name) {
    std::vector<uint8_t> p(12 + name.size() + 4, 0);
    p[0] = uint8_t(id >> 8), p[1] = uint8_t(id), p[2] = uint8_t(flags >> 8), p[3] = uint8_t(flags);
    p[5] = 1;
    std::copy(name.begin(), name.end(), p.begin() + 12);
    const uint8_t question[4] = {0x00, 0x20, 0x00, 0x01};  // type NB, class IN
    std::copy(question, question + 4, p.end() - 4);
    return p;
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

}  // namespace

TEST_F(NetbiosTest, NamesAreEncodedOrRefused) {
    std::vector<uint8_t> e = encoded("lab-meter1");
    EXPECT_EQ(e[0], 0x20);
    EXPECT_EQ(e[1], 'E');   // 'L' = 0x4C
    EXPECT_EQ(e[2], 'M');
    EXPECT_EQ(e[19], 'D');  // tenth character '1' = 0x31
    EXPECT_EQ(e[20], 'B');
    EXPECT_EQ(e[21], 'C');  // ' ' = 0x20
    EXPECT_EQ(e[22], 'A');
    EXPECT_EQ(e[31], 'A');  // suffix 0x00
    EXPECT_EQ(e[32], 'A');
    EXPECT_EQ(e[33], 0x00);
    uint8_t out[NETBIOS_NAME_LEN];
    EXPECT_EQ(netbiosEncodeName("abcdefghijklmnop", out), -7);
    EXPECT_EQ(netbiosEncodeName("lab_meter", out), -9);
    EXPECT_EQ(netbiosEncodeName("*meter", out), -8);
    EXPECT_EQ(netbiosEncodeName(nullptr, out), -6);
    EXPECT_EQ(netbiosEncodeName("", out), 0);
    EXPECT_EQ(out[1], 'C');
    EXPECT_EQ(out[2], 'A');
}

TEST_F(NetbiosTest, ShortDatagramsHaveNoKind) {
    std::vector<uint8_t> p = packet(1, 0x0110, encoded("x"));
    EXPECT_EQ(netbiosClassify(p.data(), int(p.size())), NbKind::queryRequest);
    EXPECT_EQ(netbiosClassify(p.data(), 11), NbKind::none);
    EXPECT_EQ(netbiosClassify(p.data(), 0), NbKind::none);
    uint8_t neg[12] = {0, 1, 0xAD, 0x86};
    EXPECT_EQ(netbiosClassify(neg, 12), NbKind::negativeRegistrationResponse);
    uint8_t conflict[12] = {0, 1, 0xA8, 0x07};
    EXPECT_EQ(netbiosClassify(conflict, 12), NbKind::conflictDemand);
}

TEST_F(NetbiosTest, ClaimsTheNameAndAnswersQueriesForIt) {
    net_->setAddress(ip(10, 1, 2, 3), ip(255, 255, 255, 0));
    EXPECT_EQ(runTask([] { return start_wins_server("lab-meter1"); }), 0);
    EXPECT_EQ(kmcbGetCurNetBIOSState(), 1);
    auto sent = net_->takeDatagrams();
    ASSERT_EQ(sent.size(), 4u);   // three registrations, one overwrite demand
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].bytes.size(), size_t(NETBIOS_REQUEST_LEN));
        EXPECT_EQ(sent[i].address, ip(10, 1, 2, 255));
        EXPECT_EQ(sent[i].port, NETBIOS_PORT);
        EXPECT_EQ(be16(&sent[i].bytes[2]), i < 3 ? 0x2910 : 0x2810);
        EXPECT_EQ(be32(&sent[i].bytes[64]), ip(10, 1, 2, 3));
    }

    // A query for another name gets no answer; short datagrams are dropped.
    net_->injectDatagram(NETBIOS_PORT, ip(10, 1, 2, 7), 137, packet(0x1234, 0x0110, encoded("other")));
    net_->injectDatagram(NETBIOS_PORT, ip(10, 1, 2, 7), 137, {0x12, 0x34, 0x01});
    std::vector<uint8_t> truncated = packet(0x1234, 0x0110, encoded("lab-meter1"));
    truncated.resize(30);
    net_->injectDatagram(NETBIOS_PORT, ip(10, 1, 2, 7), 137, truncated);
    kernelAdvance(10);
    EXPECT_TRUE(net_->takeDatagrams().empty());

    net_->injectDatagram(NETBIOS_PORT, ip(10, 1, 2, 7), 1137, packet(0x1234, 0x0110, encoded("LAB-METER1")));
    kernelAdvance(10);
    auto answer = net_->takeDatagrams();
    ASSERT_EQ(answer.size(), 1u);
    const auto& a = answer[0].bytes;
    ASSERT_EQ(a.size(), size_t(NETBIOS_RESPONSE_LEN));
    EXPECT_EQ(answer[0].address, ip(10, 1, 2, 7));
    EXPECT_EQ(answer[0].port, 1137);
    EXPECT_EQ(be16(&a[0]), 0x1234);
    EXPECT_EQ(be16(&a[2]), 0x8500);
    EXPECT_EQ(be16(&a[6]), 1);
    EXPECT_EQ(std::vector<uint8_t>(a.begin() + 12, a.begin() + 46), encoded("lab-meter1"));
    EXPECT_EQ(be32(&a[50]), NETBIOS_QUERY_TTL);
    EXPECT_EQ(be32(&a[58]), ip(10, 1, 2, 3));

    // Another station's registration is refused.
    net_->injectDatagram(NETBIOS_PORT, ip(10, 1, 2, 8), 137, packet(0x0042, 0x2910, encoded("lab-meter1")));
    kernelAdvance(10);
    auto refusal = net_->takeDatagrams();
    ASSERT_EQ(refusal.size(), 1u);
    EXPECT_EQ(be16(&refusal[0].bytes[2]), 0xAD86);

    EXPECT_EQ(runTask([] { return stop_wins_server(); }), 0);
    auto releases = net_->takeDatagrams();
    ASSERT_EQ(releases.size(), 4u);
    for (auto& r : releases) EXPECT_EQ(be16(&r.bytes[2]), 0x3010);
    EXPECT_EQ(kmcbGetCurNetBIOSState(), 0);
    EXPECT_EQ(stop_wins_server(), -4);
}

// Careless or hostile datagrams for the own name: short, oversized or of
// the wrong shape, none is answered or acted on, and nothing is read past
// its end; the service goes on answering well-formed queries.
TEST_F(NetbiosTest, MalformedDatagramsAreDropped) {
    net_->setAddress(ip(10, 1, 2, 3), ip(255, 255, 255, 0));
    ASSERT_EQ(runTask([] { return start_wins_server("lab-meter1"); }), 0);
    net_->takeDatagrams();
    const std::vector<uint8_t> query = packet(0x1234, 0x0110, encoded("lab-meter1"));
    auto with = [](std::vector<uint8_t> p, size_t at, uint8_t value) {
        p[at] = value;
        return p;
    };
    auto cut = [](std::vector<uint8_t> p, size_t n) {
        p.resize(n);
        return p;
    };
    std::vector<uint8_t> registration = packet(0x0042, 0x2910, encoded("lab-meter1"));
    std::vector<uint8_t> conflict = packet(0x0042, 0xA807, encoded("lab-meter1"));
    conflict[5] = 0, conflict[7] = 1;  // an answer, no question
    std::vector<uint8_t> oversized = query;
    oversized.resize(NETBIOS_RECEIVE_LEN + 10, 0x41);
    const struct {
        const char* name;
        std::vector<uint8_t> datagram;
    } cases[] = {
        {"query without type and class", cut(query, 46)},
        {"query cut inside its class", cut(query, 49)},
        {"node status query (type NBSTAT)", with(query, 47, 0x21)},
        {"query of class other than IN", with(query, 49, 0x02)},
        {"query without a question count", with(query, 5, 0)},
        {"query longer than any name-service packet", oversized},
        {"datagram of the largest size", std::vector<uint8_t>(1500, 0xFF)},
        {"registration without type and class", cut(registration, 46)},
        {"conflict demand cut inside its record", cut(conflict, 50)},
        {"empty datagram", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net_->injectDatagram(NETBIOS_PORT, ip(10, 1, 2, 7), 137, c.datagram);
        kernelAdvance(10);
        EXPECT_TRUE(net_->takeDatagrams().empty());
    }
    net_->injectDatagram(NETBIOS_PORT, ip(10, 1, 2, 7), 137, query);
    kernelAdvance(10);
    auto answer = net_->takeDatagrams();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(be16(&answer[0].bytes[2]), 0x8500);
    EXPECT_EQ(runTask([] { return stop_wins_server(); }), 0);
}

TEST_F(NetbiosTest, ARefusalDuringRegistrationCountsOnlyForOurRequests) {
    net_->setAddress(ip(10, 1, 2, 3), ip(255, 255, 255, 0));
    int result = 99;
    taskSpawn("tStart", 100, 0, 20000,
              [](long r, long, long, long, long, long, long, long, long, long) {
                  *reinterpret_cast<int*>(r) = start_wins_server("lab-meter1");
                  return 0;
              },
              reinterpret_cast<long>(&result));
    kernelRunUntilIdle();
    uint8_t neg[12] = {0, 7, 0xAD, 0x86};
    net_->injectDatagram(NETBIOS_PORT, ip(10, 1, 2, 8), 137, std::vector<uint8_t>(neg, neg + 12));
    kernelAdvance(5);
    neg[1] = 1;
    net_->injectDatagram(NETBIOS_PORT, ip(10, 1, 2, 8), 137, std::vector<uint8_t>(neg, neg + 12));
    kernelAdvance(200);
    EXPECT_EQ(result, -11);
    EXPECT_EQ(events(), std::vector<int>{NET_EVENT_NETBIOS_REFUSED});
    EXPECT_EQ(kmcbGetCurNetBIOSState(), 0);
    EXPECT_EQ(stop_wins_server(), -4);
}

// A conflict demand is a station's claim to the name: from outside the
// subnet it is dropped; from inside, the name is registered again and the
// service goes on unless that registration is refused.
TEST_F(NetbiosTest, AConflictDemandOnlyChallengesTheName) {
    net_->setAddress(ip(10, 1, 2, 3), ip(255, 255, 255, 0));
    ASSERT_EQ(runTask([] { return start_wins_server("lab-meter1"); }), 0);
    net_->takeDatagrams();
    events().clear();
    std::vector<uint8_t> demand = packet(0x0042, 0xA807, encoded("lab-meter1"));
    demand[5] = 0, demand[7] = 1;  // an answer, no question
    demand.resize(62);
    const std::vector<uint8_t> query = packet(0x1234, 0x0110, encoded("lab-meter1"));
    auto answered = [&] {
        net_->injectDatagram(NETBIOS_PORT, ip(10, 1, 2, 7), 137, query);
        kernelAdvance(10);
        auto sent = net_->takeDatagrams();
        return sent.size() == 1 && be16(&sent[0].bytes[2]) == 0x8500;
    };

    for (int i = 0; i < 100; ++i) net_->injectDatagram(NETBIOS_PORT, ip(192, 0, 2, 9), 137, demand);
    kernelAdvance(10);
    EXPECT_TRUE(net_->takeDatagrams().empty());
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(answered());

    // From the subnet, nobody defending: the name is claimed again and kept.
    net_->injectDatagram(NETBIOS_PORT, ip(10, 1, 2, 8), 137, demand);
    kernelAdvance(10);
    auto claims = net_->takeDatagrams();
    ASSERT_EQ(claims.size(), 3u);
    for (auto& c : claims) EXPECT_EQ(be16(&c.bytes[2]), 0x2910);
    EXPECT_EQ(events(), std::vector<int>{NET_EVENT_NETBIOS_CONFLICT});
    kernelAdvance(2 * sysClkRateGet());
    EXPECT_TRUE(answered());
    EXPECT_EQ(kmcbGetCurNetBIOSState(), 1);

    // A refusal after the challenge's time, or of no registration of it, is nothing.
    std::vector<uint8_t> refusal = packet(be16(&claims[0].bytes[0]), 0xAD86, encoded("lab-meter1"));
    net_->injectDatagram(NETBIOS_PORT, ip(10, 1, 2, 8), 137, refusal);
    kernelAdvance(10);
    EXPECT_TRUE(answered());

    // A station that does hold the name refuses the new registration.
    events().clear();
    net_->injectDatagram(NETBIOS_PORT, ip(10, 1, 2, 8), 137, demand);
    kernelAdvance(10);
    claims = net_->takeDatagrams();
    ASSERT_EQ(claims.size(), 3u);
    refusal = packet(be16(&claims[1].bytes[0]), 0xAD86, encoded("lab-meter1"));
    net_->injectDatagram(NETBIOS_PORT, ip(10, 1, 2, 8), 137, refusal);
    kernelAdvance(10);
    EXPECT_EQ(events(), (std::vector<int>{NET_EVENT_NETBIOS_CONFLICT, NET_EVENT_NETBIOS_REFUSED}));
    net_->injectDatagram(NETBIOS_PORT, ip(10, 1, 2, 7), 137, query);
    kernelAdvance(10);
    EXPECT_TRUE(net_->takeDatagrams().empty());
    EXPECT_EQ(runTask([] { return stop_wins_server(); }), 0);
}
