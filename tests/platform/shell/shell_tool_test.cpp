// A tool entered from the target shell takes the lines that follow until it
// is left; then the shell executes lines again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/shell.h"
#include "tests/support/output_capture.h"

namespace {

std::vector<std::string> toolLines;
int calls = 0;

int enter() {
    shellEnterTool([](const std::string& line) {
        toolLines.push_back(line);
        return line != "quit";
    });
    return 0;
}
int count() { return ++calls; }

TEST(ShellTool, TakesTheLinesUntilItIsLeft) {
    kernelInit(KernelClock::Virtual);
    shellUnregisterAll();
    shellAdd("enter", enter);
    shellAdd("count", count);
    toolLines.clear();
    calls = 0;
    OutputCapture out;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string input = "count\nenter\ncount\nsome words\r\nquit\ncount\n";
    ASSERT_EQ(::write(fds[1], input.data(), input.size()), ssize_t(input.size()));
    ::close(fds[1]);
    TASK_ID shell = shellStart(fds[0]);
    ASSERT_TRUE(kernelRunUntil([&] { return calls == 2 && taskIdVerify(shell) != OK; }));   // to the end of input
    EXPECT_EQ(toolLines, (std::vector<std::string>{"count", "some words", "quit"}));
    ::close(fds[0]);
    shellUnregisterAll();
    kernelShutdown();
}

}  // namespace
