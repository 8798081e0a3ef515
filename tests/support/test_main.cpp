#include <gtest/gtest.h>

#include <csignal>

// The kernel's report of a call refused at interrupt level, where the program
// links the kernel: such a refusal is a fault of the code under test.
using KernelRefusalReport = void (*)(const char* call);
KernelRefusalReport kernelSetInterruptRefusalReport(KernelRefusalReport report) __attribute__((weak));

namespace {
void failOnRefusal(const char* call) { ADD_FAILURE() << "kernel call refused at interrupt level: " << call; }
}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    if (kernelSetInterruptRefusalReport != nullptr) kernelSetInterruptRefusalReport(failOnRefusal);
    return RUN_ALL_TESTS();
}
