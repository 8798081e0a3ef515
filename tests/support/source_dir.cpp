/*
 * Hands out DUO_SOURCE_DIR, fixed when this file is compiled, as a string.
 */
#include "tests/support/source_dir.h"

std::string sourceDir() { return DUO_SOURCE_DIR; }
