// The command table's rows of the firmware-update, host-processor update and
// boot-parameter headers and the word PEEK and POKE headers against the
// command set: the image keywords with their codes, the optional load
// address, the image block read by its own builder, the blocks peeked and
// poked, the answers and the function codes.
#include <string>
#include <vector>

#include "src/scpi/result_format.h"
#include "tests/src/scpi/command_rows.h"

namespace {

using namespace command_rows;

const std::vector<std::string> images = {"QVAP=0", "HREC=1", "HBRM=2",  "D1DSP=3", "D1BRM=4", "D1FAP=5", "D1FRC=6",
                                         "D2DSP=7", "D2BRM=8", "D2FAP=9", "D2FRC=10", "FPAP=11", "MBAP=12"};

std::vector<Row> updateRows() {
    const Param image{"enum", images, "", false};
    const Param count{"i32", minMax, "", false};
    const Param text{"string", {}, "", false};
    const Param address{"u32", minMax, "", false};
    std::vector<Row> rows = {
        {{"DIAG*", "UPD", "STAR"}, 911, STUB, NONE, nullptr, {}, {}, {}, {}},
        {{"DIAG*", "UPD", "END"}, 912 /* chosen */, STUB, NONE, nullptr, {}, {}, {}, {}},
        {{"DIAG*", "UPD", "INIT"}, 913, NONE, STUB, nullptr, {}, {image, count, count}, {scpi_formQzlInt32}, {}},
        {{"DIAG*", "UPD", "BLOC"}, 914, NONE, STUB, nullptr, {}, {{"block", {}, "", false}}, {scpi_formQzlInt32}, {}},
        {{"DIAG*", "UPD", "DONE"}, 915, STUB, NONE, nullptr, {}, {}, {}, {}},
        {{"DIAG*", "UPD", "SSIZ"}, 916, NONE, STUB, nullptr, {}, {image}, {scpi_formQzlInt32}, {}},
        {{"DIAG*", "UPD", "REC"}, 917, STUB, NONE, nullptr, {{"bool", {}, "", false}}, {}, {}, {}},
        {{"DIAG*", "HW", "HOST", "UPD"}, 827, STUB, NONE, nullptr,
         {text, {"enum", {"UBOOT=0", "APP=1"}, "", false}, {"u32", minMax, "", true}}, {}, {}, {}},
        {{"DIAG*", "HW", "PEEK", "WORD", "BLOCK"}, 809, NONE, STUB, nullptr, {}, {address, address},
         {custscpi_diagFormBlockPeekWord}, {}},
        {{"DIAG*", "HW", "POKE", "WORD"}, 815, STUB, NONE, nullptr, {address, address}, {}, {}, {}},
        {{"DIAG*", "HW", "POKE", "WORD", "BLOCK"}, 680, STUB, NONE, nullptr, {address, {"block", {}, "", false}}, {}, {},
         {}},
        {{"DIAG*", "BOOT", "PAR", "PASS"}, 904, STUB, STUB, nullptr, {text}, {}, {scpi_formQzlStringQuoted}, {}},
    };
    return rows;
}

TEST(DiagUpdateTable, RowsHoldWhatTheCommandSetSays) { checkRows(updateRows()); }

}  // namespace
