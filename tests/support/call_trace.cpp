#include "tests/support/call_trace.h"

#include <mutex>

namespace {
// What no one takes is kept up to a bound (chosen): a fake that a
// measurement cycle calls notes a line in every cycle, and a test that
// never takes them runs thousands.  Past it the older half goes.
constexpr std::size_t KEPT_CALLS = 1 << 12;
std::mutex guard;                // calls, written by any task and read by the tests
std::vector<std::string> calls;  // guarded by guard
}  // namespace

void callTrace_note(const std::string& call) {
    std::lock_guard<std::mutex> lock(guard);
    if (calls.size() >= KEPT_CALLS) calls.erase(calls.begin(), calls.begin() + KEPT_CALLS / 2);
    calls.push_back(call);
}

std::vector<std::string> callTrace_take() {
    std::lock_guard<std::mutex> lock(guard);
    std::vector<std::string> out;
    out.swap(calls);
    return out;
}
