// End-of-message hook of the function-code table: runs once after the last
// unit of every program message.  The application has no work for it.
#include "src/vrex_tabs/stubs_table.h"

void EomFunction() {}

Qzl_Happening W_EomFunction(Is_Handle, void**, const Se_Fop*, Se_Parm**) {
    EomFunction();
    return hap_OK;
}
