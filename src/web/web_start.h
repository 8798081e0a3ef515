// The web server task, as far as start-up uses it, until the web interface arrives.
#pragma once

void WebStart();  // task tWebStart
