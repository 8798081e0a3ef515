// The address configuration on a real interface: a network namespace for
// the instrument and one for its peer, joined by a veth pair, with dnsmasq
// as the DHCP server in the peer's namespace.  Needs root; skipped otherwise.
#include "platform/net/net_namespace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>
#include <vector>

#include "bsp/board_support.h"
#include "bsp/lan/lan_config.h"
#include "bsp/lan/net_start.h"
#include "bsp/nv_store.h"
#include "platform/board_host.h"
#include "platform/host_config.h"
#include "platform/kernel.h"

namespace {

// Packs an address with its first octet in the top byte, so addresses compare in numeric order and
// the range checks below work: ip(192, 168, 77, 50) is 0xC0A84D32.
constexpr uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d) { return a << 24 | b << 16 | c << 8 | d; }

struct ArpSeen {
    int op;
    uint32_t sender, target;
};
// Guards arpSeen, which the input hook fills while a test runs; SetUp and the test's count take it
// too.
std::mutex arpMutex;
std::vector<ArpSeen> arpSeen;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The offsets are those of ARP over Ethernet: a 14-byte header and 28 bytes of ARP make 42. Byte
// 21 is the low byte of the operation, 28 starts the sender's IP address and 38 the target's. The
// EtherType is not looked at, so longer frames of other kinds are recorded as well.
bool recordArp(const uint8_t* frame, int length) {
    if (length < 42) return false;
    std::lock_guard<std::mutex> g(arpMutex);
    arpSeen.push_back({frame[21], be32(frame + 28), be32(frame + 38)});
    return false;
}

// True only if the shell command exits with status 0; its output is discarded, so a failing step
// shows only as false.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

// The A names belong to the instrument and the B names to the peer. SetUp builds the link, the
// kernel and the instrument's stack, but leaves the instrument's interface without an IPv4
// address, since obtaining one is what the tests exercise.
class NetNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GoogleTest calls TearDown even after a skip or a fatal failure here, so TearDown has to
        // cope with a SetUp that stopped at any step.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
        {
            std::lock_guard<std::mutex> g(arpMutex);
            arpSeen.clear();  // the frames of an earlier run are not this run's
        }
        // At most five digits, so that an interface name such as dvA94303 stays within Linux's
        // limit of 15 characters.
        std::string id = std::to_string(::getpid() % 100000);
        nsA_ = "duolanA" + id;
        nsB_ = "duolanB" + id;
        ifA_ = "dvA" + id;
        ifB_ = "dvB" + id;
        if (!run("ip netns add " + nsA_)) GTEST_SKIP() << "cannot create network namespaces";
        // Set as soon as the first namespace exists, so that TearDown also cleans up when a later
        // step fails.
        created_ = true;
        ASSERT_TRUE(run("ip netns add " + nsB_));
        ASSERT_TRUE(run("ip link add " + ifA_ + " netns " + nsA_ + " type veth peer name " + ifB_ + " netns " + nsB_));
        ASSERT_TRUE(run("ip -n " + nsB_ + " addr add 192.168.77.1/24 dev " + ifB_));
        ASSERT_TRUE(run("ip -n " + nsB_ + " link set " + ifB_ + " up"));
        ASSERT_TRUE(run("ip -n " + nsA_ + " link set " + ifA_ + " address 02:00:00:00:0a:01 up"));

        dir_ = std::filesystem::temp_directory_path() / ("duo_netns_" + id);
        // A directory left by an earlier process with the same id would otherwise bring its stored
        // state into this run.
        std::filesystem::remove_all(dir_);
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Real);
        sysHwInitReset();
        boardHostReset();
        sysHwInit();
        sysHwInit2();
        bootParamsReset();
        netStartReset();
        const char mac[6] = {0x02, 0x00, 0x00, 0x00, 0x0a, 0x01};
        // The same address the veth end was given above, so the stored configuration and the wire
        // agree.
        sysNvRamSet(mac, 6, NV_MAC_ADDRESS);
        char line[NV_BOOT_LINE_SIZE] = {};
        std::strcpy(line, "emac(0,0)host:vxWorks e=10.1.2.3 tn=lab-meter1 f=0x40");
        sysNvRamSet(line, NV_BOOT_LINE_SIZE, NV_BOOT_LINE);
        stack_ = netNamespaceStackCreate(nsA_, ifA_);
        ASSERT_NE(stack_, nullptr);
        // Only a raw pointer is handed over; stack_ keeps the ownership. TearDown therefore sets
        // the pointer to null before it destroys the stack.
        netStackSet(stack_.get());
    }

    void TearDown() override {
        if (kernelRunning()) {
            // With the real clock a tick must not be pending while the
            // kernel shuts down: the delay takes the one due now.
            taskDelay(1);
            kernelShutdown();
        }
        stopDnsmasq();
        netStackSet(nullptr);
        stack_.reset();
        bootParamsReset();
        if (created_) {
            run("ip netns del " + nsA_);
            run("ip netns del " + nsB_);
        }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // Returns true only once the log shows the DHCP range, after at most 100 waits of 50 ms, about
    // 5 s. The server stays in the foreground and "ip netns exec" replaces itself with it, so the
    // child's pid is the server's own and stopDnsmasq can signal it directly.
    bool startDnsmasq() {
        if (!std::filesystem::exists("/usr/sbin/dnsmasq")) return false;
        log_ = (dir_ / "dnsmasq.log").string();
        std::string leases = (dir_ / "dnsmasq.leases").string();
        pid_t pid = ::fork();
        if (pid == 0) {
            std::string logArg = "--log-facility=" + log_, leaseArg = "--dhcp-leasefile=" + leases,
                        ifArg = "--interface=" + ifB_;
            ::execl("/usr/sbin/ip", "ip", "netns", "exec", nsB_.c_str(), "/usr/sbin/dnsmasq", "--keep-in-foreground",
                    "--no-resolv", "--no-hosts", "--port=0", "--bind-interfaces", ifArg.c_str(),
                    "--dhcp-range=192.168.77.50,192.168.77.60,255.255.255.0,1h", "--dhcp-option=3,192.168.77.1",
                    "--dhcp-option=6,192.168.77.1", "--log-dhcp", "--no-ping", logArg.c_str(), leaseArg.c_str(),
                    "--pid-file=", "--user=root", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        dnsmasq_ = pid;
        // Ready once it has written its start-up lines (bounded).
        for (int i = 0; i < 100 && dnsmasqLog().find("DHCP, IP range") == std::string::npos; ++i) ::usleep(50000);
        return dnsmasqLog().find("DHCP, IP range") != std::string::npos;
    }

    void stopDnsmasq() {
        // Also covers a failed fork, which leaves -1 here: kill with pid -1 would signal every
        // process it may reach.
        if (dnsmasq_ <= 0) return;
        ::kill(dnsmasq_, SIGTERM);
        int status = 0;
        // Polls for up to 2 s. A waitpid that returns the pid has already reaped the child, so the
        // next one fails with -1 and the SIGKILL branch is skipped; 0 there means the server is
        // still running.
        for (int i = 0; i < 100 && ::waitpid(dnsmasq_, &status, WNOHANG) == 0; ++i) ::usleep(20000);
        if (::waitpid(dnsmasq_, &status, WNOHANG) == 0) {
            ::kill(dnsmasq_, SIGKILL);
            ::waitpid(dnsmasq_, &status, 0);
        }
        dnsmasq_ = -1;
    }

    // Reads the whole file afresh on each call, as the server keeps appending. A log that does not
    // exist yet gives an empty string, which the polling loop takes as not ready.
    std::string dnsmasqLog() {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // ipSetup in a task of the instrument; bounded wait.
    int runIpSetup() {
        // Lives on this function's stack and reaches the task as a long, because the task's entry
        // is a captureless lambda. The initial -99 remains if ipSetup never returns, so the
        // callers' check for 0 fails.
        struct Job {
            int result = -99;
            SEM_ID done;
        } job{-99, semBCreate(SEM_Q_FIFO, SEM_EMPTY)};
        TASK_ID task = taskSpawn("tNetStart", 100, 0, 20000,
                  [](long a, long, long, long, long, long, long, long, long, long) {
                      auto* j = reinterpret_cast<Job*>(a);
                      j->result = ipSetup(kmcbGetBootParams());
                      semGive(j->done);
                      return 0;
                  },
                  reinterpret_cast<long>(&job));
        // The timeout counts ticks, so 60 times the clock rate is one minute.
        EXPECT_EQ(semTake(job.done, 60 * sysClkRateGet()), OK);
        // Let the task end before the kernel goes (bounded).
        for (int i = 0; i < 100 && taskIdVerify(task) == OK; ++i) taskDelay(1);
        return job.result;
    }

    std::string nsA_, nsB_, ifA_, ifB_, log_;
    bool created_ = false;
    pid_t dnsmasq_ = -1;
    std::filesystem::path dir_;
    std::unique_ptr<NetStack> stack_;
};

TEST_F(NetNamespaceTest, TheInstrumentGetsItsLeaseAskingForItsOptions) {
    if (!startDnsmasq()) GTEST_SKIP() << "dnsmasq is not available (Debian package dnsmasq-base)";
    unsigned char flags = NETFLAG_DHCP | NETFLAG_DYNAMIC_DNS;
    sysNvRamSet(reinterpret_cast<const char*>(&flags), 1, NV_NETWORK_FLAGS);
    ASSERT_EQ(runIpSetup(), 0) << dnsmasqLog();
    EXPECT_EQ(kmcbNet.ipConfigMethod, 4);
    uint32_t a = netStack()->address();
    // The bounds are the first and last address of the --dhcp-range given to the server.
    EXPECT_GE(a, ip(192, 168, 77, 50));
    EXPECT_LE(a, ip(192, 168, 77, 60));
    EXPECT_EQ(netStack()->mask(), ip(255, 255, 255, 0));
    EXPECT_EQ(netStack()->defaultGateway(), ip(192, 168, 77, 1));
    std::string log = dnsmasqLog();
    EXPECT_NE(log.find("DHCPACK"), std::string::npos);
    EXPECT_NE(log.find("lab-meter1"), std::string::npos);
    // Number, colon and name is how dnsmasq logs the options a client requests. Option 47 is not
    // among those configured on the server, so its entry reflects the request.
    for (const char* option : {"3:router", "6:dns-server", "28:broadcast", "47:netbios-scope"})
        EXPECT_NE(log.find(option), std::string::npos) << option;
}

TEST_F(NetNamespaceTest, WithoutADhcpServerAutoIpProbesAndAvoidsAnAddressInUse) {
    // The peer holds the link-local address the instrument used last time.
    ASSERT_TRUE(run("ip -n " + nsB_ + " addr add 169.254.77.77/16 dev " + ifB_));
    std::unique_ptr<NetStack> peer = netNamespaceStackCreate(nsB_, ifB_);
    ASSERT_NE(peer, nullptr);
    peer->setInputHook(recordArp);
    kmcbSetAutoIPAddress(ip(169, 254, 77, 77));
    // No server is started in this test, so DHCP gets no answer and the configuration has to fall
    // back to AutoIP.
    unsigned char flags = NETFLAG_DHCP | NETFLAG_AUTOIP;
    sysNvRamSet(reinterpret_cast<const char*>(&flags), 1, NV_NETWORK_FLAGS);
    ASSERT_EQ(runIpSetup(), 0);
    EXPECT_EQ(kmcbNet.ipConfigMethod, 3);
    uint32_t a = netStack()->address();
    EXPECT_NE(a, ip(169, 254, 77, 77));
    EXPECT_GE(a, ip(169, 254, 1, 0));
    EXPECT_LE(a, ip(169, 254, 254, 255));
    EXPECT_EQ(kmcbGetNvAutoIPAddress(), a);
    // What the peer saw on the wire: probes for both, announcements of the new one.
    peer.reset();
    std::lock_guard<std::mutex> g(arpMutex);
    // Operation 1 with sender 0 is a probe, a request that claims no address yet; operation 2 with
    // sender equal to target is an announcement. The exact match also drops unrelated frames the
    // hook recorded.
    auto count = [&](int op, uint32_t sender, uint32_t target) {
        int n = 0;
        for (auto& f : arpSeen) n += f.op == op && f.sender == sender && f.target == target;
        return n;
    };
    EXPECT_GE(count(1, 0, ip(169, 254, 77, 77)), 1);
    EXPECT_EQ(count(1, 0, a), 4);
    EXPECT_EQ(count(2, a, a), 2);
}
