#include "src/common/standin_trace.h"

#include <mutex>

namespace {
// What no one takes is kept up to a bound (chosen): an instrument that runs
// for days records a milestone in every measurement cycle.  Past it the
// older half goes.
constexpr std::size_t KEPT_MILESTONES = 1 << 12;
std::mutex guard;                     // milestones, written by any task and read by the tests
std::vector<std::string> milestones;  // guarded by guard
}  // namespace

void standin_trace(const std::string& milestone) {
    std::lock_guard<std::mutex> lock(guard);
    if (milestones.size() >= KEPT_MILESTONES)
        milestones.erase(milestones.begin(), milestones.begin() + KEPT_MILESTONES / 2);
    milestones.push_back(milestone);
}

std::vector<std::string> standin_traceTake() {
    std::lock_guard<std::mutex> lock(guard);
    std::vector<std::string> out;
    out.swap(milestones);
    return out;
}
