// The web server task: registers the file set and the pages, then serves
// HTTP on port 80 (plus the instrument's port offset) until the server stops.
#pragma once

int WebStart();  // task tWebStart: 1 when the port cannot be bound, 0 after a shutdown
