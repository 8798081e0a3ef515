// The hidden query _TRG? that the parser runs after *TRG in the same
// message: the bus trigger with its device-defined fetch.
#include "src/scpi/measure_sequence.h"
#include "src/vrex_tabs/stubs_table.h"

Qzl_Happening _trg_q(Qzl_Float64* resp1data, Is_Handle handle_istate, Qzl_Boolean ist_getDoTrg,
                     Scpi_Handle* handle_scpi, HrScpiHandle* handle_scpiHr) {
    return scpi_trg(resp1data, handle_istate, ist_getDoTrg, handle_scpi, handle_scpiHr);
}
