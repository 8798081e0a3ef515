// The source tree's folder, for tests that read its data files or run its
// reference scripts.  It is compiled into one small file of its own: a clone
// in another folder then builds that file alone again, and takes every test
// file from the compiler cache.
#pragma once

#include <string>

std::string sourceDir();
