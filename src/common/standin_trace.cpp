#include "src/common/standin_trace.h"

#include <mutex>

namespace {
std::mutex guard;
std::vector<std::string> milestones;
}

void standin_trace(const std::string& milestone) {
    std::lock_guard<std::mutex> lock(guard);
    milestones.push_back(milestone);
}

std::vector<std::string> standin_traceTake() {
    std::lock_guard<std::mutex> lock(guard);
    std::vector<std::string> out;
    out.swap(milestones);
    return out;
}
