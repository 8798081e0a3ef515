/*
 * Passes both calls straight on and returns the status unchanged.
 */
#include "src/display/window_forwarders.h"

DsStatus dsRaise(DsObject tag) { return dsraise(tag); }

DsStatus show(DsObject tag) { return dsshow(tag); }
