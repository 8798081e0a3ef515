// What a test's code prints: the log task's lines (without the task prefix
// and its padding) and the console, the system's standard output.  Needs a
// running kernel; lines end in "\n" only.  Failures to set it up or to
// read the log back are test failures.
#pragma once

#include <string>

class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Everything logged since the last call: a marker goes last through the
    // log task, and the pipe is read up to it.
    std::string log();

    // Everything printed on the console since the last call.
    std::string console();

private:
    int log_[2] = {-1, -1};
    int console_[2] = {-1, -1};
    int savedLog_ = 2;
    int savedConsole_ = 1;
};
