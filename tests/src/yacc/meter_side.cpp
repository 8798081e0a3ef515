#include "tests/src/yacc/meter_side.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/kernel.h"
#include "src/yacc/language.h"

namespace meter_side {

std::vector<std::string> sent;
std::string reading = "+1.0E-03\n";

namespace {
char response[BRIDGE_BUFF_SIZE];

int runEntry(long entry, long, long, long, long, long, long, long, long, long) {
    std::bit_cast<void (*)()>(entry)();
    return 0;
}
}  // namespace

void attach() {
    bridge65x().outBuf65x = response;
    sent.clear();
}
void detach() { bridge65x().outBuf65x = nullptr; }

void spawn(const char* name, int priority, int stackSize, void (*entry)()) {
    taskSpawn(name, priority, 0, stackSize, runEntry, reinterpret_cast<long>(entry));
}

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
    std::snprintf(bridge65x().outBuf65x, BRIDGE_BUFF_SIZE, "%s", query ? meter_side::reading.c_str() : "");
    return 0;
}
