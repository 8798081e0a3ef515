// The instrument search: every resource "?*INSTR" finds but serial ports,
// sorted.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> find_instruments();
