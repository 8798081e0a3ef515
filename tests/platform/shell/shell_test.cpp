// The target shell's stand-in: how a line calls a registered function, what
// it refuses, and the shell task reading lines from a descriptor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/kernel.h"
#include "platform/shell.h"
#include "tests/support/output_capture.h"

namespace {

// Four small functions are registered by name with the shell before each test and unregistered
// after it. One test feeds lines straight to shellExecute and compares the status and the console
// text; the other sends lines through a pipe to a shell task and waits for that task to end. Calls
// that return nothing useful to print leave their trace in the file's variables.
std::string greeted;
int shown = -1;

int add(int a, int b) { return a + b; }
void greet(const char* who) { greeted = who; }
// A pointer parameter: the line "show 0" arrives here as nullptr and gives 1, while "show 4096" is
// refused before the call.
int show(const uint32_t* table) { return shown = table == nullptr ? 1 : 2; }
bool yes() { return true; }

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        shellUnregisterAll();
        shellAdd("add", add);
        shellAdd("greet", greet);
        shellAdd("show", show);
        shellAdd("yes", yes);
    }
    void TearDown() override {
        shellUnregisterAll();
        kernelShutdown();
    }
};

TEST_F(ShellTest, LinesCallFunctionsAndPrintTheirResult) {
    OutputCapture out;
    // Status is 0 for a call made, 1 for a blank line and -1 for a refusal. Results print in
    // decimal and as 64-bit hex, so -3 + 1 gives -2 and 0xfffffffffffffffe.
    const struct {
        const char* line;
        int status;
        const char* printed;
    } cases[] = {
        {"add 1, 2", 0, "value = 3 = 0x3\n"},
        {"  add(0x10, -1)  ", 0, "value = 15 = 0xf\n"},
        {"add 010", 0, "value = 8 = 0x8\n"},   // octal; the missing argument is 0
        {"add", 0, "value = 0 = 0x0\n"},
        {"add -3,1\r", 0, "value = -2 = 0xfffffffffffffffe\n"},
        {"yes", 0, "value = 1 = 0x1\n"},
        {"greet \"a \\\"b\\\", c\"", 0, "value = 0 = 0x0\n"},
        {"show 0", 0, "value = 1 = 0x1\n"},
        {"", 1, ""},
        {"   ", 1, ""},
        {"nosuch 1", -1, "shell: undefined symbol: nosuch\n"},
        {"add 1, 2, 3", -1, "shell: add: takes 2 argument(s)\n"},
        {"add 1 2", -1, "shell: a comma is expected at column 7\n"},
        {"add 1x", -1, "shell: bad argument 1\n"},
        {"add \"x", -1, "shell: bad argument 1\n"},
        {"add(1, 2", -1, "shell: a closing parenthesis is expected\n"},
        {"add(1) 2", -1, "shell: unexpected text after the call\n"},
        {"add \"x\"", -1, "shell: add: argument 1 must be a number\n"},
        {"greet 5", -1, "shell: greet: argument 1 must be a string\n"},
        {"greet", -1, "shell: greet: argument 1 must be a string\n"},
        {"show 4096", -1, "shell: show: argument 1 must be 0\n"},   // no raw addresses
        {"1add", -1, "shell: a function name is expected\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(shellExecute(c.line), c.status);
        // One capture serves all cases, yet each expects its own text alone, so console() must
        // hand over only what was printed since the previous check.
        EXPECT_EQ(out.console(), c.printed);
    }
    // The refused "greet 5" and "greet" ran after the good call, so this also shows that they left
    // the string alone.
    EXPECT_EQ(greeted, "a \"b\", c");
}

TEST_F(ShellTest, TheShellTaskRunsEveryLineItReadsUntilTheInputEnds) {
    OutputCapture out;
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    TASK_ID shell = shellStart(fds[0]);
    ASSERT_NE(shell, ERROR);
    const std::string input = "add 2, 3\n\ngreet \"pipe\"\nadd 40,2";   // the last line has no line end
    ASSERT_EQ(::write(fds[1], input.data(), input.size()), ssize_t(input.size()));
    ::close(fds[1]);
    // With the write end closed, the reader meets end of input after "add 40,2"; the task then
    // ends and its id no longer verifies.
    EXPECT_TRUE(kernelRunUntil([&] { return taskIdVerify(shell) == ERROR; }));
    EXPECT_EQ(out.console(), "value = 5 = 0x5\nvalue = 0 = 0x0\nvalue = 42 = 0x2a\n");
    EXPECT_EQ(greeted, "pipe");
    ::close(fds[0]);
}

}  // namespace
