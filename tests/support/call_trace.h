// The call trace the tests' fakes write: each fake notes a line for what it
// is asked (a screen shown, a task spawned, a trigger run), so that a test
// reads the calls and their order back.  Compiled once
// (duo_test_call_trace) and linked into every test program.
#pragma once

#include <string>
#include <vector>

void callTrace_note(const std::string& call);
// Returns and clears them: the last 2048 to 4096 when more were noted.
std::vector<std::string> callTrace_take();
