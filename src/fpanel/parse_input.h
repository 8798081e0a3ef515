// The front-panel engine's key loop, which task FPAN runs on the keyboard
// stream: returns only when the stream ends.
#pragma once

#include "qzl/drivers/stream.h"

void fpan_parseInput(STREAM* keys);
