// The SCPI parser on the tests' keyword tree, for fuzz targets.
//
// fuzzParserStart starts the kernel and makes the memory manager, status
// reporter and language, once (fuzzParse calls it too).  fuzzParse parses
// `in` to its end, answering into `out`, then empties the error queue.
#pragma once

#include "qzl/core/semeval.h"
#include "qzl/drivers/stream.h"

void fuzzParserStart();
void fuzzParse(STREAM* in, STREAM* out, Se_Handle evaluator);
