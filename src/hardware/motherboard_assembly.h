// The motherboard assembly, as the start-up, the power manager and the
// shell reach it.
#pragma once

#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
