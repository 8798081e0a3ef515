#include "src/lan/ftp_ctrl.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "platform/net/ftp_server.h"
#include "tests/src/lan/lan_manager_fixture.h"
#include "tests/support/file_size_limit.h"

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
        std::string command = "/usr/bin/python3 " FTP_CLIENT_SCRIPT " " + std::to_string(hostPort(21)) + " '" + user +
                              "' '" + password + "' " + scenario + " 2>&1";
        std::thread t([&] {
            FILE* p = ::popen(command.c_str(), "r");
            char line[512];
            while (p != nullptr && std::fgets(line, sizeof line, p) != nullptr) out += line;
            if (p != nullptr) ::pclose(p);
            done = true;
            semGive(wake);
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
