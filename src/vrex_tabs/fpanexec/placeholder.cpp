// The one stand-in of every menu-action body not written yet (bodies.tsv,
// ready 0): the table's binding of such a body calls it with the body's name.
#include "src/vrex_tabs/fpanel_table.h"
#include "src/utils/logging.h"

void fpanexec_placeholder(const char* name, std::atomic<bool>* logged) {
    if (!logged->exchange(true)) vantor1_printf(logLevelWarning, "fpanexec: %s is not written yet\n", name);
}
