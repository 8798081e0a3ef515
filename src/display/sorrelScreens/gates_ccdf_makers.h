// The makers of the text gates set-up and small CCDF screens and of their
// collections, handed to the front panel at start-up: each collection is
// made and opened once by the application's parameters, each screen once by
// the manager, on its collection.
#pragma once

void gatesCcdfScreens_install();
