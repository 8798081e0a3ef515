// The command-table rows of the DIAGnostic state dumps, diagnostic
// variables, display commands, test multiplexer, keyboard lock,
// measurement-board query, trigger routing and termination, and of the
// screen dump and identification, against their handlers' descriptions: the
// form, the parameters and responses, and the binding stub called, which is
// bound to the built handler.  The screen images name their own response
// writers.
#include <gtest/gtest.h>

#include <string>

#include "qzl/core/semeval.h"
#include "src/scpi/screen_image.h"
#include "src/vrex_tabs/scpitree_table.h"
#include "src/vrex_tabs/semeval_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/support/tree_lookup.h"
#include "tests/support/command_binding.h"

namespace {

using namespace tree_lookup;
struct ServiceRow {
    const char* header;
    bool query;
    int params;
    int optional;   // of them, at the end
    int responses;
    Se_NaturalCEngine stub;
};

const ServiceRow diagServiceRows[] = {
    {"DIAG*:SETT", true, 0, 0, 1, W_settings},
    {"DIAG*:STAT", true, 0, 0, 1, W_states},
    {"DIAG*:DET:SENS", true, 0, 0, 1, W_det_sensor_type_c},
    {"DIAG*:VERS:FW", true, 0, 0, 1, W_fw_version},
    {"DIAG*:SETV", false, 2, 0, 0, W_diag_setvar},
    {"DIAG*:SETV", true, 1, 0, 1, W_diag_setvar_q},
    {"DIAG*:DISP:BRIG:UP", false, 0, 0, 0, W_display_brightness_up},
    {"DIAG*:DISP:BRIG:DOWN", false, 0, 0, 0, W_display_brightness_down},
    {"DIAG*:DISP:BRIG:SET", true, 0, 0, 1, W_display_brightness_set},
    {"DIAG*:DISP:DUMP", true, 1, 0, 1, W_diag_disp_dump},
    {"DIAG*:DISP:BMP", true, 0, 0, 1, W_diag_disp_bmp_q},
    {"DIAG*:DISP:DBUFF", false, 1, 0, 0, W_double_buff},
    {"DIAG*:DISP:DBUFF", true, 0, 0, 1, W_double_buff_q},
    {"DIAG*:DISP:BUFF", false, 1, 0, 0, W_show_buffer},
    {"DIAG*:DISP:RBUF", false, 0, 0, 0, W_restore_bufferring},
    {"DIAG*:BIST:MUX", false, 1, 0, 0, W_diag_bist_mux},
    {"DIAG*:BIST:KEYB:DIS", false, 0, 0, 0, W_diag_bist_keyb_dis_c},
    {"DIAG*:BIST:KEYB:ENAB", false, 0, 0, 0, W_diag_bist_keyb_enab_c},
    {"DIAG*:BIST:KEYB:KEY", true, 0, 0, 1, W_diag_bist_keyb_key_q},
    {"DIAG*:BIST:MEAS", true, 2, 1, 1, W_diag_bist_meas_q},
    {"DIAG*:BIST:TRIG:AINT", false, 1, 0, 0, W_diag_bistTrigIntAnalogSel},
    {"DIAG*:BIST:TRIG:IMP", false, 1, 0, 0, W_diag_bist_50Ohm_trig_in_enable},
    {"DIAG*:BIST:TRIG:IMP", true, 0, 0, 1, W_diag_bist_50Ohm_trig_in_enable_q},
    {"HCOP:SDUM:DATA", true, 0, 0, 1, W_hcopy_sdump_data_q},
    {"HCOP:SDUM:DATA:FORM", false, 1, 0, 0, W_hcopy_sdump_data_format_c},
    {"HCOP:SDUM:DATA:FORM", true, 0, 0, 1, W_hcopy_sdump_data_format_q},
    {"LXI:IDEN:STAT", false, 1, 0, 0, W_lxi_identify_state},
    {"LXI:IDEN:STAT", true, 0, 0, 1, W_lxi_identify_state_q},
};

TEST(DiagServiceRows, HeadersCallTheirHandlersStubs) {
    for (const ServiceRow& r : diagServiceRows)
        expectRow(inst_scpi->tree, r.header, r.query, r.params, [&](int i) { return i >= r.params - r.optional; },
                  r.responses, SE_NATC_ENGINE, r.stub);
}

TEST(DiagServiceRows, ScreenImagesAreWrittenByTheirOwnWriters) {
    struct Writer {
        const char* header;
        Qzl_Happening (*writer)(STREAM*, void*, const Scpi_EnumTable*, Scpi_OpInfo*, const Scpi_SuffixElement*);
    };
    for (const Writer& w : {Writer{"DIAG*:DISP:BMP", custscpi_diagDispBMP},
                            Writer{"HCOP:SDUM:DATA", custscpi_hcopySdumpData}}) {
        SCOPED_TRACE(w.header);
        const Scpi_TreeNodeStruct* node = find(inst_scpi->tree, split(w.header));
        ASSERT_NE(node, nullptr);
        const Scpi_Response* responses = node->treenode_info->infonode_response_info;
        ASSERT_EQ(count(responses), 1);
        EXPECT_EQ(reinterpret_cast<const void*>(responses[0].format_routine), reinterpret_cast<const void*>(w.writer));
    }
}

}  // namespace
