// The SCPI parser on the tests' keyword tree, for fuzz targets.
//
// fuzzParserStart starts the kernel and makes the memory manager, status
// reporter and language, once (fuzzParse calls it too).  fuzzParse parses
// `in` to its end, answering into `out`, then empties the error queue.
// Given a record, it parses through a traffic filter that records and
// shows every command, as a connection's does: the record gets the lines
// shown and the texts of the error queue.
#pragma once

#include <string>
#include <vector>

#include "qzl/core/semeval.h"
#include "qzl/drivers/stream.h"

void fuzzParserStart();
void fuzzParse(STREAM* in, STREAM* out, Se_Handle evaluator, std::vector<std::string>* record = nullptr);
