// Milestones recorded by the stand-ins of subsystems not yet built, so that
// start-up's order can be inspected (tests, shell).  Goes with the stand-ins.
#pragma once

#include <string>
#include <vector>

void standin_trace(const std::string& milestone);
// Returns and clears them: the last 2048 to 4096 when more were recorded.
std::vector<std::string> standin_traceTake();
