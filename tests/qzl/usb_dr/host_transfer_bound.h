// How long a test's host side waits for one transfer, shared by the USB
// fixtures.
#pragma once

constexpr int kHostMs = 20000;   // a bound for the host's transfers
