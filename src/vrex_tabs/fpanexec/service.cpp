// Menu actions of the service, self-test, version and secure-erase menus.
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/fpanexec/entry_cleanup.h"

// Pop-up only: leaving a confirmation menu.
void W_O_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { fpanexec_removePopUp(); }
