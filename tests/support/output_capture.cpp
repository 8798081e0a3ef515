#include "tests/support/output_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "platform/iolib.h"
#include "platform/kernel.h"

namespace {

void readAll(int fd, std::string& into) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) into.append(buf, size_t(n));
}

}  // namespace

OutputCapture::OutputCapture() {
    EXPECT_EQ(::pipe2(log_, O_NONBLOCK | O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(console_, O_NONBLOCK | O_CLOEXEC), 0);
    savedLog_ = logFdGet();
    savedConsole_ = ioGlobalStdGet(1);
    logFdSet(log_[1]);
    ioGlobalStdSet(1, console_[1]);
    log();   // what was printed before
    console();
}

OutputCapture::~OutputCapture() {
    logFdSet(savedLog_);
    ioGlobalStdSet(1, savedConsole_);
    for (int fd : {log_[0], log_[1], console_[0], console_[1]}) ::close(fd);
}

std::string OutputCapture::log() {
    static const char marker[] = "<end of capture>\n";
    logMsg("%s", reinterpret_cast<long>(marker));
    std::string raw;
    EXPECT_TRUE(kernelRunUntil([&] {
        readAll(log_[0], raw);
        return raw.find(marker) != std::string::npos;
    }));
    std::string out;
    static const std::regex prefix("^(0x[0-9a-f]+ \\(([^)]*)\\): |interrupt: )");
    size_t from = 0;
    for (size_t end; (end = raw.find('\n', from)) != std::string::npos; from = end + 1) {
        std::string line = raw.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::smatch m;
        if (std::regex_search(line, m, prefix)) {
            size_t pad = m[2].matched ? size_t(std::max<int>(0, 10 - int(m[2].length()))) : 0;
            line = line.substr(size_t(m.length()));
            if (line.empty() && pad > 0) continue;   // the break the log puts where the task changes
            if (line.compare(0, pad, std::string(pad, ' ')) == 0) line = line.substr(pad);
        }
        if (line.find("<end of capture>") != std::string::npos) break;
        out += line + "\n";
    }
    return out;
}

std::string OutputCapture::console() {
    std::string out;
    readAll(console_[0], out);
    return out;
}
