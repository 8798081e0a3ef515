// The built duofw program: boots, prints its banner and start-up progress,
// and ends cleanly on SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/utils/build_stamp.h"
#include "tests/support/free_ports.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// duofw as a child process with its stdout and stderr on one pipe and its
// standard input on another.
class Duofw {
public:
    // If a pipe cannot be made, pid_ stays -1 and started() is false. A failed exec shows up
    // differently: started() is true, but the output ends at once and the exit status is 127.
    explicit Duofw(const std::vector<std::string>& args) {
        int fds[2], in[2];
        // Close-on-exec drops the original pipe ends in the child, while the dup2 copies on 0, 1
        // and 2 stay open. Without it the child would hold the write end of its own input and
        // never see that input end.
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            // The vector borrows the strings of args, which outlive the exec call. execv needs the
            // closing null pointer.
            std::vector<char*> argv{const_cast<char*>(DUOFW_PATH)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(DUOFW_PATH, argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        ::close(in[0]);
        // The parent has closed its copy of the write end, so read() can return 0 once the child's
        // side is gone. Both readSome and waitExit depend on that.
        fd_ = fds[0];
        input_ = in[1];
    }
    // A failed ASSERT leaves the test early with the child still running. SIGKILL cannot be
    // caught, so the waitpid after it returns. A child already reaped is not signalled, as its pid
    // may belong to another process by then.
    ~Duofw() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) ::close(fd_);
        closeInput();
    }

    // Types a line on duofw's standard input.
    bool type(const std::string& line) {
        std::string text = line + "\n";
        // A partial write counts as failure.
        return ::write(input_, text.data(), text.size()) == ssize_t(text.size());
    }
    void closeInput() {
        if (input_ >= 0) ::close(input_);
        // Resetting to -1 lets the destructor call this again without closing a descriptor number
        // that has since been reused.
        input_ = -1;
    }

    // Reads until `text` appears in the output (at or after `from`), the
    // output ends or the time is up.
    bool waitFor(const std::string& text, std::chrono::seconds limit, size_t from = 0) {
        auto deadline = Clock::now() + limit;
        // Searches the whole text collected so far, so a match split over two reads is found, and
        // one that arrived earlier returns without reading.
        while (output_.find(text, from) == std::string::npos) {
            if (!readSome(deadline)) return false;
        }
        return true;
    }

    // Reads to the end of the output, then collects the exit status.
    bool waitExit(std::chrono::seconds limit, int* status) {
        auto deadline = Clock::now() + limit;
        // Draining the pipe while waiting keeps a talkative child from blocking on a full pipe and
        // never exiting.
        while (readSome(deadline)) {
        }
        // The loop also stops when time is up. In that case the child is not reaped and status is
        // left untouched; the destructor then kills it.
        if (!eof_) return false;
        reaped_ = ::waitpid(pid_, status, 0) == pid_;
        return reaped_;
    }

    // Call it only when started() is true and before waitExit has reaped the child: with pid_ at
    // -1, kill() addresses every process the caller may signal.
    void signal(int sig) { ::kill(pid_, sig); }
    const std::string& output() const { return output_; }
    bool started() const { return pid_ > 0 && fd_ >= 0; }

private:
    // Does at most one poll and one read. False means end of output, time up or a failed poll, and
    // eof_ is what tells the first from the others.
    bool readSome(Clock::time_point deadline) {
        if (eof_) return false;
        // Rounds down to whole milliseconds, so with 0.9 ms left the time already counts as up.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        // poll() also wakes when the writer hangs up, although just POLLIN is asked for, so the
        // read below gets to see the end.
        if (::poll(&p, 1, int(left)) <= 0) return false;
        char buf[4096];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        // Dropping each CR lets the tests search for lines ending in a plain \n, even when a read
        // falls between CR and LF.
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] != '\r') output_ += buf[i];  // log lines end in CR LF
        return true;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    int input_ = -1;
    // Once set it stays set, on a read error as well as at the end, and no further read is tried.
    bool eof_ = false;
    bool reaped_ = false;
    std::string output_;
};

// A sanitizer's report in the output (AddressSanitizer, LeakSanitizer at
// exit, UndefinedBehaviorSanitizer, ThreadSanitizer); empty when none.
std::string sanitizerReport(const std::string& output) {
    for (const char* mark : {"Sanitizer", "runtime error:"}) {
        size_t at = output.find(mark);
        // Returns the text from the start of the line holding the mark. If that is the first line,
        // rfind gives npos, and adding 1 wraps it to 0, the start of the output.
        if (at != std::string::npos) return output.substr(output.rfind('\n', at) + 1);
    }
    return "";
}

class DuofwTest : public ::testing::Test {
protected:
    void SetUp() override {
        stateDir_ = makeTempDir("duofw-state");
        portOffset_ = freePortOffset({21, 80, 5024, 5025});
    }
    // The Duofw object is local to the test body, so its child has ended before the folder is
    // removed.
    void TearDown() override { std::filesystem::remove_all(stateDir_); }
    std::string stateDir_;
    int portOffset_ = 0;
};

TEST_F(DuofwTest, BootsToAllProcessesStartedAndStopsCleanlyOnSigterm) {
    Duofw fw({"--state-dir", stateDir_, "--port-offset", std::to_string(portOffset_)});
    ASSERT_TRUE(fw.started());
    ASSERT_TRUE(fw.waitFor("root_process: all processes started\n", std::chrono::seconds(60))) << fw.output();

    // The stamp macros are joined to the literals around them, so they must be string literals,
    // and the test has to be built with the same stamp as the program.
    const std::vector<std::string> inOrder = {
        "VERSION: 3.32..\n",
        "FW_DATE: " DUO_BUILD_DATE "..\n",
        "FW_TIME: " DUO_BUILD_TIME "..\n",
        "-----------------------------------------\n",
        "root_process: Starting display process\n",
        "root_process: Starting fpanel process\n",
        "root_process: Starting measurement initialisation process\n",
        "root_process: Starting calculate initialisation process\n",
        "root_process: all processes started\n",
    };
    size_t from = 0;
    for (const std::string& line : inOrder) {
        size_t at = fw.output().find(line, from);
        ASSERT_NE(at, std::string::npos) << "\"" << line << "\" missing or out of order in:\n" << fw.output();
        // The next search starts behind this match, which enforces the order but allows other
        // lines in between.
        from = at + line.size();
    }
    EXPECT_TRUE(std::filesystem::is_directory(stateDir_));

    fw.signal(SIGTERM);
    int status = 0;
    ASSERT_TRUE(fw.waitExit(std::chrono::seconds(60), &status)) << fw.output();
    // The exit code has a meaning only if the process exited by itself; an unhandled SIGTERM would
    // fail here.
    EXPECT_TRUE(WIFEXITED(status)) << fw.output();
    EXPECT_EQ(WEXITSTATUS(status), 0) << fw.output();
    // Comes after waitExit, because LeakSanitizer reports at exit and its text must have been
    // collected.
    EXPECT_EQ(sanitizerReport(fw.output()), "");
}

// The target shell on the standard input: a service function prints its
// listing and the call's value; the end of the input leaves the instrument
// running until it is stopped.
TEST_F(DuofwTest, ShellLinesOnStandardInputCallServiceFunctions) {
    Duofw fw({"--state-dir", stateDir_, "--port-offset", std::to_string(portOffset_)});
    ASSERT_TRUE(fw.started());
    ASSERT_TRUE(fw.waitFor("root_process: all processes started\n", std::chrono::seconds(60))) << fw.output();
    ASSERT_TRUE(fw.type("updShowAll"));
    ASSERT_TRUE(fw.waitFor("Boot Table Entries:\n", std::chrono::seconds(30))) << fw.output();
    // An unknown name must give a message and leave the program running.
    ASSERT_TRUE(fw.type("noSuchFunction 1"));
    ASSERT_TRUE(fw.waitFor("shell: undefined symbol: noSuchFunction\n", std::chrono::seconds(30))) << fw.output();
    fw.closeInput();
    fw.signal(SIGTERM);
    int status = 0;
    ASSERT_TRUE(fw.waitExit(std::chrono::seconds(60), &status)) << fw.output();
    // The line names SIGTERM as the reason, so the stop is not put down to the input having ended
    // just before.
    EXPECT_NE(fw.output().find("duofw: stopping (SIGTERM)"), std::string::npos) << fw.output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << fw.output();
    EXPECT_EQ(sanitizerReport(fw.output()), "");
}

// A reboot starts the program again with the same arguments: the same state
// folder and ports, so that it boots through once more.
TEST_F(DuofwTest, RebootStartsTheProgramAgain) {
    Duofw fw({"--state-dir", stateDir_, "--port-offset", std::to_string(portOffset_)});
    ASSERT_TRUE(fw.started());
    const std::string started = "root_process: all processes started\n";
    ASSERT_TRUE(fw.waitFor(started, std::chrono::seconds(60))) << fw.output();
    ASSERT_TRUE(fw.type("reboot 0"));
    ASSERT_TRUE(fw.waitFor("duofw: restarting\n", std::chrono::seconds(30))) << fw.output();
    // The start message is already in the output once from the first boot. Searching from the
    // restart line makes the wait below depend on the second one.
    size_t restart = fw.output().find("duofw: restarting\n");
    ASSERT_TRUE(fw.waitFor(started, std::chrono::seconds(60), restart)) << fw.output();
    // Goes to the pid of the first fork, whose exit status is then checked, so that process must
    // still answer after the restart.
    fw.signal(SIGTERM);
    int status = 0;
    ASSERT_TRUE(fw.waitExit(std::chrono::seconds(60), &status)) << fw.output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << fw.output();
    EXPECT_EQ(sanitizerReport(fw.output()), "");
}

TEST_F(DuofwTest, HelpListsTheOptions) {
    Duofw fw({"--help"});
    ASSERT_TRUE(fw.started());
    int status = 0;
    // No signal is sent: the program has to end on its own after printing the help.
    ASSERT_TRUE(fw.waitExit(std::chrono::seconds(30), &status));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const char* option : {"--state-dir", "--port-offset", "--boot-flags", "--help"})
        EXPECT_NE(fw.output().find(option), std::string::npos) << option;
}

TEST_F(DuofwTest, BadOptionsAreRefused) {
    // One case each for a value that is not a number, an option without its value and an unknown
    // option.
    for (std::vector<std::string> args : {std::vector<std::string>{"--port-offset", "many"},
                                          std::vector<std::string>{"--boot-flags"},
                                          std::vector<std::string>{"--colour"}}) {
        Duofw fw(args);
        int status = 0;
        ASSERT_TRUE(fw.waitExit(std::chrono::seconds(30), &status));
        EXPECT_TRUE(WIFEXITED(status));
        // Status 2 sets a refused option apart from a normal end, 0, and from a failed exec, 127.
        EXPECT_EQ(WEXITSTATUS(status), 2) << fw.output();
    }
}

}  // namespace
