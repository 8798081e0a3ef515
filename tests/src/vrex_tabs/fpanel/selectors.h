#pragma once
// The test's stand-ins for the menu actions' selectors and bodies that the
// active functions name (selectors.cpp).
#include <cstddef>
#include <map>
#include <string>

#include "tests/src/vrex_tabs/fpanel/fpanel_actions.h"
#include "tests/src/vrex_tabs/fpanel/fpanel_table.h"

namespace afcheck {
// What a selector answers, by name (1 when not given).
extern std::map<std::string, std::ptrdiff_t> selectorAnswers;
// How often each top or not-top body ran, by name.
extern std::map<std::string, int> bodyRuns;
}  // namespace afcheck
