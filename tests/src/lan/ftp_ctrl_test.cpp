#include "src/lan/ftp_ctrl.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "platform/net/ftp_server.h"
#include "tests/src/lan/lan_manager_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/source_dir.h"

class FtpCtrlTest : public LanManagerTest {
protected:
    void SetUp() override {
        LanManagerTest::SetUp();
        lanManager = new LanManager;
        kernelAdvance(600);
        lanManager->ProcessStoredEvents();
        ftp_ = new FTPCtrl("/tffs", 2);
        root_ = hostStatePath("tffs");
    }
    void TearDown() override {
        ftp_->Stop();
        kernelRunUntilIdle();
        LanManagerTest::TearDown();
        delete ftp_;
    }

    // Runs the client script while the kernel serves it; its output lines.
    std::vector<std::string> client(const std::string& scenario, const std::string& user, const std::string& password) {
        std::string out;
        std::atomic<bool> done{false};
        // A task the client thread wakes when it is through, so that the
        // kernel looks at `done` again.
        SEM_ID wake = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        taskSpawn("tWake", 250, 0, 4000,
                  [](long sem, long, long, long, long, long, long, long, long, long) {
                      return semTake(reinterpret_cast<SEM_ID>(sem), WAIT_FOREVER) == OK ? 0 : 1;
                  },
                  reinterpret_cast<long>(wake));
        std::string command = "/usr/bin/python3 " + sourceDir() + "/tests/src/lan/ftp_client.py " +
                              std::to_string(hostPort(21)) + " '" + user + "' '" + password + "' " + scenario + " 2>&1";
        std::thread t([&] {
            FILE* p = ::popen(command.c_str(), "r");
            char line[512];
            while (p != nullptr && std::fgets(line, sizeof line, p) != nullptr) out += line;
            if (p != nullptr) ::pclose(p);
            // The give first: this thread's kernel call needs the CPU, which
            // the test's thread keeps once it has seen `done` and joins.
            semGive(wake);
            done = true;
        });
        // The clock runs while the client is quiet (a refused login is
        // answered after a delay), about ten times faster than the host's.
        bool finished = false;
        for (int quiet = 0; !finished && quiet < 300; ++quiet) {
            finished = kernelRunUntil([&] { return done.load(); }, 100);
            if (!finished) kernelAdvance(sysClkRateGet());
        }
        t.join();
        EXPECT_TRUE(finished);
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    FTPCtrl* ftp_ = nullptr;
    std::string root_;
};

TEST_F(FtpCtrlTest, StartsWithTheNetworkAndStopsForARestart) {
    EXPECT_FALSE(ftp_->IsActive());
    lanManager->Notify(LanSubject::EVENT_NETWORK_INITIALISED);
    EXPECT_TRUE(ftp_->IsActive());
    lanManager->Notify(LanSubject::EVENT_NETWORK_INITIALISED);
    EXPECT_TRUE(ftp_->IsActive());
    lanManager->Notify(LanSubject::EVENT_NETWORK_RESTARTING);
    EXPECT_FALSE(ftp_->IsActive());
    lanManager->Notify(LanSubject::EVENT_NETWORK_RESTARTING);
    EXPECT_FALSE(ftp_->IsActive());
    lanManager->Notify(LanSubject::EVENT_NETWORK_RESTARTED);
    EXPECT_TRUE(ftp_->IsActive());
}

TEST_F(FtpCtrlTest, LoginNeedsTheExactStoredUserAndPassword) {
    EXPECT_EQ(FTPCtrl::LoginUserVerify("meter", "Secret9"), OK);
    EXPECT_EQ(FTPCtrl::LoginUserVerify("meter", "secret9"), ERROR);
    EXPECT_EQ(FTPCtrl::LoginUserVerify("Meter", "Secret9"), ERROR);
    EXPECT_EQ(FTPCtrl::LoginUserVerify("meter", "Secret99"), ERROR);
    EXPECT_EQ(FTPCtrl::LoginUserVerify("meter", ""), ERROR);
    kmcbSetFTPPassword("");
    EXPECT_EQ(FTPCtrl::LoginUserVerify("meter", ""), ERROR);
    kmcbSetFTPUserName("");
    EXPECT_EQ(FTPCtrl::LoginUserVerify("", ""), ERROR);
}

TEST_F(FtpCtrlTest, AClientStoresListsAndRetrievesInsideTheFlashRoot) {
    std::filesystem::create_directory_symlink("/etc", std::filesystem::path(root_) / "outside");
    ASSERT_TRUE(ftp_->Start());
    std::vector<std::string> expected = {
        "login ok 230",      "stor ok 226",       "nlst ok hello.txt,outside", "list ok 226",
        "listing hello.txt", "retr ok 226",       "content power_meter",       "size ok 12",
        "mkd ok /sub",       "cwd ok 250",        "pwd ok /sub",               "cdup ok 250",
        "escape refused 550", "absolute refused 550", "symlink refused 550",  "cwdout refused 550",
        "rmd ok 250",        "dele ok 250",
    };
    EXPECT_EQ(client("session", "meter", "Secret9"), expected);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root_) / "hello.txt"));
}

// An upload takes the old file's place only when all of it is stored; a
// replacement under way is neither listed nor a name a client may use.
TEST_F(FtpCtrlTest, AnUploadTheDiskRefusesKeepsTheOldFile) {
    std::filesystem::create_directories(root_);
    std::ofstream(std::filesystem::path(root_) / ".kept.txt~new-Zz0000") << "an upload under way";
    ASSERT_TRUE(ftp_->Start());
    EXPECT_EQ(client("replace", "meter", "Secret9"),
              (std::vector<std::string>{"login ok 230", "stor ok 226", "nlst ok kept.txt", "reserved refused 553"}));
    {
        FileSizeLimit full(16384);
        EXPECT_EQ(client("big", "meter", "Secret9"),
                  (std::vector<std::string>{"login ok 230", "stor refused 451", "retr ok 226", "content old_contents"}));
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".kept.txt~new-Zz0000", "kept.txt"}));
}

TEST_F(FtpCtrlTest, WrongOrMissingCredentialsAndAThirdClientAreRefused) {
    ASSERT_TRUE(ftp_->Start());
    EXPECT_EQ(client("login", "meter", "secret9"),
              (std::vector<std::string>{"login refused 530", "nlst refused 530"}));
    EXPECT_EQ(client("clients", "meter", "Secret9"),
              (std::vector<std::string>{"first ok 230", "second ok 230", "third refused 421"}));
    kmcbSetFTPPassword("");
    EXPECT_EQ(client("login", "meter", ""), (std::vector<std::string>{"login refused 530", "nlst refused 530"}));
}

// ---- the limits a client meets, through raw sockets on the virtual clock ----------------

namespace {

// A connection to the server from `from` (127.0.0.1 when null), with a small
// receive buffer when asked, so that a client that stops reading is seen soon.
int dial(int port, const char* from = nullptr, int receiveBuffer = 0) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval guard{10, 0};   // a reply that never comes fails the read, not the test run
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    if (receiveBuffer > 0) ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (from != nullptr) {
        ::inet_pton(AF_INET, from, &a.sin_addr);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    a.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    KernelBlockingScope io;
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

void say(int s, const std::string& text) { ::send(s, text.data(), text.size(), MSG_NOSIGNAL); }

// Bytes until the server closes (or the guard runs out).
std::string drain(int s) {
    std::string got;
    char b[65536];
    KernelBlockingScope io;
    for (ssize_t n; (n = ::recv(s, b, sizeof b, 0)) > 0;) got.append(b, size_t(n));
    return got;
}

class Control {
public:
    explicit Control(int port) : fd_(dial(port)) {}
    ~Control() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The next reply line without its line end; "" when the server closed.
    std::string reply() {
        for (;;) {
            auto nl = pending_.find("\r\n");
            if (nl != std::string::npos) {
                std::string line = pending_.substr(0, nl);
                pending_.erase(0, nl + 2);
                return line;
            }
            char b[512];
            ssize_t n;
            {
                KernelBlockingScope io;
                n = ::recv(fd_, b, sizeof b, 0);
            }
            if (n <= 0) return "";
            pending_.append(b, size_t(n));
        }
    }
    std::string code() { return reply().substr(0, 3); }
    std::string ask(const std::string& command) {
        say(fd_, command + "\r\n");
        return code();
    }
    bool logIn() { return code() == "220" && ask("USER meter") == "331" && ask("PASS Secret9") == "230"; }
    // The server's passive port.
    int passive() {
        say(fd_, "PASV\r\n");
        std::string r = reply();
        unsigned h[4], p[2];
        if (std::sscanf(r.c_str(), "227 Entering Passive Mode (%u,%u,%u,%u,%u,%u)", &h[0], &h[1], &h[2], &h[3],
                        &p[0], &p[1]) != 6)
            return -1;
        return int(p[0] * 256 + p[1]);
    }
    // True when the server has closed the connection (after any last lines).
    bool closedByServer() {
        while (!reply().empty()) {
        }
        return true;
    }
    int fd() const { return fd_; }

private:
    int fd_;
    std::string pending_;
};

int ticks(int seconds) { return seconds * sysClkRateGet(); }

// Uploads `size` bytes as `name` in segments of `segment` bytes (each sent on
// its own); the reply code that ends the upload (or refuses it).
std::string upload(Control& control, const std::string& name, size_t size, size_t segment = 65536) {
    int data = dial(control.passive());
    int one = 1;
    ::setsockopt(data, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    say(control.fd(), "STOR " + name + "\r\n");
    std::string first = control.code();
    if (first != "150") {
        ::close(data);
        return first;
    }
    std::string bytes(size, 'u');
    {
        KernelBlockingScope io;
        for (size_t at = 0; at < size; at += segment)
            ::send(data, bytes.data() + at, std::min(segment, size - at), MSG_NOSIGNAL);
    }
    ::close(data);
    return control.code();
}

}  // namespace

// A client that never logs in, or falls silent after logging in, is sent
// away when its time is up, and not a tick before; the places it held are
// free again.
TEST_F(FtpCtrlTest, SilentClientsAreSentAwayWhenTheirTimeIsUp) {
    ASSERT_TRUE(ftp_->Start());
    int port = hostPort(21);
    struct Case {
        const char* name;
        bool logIn;
        int limit;
        const char* probeReply;   // to a NOOP just before the limit
        const char* farewell;
    };
    for (Case k : {Case{"never logs in", false, FTPCtrl::LOGIN_TIME_LIMIT, "530", "421 Login time limit"},
                   Case{"idle", true, FTPCtrl::IDLE_TIME_LIMIT, "200", "421 Idle time limit"}}) {
        SCOPED_TRACE(k.name);
        Control first(port), second(port);
        if (k.logIn) {
            ASSERT_TRUE(first.logIn());
            ASSERT_TRUE(second.logIn());
        } else {
            ASSERT_EQ(first.code(), "220");
            ASSERT_EQ(second.code(), "220");
        }
        EXPECT_EQ(Control(port).code(), "421");   // both places are taken
        kernelAdvance(ticks(k.limit) - 1);
        EXPECT_EQ(first.ask("NOOP"), k.probeReply);
        kernelAdvance(1);
        EXPECT_EQ(second.reply().rfind(k.farewell, 0), 0u);
        EXPECT_TRUE(second.closedByServer());
        // The NOOP did not move the login limit; it restarted the idle one.
        if (!k.logIn) {
            EXPECT_EQ(first.reply().rfind(k.farewell, 0), 0u);
        }
        kernelAdvance(ticks(k.limit));
        EXPECT_TRUE(first.closedByServer());
        Control next(port);
        EXPECT_TRUE(next.logIn());
        EXPECT_EQ(next.ask("QUIT"), "221");
        // Its place is free once the server has closed the connection: the
        // next case takes both places again.
        EXPECT_TRUE(next.closedByServer());
    }
}

// A download the client stops reading: ABOR ends it at once and the session
// goes on; a client that closes its control connection loses the session and
// its place; a client that just stops is cut off at the stall limit.
TEST_F(FtpCtrlTest, ADownloadTheClientStopsReadingEndsAndFreesItsPlace) {
    // More than the socket buffers of both ends hold.
    std::filesystem::create_directories(root_);
    std::ofstream(std::filesystem::path(root_) / "big.bin") << std::string(32u << 20, 'p');
    ASSERT_TRUE(ftp_->Start());
    int port = hostPort(21);
    enum class Stop { Abort, Leave, Stall };
    for (Stop how : {Stop::Abort, Stop::Leave, Stop::Stall}) {
        SCOPED_TRACE(int(how));
        auto control = std::make_unique<Control>(port);
        ASSERT_TRUE(control->logIn());
        int data = dial(control->passive(), nullptr, 4096);
        ASSERT_GE(data, 0);
        say(control->fd(), "RETR big.bin\r\n");
        ASSERT_EQ(control->code(), "150");
        if (how == Stop::Abort) {
            // As clients send it: Telnet IP and Synch, then the command.
            say(control->fd(), "\xff\xf4\xff\xf2" "ABOR\r\n");
            EXPECT_EQ(control->code(), "426");
            EXPECT_EQ(control->code(), "226");
            EXPECT_LT(drain(data).size(), size_t(32u << 20));
            EXPECT_EQ(control->ask("NOOP"), "200");
        } else if (how == Stop::Leave) {
            ::shutdown(control->fd(), SHUT_WR);
            EXPECT_TRUE(control->closedByServer());
            EXPECT_LT(drain(data).size(), size_t(32u << 20));
        } else {
            // The clock may be moved while the server still fills the
            // buffers; it is moved again until the server has waited long
            // enough on a full one.
            std::string reply;
            for (int round = 0; round < 5 && reply.empty(); ++round) {
                kernelAdvance(ticks(FTPCtrl::DATA_STALL_LIMIT));
                pollfd p{control->fd(), POLLIN, 0};
                KernelBlockingScope io;
                if (::poll(&p, 1, 2000) == 1) reply = control->reply();
            }
            EXPECT_EQ(reply.rfind("426 Data connection stalled", 0), 0u) << reply;
            EXPECT_LT(drain(data).size(), size_t(32u << 20));
            EXPECT_EQ(control->ask("NOOP"), "200");
        }
        ::close(data);
        if (how != Stop::Leave) {
            EXPECT_EQ(control->ask("QUIT"), "221");
            EXPECT_TRUE(control->closedByServer());
        }
        control.reset();
        // Both places can be had again.  They are given back before the next
        // round: the server frees a place before it closes the connection.
        Control a(port), b(port);
        EXPECT_TRUE(a.logIn());
        EXPECT_TRUE(b.logIn());
        EXPECT_EQ(a.ask("QUIT"), "221");
        EXPECT_EQ(b.ask("QUIT"), "221");
        EXPECT_TRUE(a.closedByServer());
        EXPECT_TRUE(b.closedByServer());
    }
}

// The client's data connection is the one from the client's address: another
// host that connects to the passive port first gets nothing.
TEST_F(FtpCtrlTest, APassiveDataConnectionFromAnotherAddressIsRefused) {
    std::filesystem::create_directories(root_);
    std::ofstream(std::filesystem::path(root_) / "secret.txt") << "calibration";
    ASSERT_TRUE(ftp_->Start());
    Control control(hostPort(21));
    ASSERT_TRUE(control.logIn());
    int dataPort = control.passive();
    int intruder = dial(dataPort, "127.0.0.2");
    ASSERT_GE(intruder, 0);
    say(control.fd(), "RETR secret.txt\r\n");
    EXPECT_EQ(control.code(), "150");
    EXPECT_EQ(drain(intruder), "");
    ::close(intruder);
    int data = dial(dataPort);
    ASSERT_GE(data, 0);
    EXPECT_EQ(drain(data), "calibration");
    ::close(data);
    EXPECT_EQ(control.code(), "226");
}

// A refused login is answered only after the delay, and the connection is
// closed after the last try; a right login within the tries is accepted at
// once.
TEST_F(FtpCtrlTest, RefusedLoginsAreAnsweredLateAndEndTheConnectionAfterTheLastTry) {
    ASSERT_TRUE(ftp_->Start());
    auto readable = [](int fd) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    };
    auto refusal = [&](Control& c, const std::string& password) {
        EXPECT_EQ(c.ask("USER meter"), "331");
        say(c.fd(), "PASS " + password + "\r\n");
        // No answer while the clock stands still (the server meanwhile takes
        // the command and starts its delay), nor a tick before the delay.
        EXPECT_FALSE(kernelRunUntil([&] { return readable(c.fd()); }, 200));
        kernelAdvance(ticks(FTPCtrl::FAILED_LOGIN_DELAY) - 1);
        EXPECT_FALSE(readable(c.fd()));
        kernelAdvance(1);
        return c.code();
    };
    Control control(hostPort(21));
    ASSERT_EQ(control.code(), "220");
    for (int i = 1; i < FTPCtrl::LOGIN_TRIES; ++i) EXPECT_EQ(refusal(control, "secret9"), "530");
    EXPECT_EQ(control.ask("USER meter"), "331");
    EXPECT_EQ(control.ask("PASS Secret9"), "230");   // the clock has not moved

    Control guesser(hostPort(21));
    ASSERT_EQ(guesser.code(), "220");
    for (int i = 1; i <= FTPCtrl::LOGIN_TRIES; ++i)
        EXPECT_EQ(refusal(guesser, "guess" + std::to_string(i)), i < FTPCtrl::LOGIN_TRIES ? "530" : "421");
    EXPECT_TRUE(guesser.closedByServer());
}

// The flash folder holds so much: an upload that would take it past the
// limit is refused with 552 and keeps the old file; a replacement counts the
// room of the file it replaces.
TEST_F(FtpCtrlTest, AnUploadBeyondTheFlashFolderLimitIsRefused) {
    std::filesystem::path root(root_);
    std::filesystem::create_directories(root / "save");
    const uint64_t limit = FTPCtrl::FLASH_FOLDER_LIMIT;
    std::ofstream(root / "save" / "filler.bin") << std::string(limit - 3000, 'f');
    std::ofstream(root / "kept.txt") << std::string(1000, 'k');
    ASSERT_TRUE(ftp_->Start());
    Control control(hostPort(21));
    ASSERT_TRUE(control.logIn());
    struct Case {
        const char* name;
        size_t size;
        const char* reply;
    };
    for (Case k : {Case{"new.bin", 2001, "552"}, Case{"kept.txt", 3001, "552"}, Case{"kept.txt", 3000, "226"},
                   Case{"new.bin", 1, "552"}, Case{"kept.txt", 10, "226"}, Case{"new.bin", 2990, "226"}}) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.size));
        EXPECT_EQ(upload(control, k.name, k.size), k.reply);
    }
    EXPECT_EQ(std::filesystem::file_size(root / "kept.txt"), 10u);
    EXPECT_EQ(std::filesystem::file_size(root / "new.bin"), 2990u);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept.txt", "new.bin", "save"}));
}

// The folder's total follows deletes and replacements, an upload trickled
// one byte a segment is counted like any other, and a file the instrument
// writes itself into the folder is counted from the next upload on.
TEST_F(FtpCtrlTest, TheFlashFolderTotalFollowsEveryChange) {
    std::filesystem::path root(root_);
    std::filesystem::create_directories(root / "save");
    const uint64_t limit = FTPCtrl::FLASH_FOLDER_LIMIT;
    std::ofstream(root / "save" / "filler.bin") << std::string(limit - 3000, 'f');
    ASSERT_TRUE(ftp_->Start());
    Control control(hostPort(21));
    ASSERT_TRUE(control.logIn());
    struct Step {
        const char* command;   // "STOR <name> <size> <segment>" or a command sent as it is
        const char* reply;
    };
    const Step steps[] = {
        {"STOR a.bin 2000 65536", "226"}, {"STOR b.bin 1001 65536", "552"}, {"DELE a.bin", "250"},
        {"STOR b.bin 2999 1", "226"},     {"STOR b.bin 3000 7", "226"},     {"STOR c.bin 1 1", "552"},
        {"DELE b.bin", "250"},            {"WRITE 1000", ""},                {"STOR d.bin 2001 65536", "552"},
        {"STOR d.bin 2000 65536", "226"},
    };
    for (const Step& k : steps) {
        SCOPED_TRACE(k.command);
        char name[64] = {};
        size_t size = 0, segment = 0;
        if (std::sscanf(k.command, "STOR %63s %zu %zu", name, &size, &segment) == 3) {
            EXPECT_EQ(upload(control, name, size, segment), k.reply);
        } else if (std::sscanf(k.command, "WRITE %zu", &size) == 1) {
            std::ofstream(root / "save" / "state.sta") << std::string(size, 's');   // as a save would
        } else {
            EXPECT_EQ(control.ask(k.command), k.reply);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(root / "a.bin"));
    EXPECT_FALSE(std::filesystem::exists(root / "b.bin"));
    EXPECT_EQ(std::filesystem::file_size(root / "d.bin"), 2000u);
}

// A command line longer than the server holds is answered 500 and dropped up
// to its end; the session goes on, and so does one that sends it in pieces.
TEST_F(FtpCtrlTest, ACommandLineTooLongIsAnsweredAndTheSessionKept) {
    ASSERT_TRUE(ftp_->Start());
    Control control(hostPort(21));
    ASSERT_TRUE(control.logIn());
    for (size_t size : {size_t(4097), size_t(5000), size_t(20000)}) {
        SCOPED_TRACE(size);
        const std::string line = "SIZE " + std::string(size, 'n') + "\r\n";
        for (size_t at = 0; at < line.size(); at += 1500) say(control.fd(), line.substr(at, 1500));
        EXPECT_EQ(control.code(), "500");
        EXPECT_EQ(control.ask("NOOP"), "200");
    }
    EXPECT_EQ(control.ask("PWD"), "257");
}
