// Happenings raised by the SCPI parser, its lexer, build routines and
// formatters.  Their codes, with the SCPI error each maps to, are generated
// from the status table's data (src/vrex_tabs/data/status/happenings.tsv)
// into status_haps.h, which qzl/core/qzl_types.h includes.
#pragma once

#include "qzl/core/qzl_types.h"

