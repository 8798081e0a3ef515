/*
 * Defines the single shared service table, its pointers null until start-up.
 */
#include "src/web/web_services.h"

WebInstrumentServices webInstrument;
