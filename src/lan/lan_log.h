// Messages of the LAN manager go to the system's message log.  The log task
// prints them later, so formatted texts are kept in a ring of buffers.
#pragma once

void lanLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
