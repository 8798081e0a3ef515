// The engine lives with the framework; measurement code includes it here.
#pragma once

#include "framework/engine/dorrit_engine.h"
