#include "tests/src/yacc/meter_side.h"

#include <cstdio>
#include <cstring>

#include "src/yacc/language.h"

namespace meter_side {

std::vector<std::string> sent;
std::string reading = "+1.0E-03\n";

namespace {
char response[BRIDGE_BUFF_SIZE];
}

void attach() {
    outBuf65x = response;
    sent.clear();
}
void detach() { outBuf65x = nullptr; }

bool wasSent(const std::string& text) {
    for (const auto& s : sent)
        if (s == text) return true;
    return false;
}

}  // namespace meter_side

// In place of the SCPI task's hand-over to the GPIB parser.
int sender(const char* cmd) {
    meter_side::sent.emplace_back(cmd);
    bool query = std::strchr(cmd, '?') != nullptr;
    std::snprintf(outBuf65x, BRIDGE_BUFF_SIZE, "%s", query ? meter_side::reading.c_str() : "");
    return 0;
}
