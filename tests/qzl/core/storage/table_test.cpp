// The generated state and lock tables against the instrument's definition:
// counts, groups, layouts and spot values.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/rlock_table.h"

namespace {

TEST(StateTable, HeaderAndIdentifiers) {
    EXPECT_EQ(inst_istate.getRev(&inst_istate), 310);
    EXPECT_EQ(inst_istate._moduleRevNumber_, 310);
    EXPECT_EQ(inst_istate._qzlRevNumber_, QZL_REV_NUMBER);
    EXPECT_EQ(inst_istate.control(&inst_istate, 0, nullptr, nullptr), hap_fail);
    EXPECT_EQ(inst_istate.close, nullptr);
    EXPECT_EQ(inst_istate.verbose, nullptr);
    ASSERT_NE(inst_istate.isidGroups, nullptr);
    EXPECT_EQ(inst_istate.isidGroups->next, nullptr);
    ASSERT_EQ(inst_istate.isidGroups->numIsids, 560);
    // An identifier is also its index in the table, so a lookup needs no search. A gap or a
    // swapped pair would show up here.
    for (Is_IdNumber id = 0; id < 560; ++id) {
        const Is_IdStruct* d = inst_istate.isidGroups->isidTable[id];
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->idNumber, id);
        EXPECT_EQ(d->spaceTag, ISV_API_SPACE);
    }
    EXPECT_EQ(IST_pavo_SystemHardkey_comms_dhcp->idNumber, 0);
    EXPECT_EQ(IST_placeHolder->idNumber, 556);
    EXPECT_EQ(IST_secure_blank_deact_attempt_passwd->idNumber, 559);
    // Identifiers run group by group. The seven groups before GROUP_nvramFPGroup hold 28 + 1 + 1 +
    // 1 + 12 + 1 + 102 = 146 variables, so its 165 take 146 to 310.
    EXPECT_EQ(IST_remote_interface->idNumber, 146 + 165 - 1);
}

TEST(StateTable, GroupsAsDefined) {
    // Rows stand in index order, as the loop compares the row number with the group's index.
    // handle is a position in handleNames, so 1 is nvramFPHandle and 4 is ramNonFPHandle.
    const struct {
        const Is_GroupData* g;
        int handle, bytes, variables;
        Is_GroupSignal signal;
    } groups[] = {
        {&GROUP_pavo_SystemHardkey_comms_save, 1, 152, 28, istate_nvramFPGroupSignal},
        {&GROUP_pavo_SystemHardkey_comms_nosave, 1, 4, 1, istate_nvramFPGroupSignal},
        {&GROUP_pavo_Ombrel_Channel_save, 1, 4, 1, istate_nvramFPGroupSignal},
        {&GROUP_pavo_Ombrel_Channel_nosave, 1, 4, 1, istate_nvramFPGroupSignal},
        {&GROUP_TestingAllScumSuds, 0, 72, 12, nullptr},
        {&GROUP_testGroup, 1, 1, 1, nullptr},
        {&GROUP_nvramNonFPGroup, 2, 1256, 102, nullptr},
        {&GROUP_nvramFPGroup, 1, 2536, 165, istate_nvramFPGroupSignal},
        {&GROUP_ramNonFPGroup, 4, 2208, 197, nullptr},
        {&GROUP_ramFPGroup, 3, 328, 52, istate_ramFPGroupSignal},
    };
    // Counts the variables from the descriptors' side, since each descriptor points to its group.
    // The expected numbers add up to 560, so a variable moved to another group changes two rows.
    std::map<const Is_GroupData*, int> counts;
    for (Is_IdNumber id = 0; id < 560; ++id) ++counts[inst_istate.isidGroups->isidTable[id]->group];
    ASSERT_EQ(inst_istate.maxGroups, 10);
    const Is_RegionData* all = inst_istate.allGroups;
    ASSERT_EQ(all->numGroups, 10);
    EXPECT_EQ(all->nextRegion, nullptr);
    // The list ends with a null entry after its ten groups, so it can be walked with or without
    // the count.
    EXPECT_EQ(all->groupList[10], nullptr);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const auto& e = groups[i];
        EXPECT_EQ(e.g->index, i);
        EXPECT_EQ(all->groupList[i], e.g);
        EXPECT_EQ(e.g->memMgrIndex, e.handle);
        EXPECT_EQ(e.g->size, Is_Size(e.bytes));
        EXPECT_EQ(counts[e.g], e.variables);
        EXPECT_EQ(e.g->signalFun, e.signal);
    }
    const char* names[] = {"scumMemoryHandle", "nvramFPHandle", "nvramNonFPHandle", "ramFPHandle", "ramNonFPHandle"};
    ASSERT_EQ(inst_istate.maxHandles, 5);
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(inst_istate.handleNames[i], names[i]);
}

TEST(StateTable, Regions) {
    // A region is a named selection of groups, and one group may belong to several: the preset
    // regions join the nosave and the save group that also have regions of their own.
    const struct {
        const Is_RegionData* r;
        std::vector<const Is_GroupData*> groups;
    } regions[] = {
        {REG_nvramRegion, {&GROUP_nvramFPGroup, &GROUP_nvramNonFPGroup}},
        {REG_ramRegion, {&GROUP_ramFPGroup, &GROUP_ramNonFPGroup}},
        {REG_pavo_SystemHardkey_comms_preset, {&GROUP_pavo_SystemHardkey_comms_nosave, &GROUP_pavo_SystemHardkey_comms_save}},
        {REG_pavo_SystemHardkey_comms_save, {&GROUP_pavo_SystemHardkey_comms_save}},
        {REG_pavo_SystemHardkey_comms_nosave, {&GROUP_pavo_SystemHardkey_comms_nosave}},
        {REG_pavo_Ombrel_Channel_preset, {&GROUP_pavo_Ombrel_Channel_nosave, &GROUP_pavo_Ombrel_Channel_save}},
        {REG_pavo_Ombrel_Channel_save, {&GROUP_pavo_Ombrel_Channel_save}},
        {REG_pavo_Ombrel_Channel_nosave, {&GROUP_pavo_Ombrel_Channel_nosave}},
        {REG_TestingAllScumSuds, {&GROUP_TestingAllScumSuds}},
    };
    for (const auto& e : regions) {
        EXPECT_EQ(e.r->numGroups, e.groups.size());
        EXPECT_EQ(e.r->nextRegion, nullptr);
        // The order in the list counts as well, with nosave ahead of save in the presets.
        for (size_t i = 0; i < e.groups.size(); ++i) EXPECT_EQ(e.r->groupList[i], e.groups[i]);
        EXPECT_EQ(e.r->groupList[e.groups.size()], nullptr);
    }
}

TEST(StateTable, Descriptors) {
    const struct {
        const char* what;
        const Is_IdStruct* d;
        Qzl_Type type;
        Is_Size size;
        // The stride is counted in elements, not bytes, and the last dimension has stride 1. In
        // the 4x2 case element [3][1] is 3 * 2 + 1 = 7, the last of eight.
        std::vector<std::pair<Is_Index, Is_Index>> dims;  // {stride, maxDim}
        const Is_GroupData* group;
    } cases[] = {
        {"i8", IST_is_int8, 0, 1, {}, &GROUP_testGroup},
        {"i16", IST_batteryRemainingTime, 1, 2, {}, &GROUP_ramNonFPGroup},
        {"i64", IST_std_freqOffs64, 3, 8, {}, &GROUP_TestingAllScumSuds},
        {"u8 4x2", IST_calc_gateNumber, 4, 1, {{2, 4}, {1, 2}}, &GROUP_nvramFPGroup},
        {"u16 2x2", IST_disp_subop_conv_uint16, 5, 2, {{2, 2}, {1, 2}}, &GROUP_ramNonFPGroup},
        {"u32[11]", IST_sensor_cal_offset_ChB, 6, 4, {{1, 11}}, &GROUP_nvramFPGroup},
        {"f32[11]", IST_rangeCalScaleFactor_ChA, 9, 4, {{1, 11}}, &GROUP_nvramFPGroup},
        {"f64 2x4", IST_marker2_ref, 10, 8, {{4, 2}, {1, 4}}, &GROUP_nvramFPGroup},
        {"b[21]", IST_cf_tableOnOffChB, 13, 1, {{1, 21}}, &GROUP_nvramFPGroup},
        {"e 5x2", IST_fastModeSave_calc_measMode, 14, 4, {{2, 5}, {1, 2}}, &GROUP_nvramNonFPGroup},
        {"e 4x2", IST_calc_feedChannel, 14, 4, {{2, 4}, {1, 2}}, &GROUP_nvramFPGroup},
        {"e[10]", IST_ddtTokens, 14, 4, {{1, 10}}, &GROUP_nvramNonFPGroup},
        {"s80", IST_det_identity, 15, 80, {}, &GROUP_ramNonFPGroup},
        {"s30[4]", IST_fastModeSave_calc_math_expr, 15, 30, {{1, 4}}, &GROUP_nvramNonFPGroup},
        {"i32 ram FP", IST_ist_channel_max_USB, 2, 4, {}, &GROUP_ramFPGroup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.d->type, c.type);
        EXPECT_EQ(c.d->size, c.size);
        EXPECT_EQ(c.d->group, c.group);
        // A scalar has no dimension record at all, so the checks below, which go through the
        // pointer, must be skipped.
        if (c.dims.empty()) {
            EXPECT_EQ(c.d->dimInfo, nullptr);
            continue;
        }
        // These two assertions end the test before a null record or a missing dimension could be
        // read.
        ASSERT_NE(c.d->dimInfo, nullptr);
        ASSERT_EQ(c.d->dimInfo->numOfDimensions, c.dims.size());
        for (size_t i = 0; i < c.dims.size(); ++i) {
            EXPECT_EQ(c.d->dimInfo->dim[i].size, c.dims[i].first);
            EXPECT_EQ(c.d->dimInfo->dim[i].maxDim, c.dims[i].second);
        }
    }
    // layout: natural alignment, strings at any byte, identifier order
    EXPECT_EQ(IST_pavo_SystemHardkey_comms_lanIPAddress->offset, 4u);
    // Thirteen slots of 4 bytes follow offset 4, which gives 56.
    EXPECT_EQ(IST_pavo_SystemHardkey_comms_spectrum_yRef->offset, 4u + 4 * 13);
    EXPECT_EQ(IST_lanSubnetMaskStr->offset, 16u);
    // 48 + 15 + 64 + 1 = 128. Strings may leave the offset odd, and it is the sum that brings it
    // back to a multiple of 8, so no padding is added.
    EXPECT_EQ(IST_calc_gain_mag->offset, 16u * 3 + 15 + 16 * 4 + 1);  // 128: 8-aligned already
    EXPECT_EQ(IST_qvibAddress->offset, 2064u);
}

// Default values in the default records, read straight from the ROM bytes.
template <typename T>
T rom(const Is_IdStruct* d, Is_Index index = 0) {
    T v;
    // Copying the bytes avoids reading a T through a pointer of another type. The index steps by
    // d->size while the copy takes sizeof v, so T must have the size of the variable's element.
    std::memcpy(&v, static_cast<const uint8_t*>(d->group->initStruct) + d->offset + d->size * index, sizeof v);
    return v;
}

TEST(StateTable, DefaultValues) {
    EXPECT_EQ(rom<Qzl_Int32>(IST_qvibAddress), 13);
    EXPECT_EQ(rom<Qzl_Float64>(IST_pavo_SystemHardkey_comms_spectrum_xScalePerDiv), 26.0);
    EXPECT_EQ(rom<Qzl_GenericEnum>(IST_pavo_SystemHardkey_comms_spectrum_yRefPosition), 3);
    EXPECT_EQ(rom<Qzl_Float32>(IST_systemHKeyComms_Dummy), 1.0f);
    // The index is flat over all dimensions, so 1 is the second element in storage order.
    EXPECT_EQ(rom<Qzl_Int32>(IST_cal_cfac_scaled, 1), 100000);
    EXPECT_EQ(rom<Qzl_Float64>(IST_recorder_low_limit), 1e-18);
    EXPECT_EQ(rom<Qzl_Float64>(IST_offset_dbaw), -180.0);
    EXPECT_EQ(rom<Qzl_GenericEnum>(IST_disp_selected_meas, 1), 1);
    EXPECT_EQ(rom<Qzl_UInt16>(IST_cf_oldTable, 1), 99);
    // Neighbouring elements with different defaults pin down the position: index 4 lies 32 bytes
    // into the array and index 5 lies 40.
    EXPECT_EQ(rom<Qzl_Float64>(IST_sense_timeGatingLength, 4), 0.0001);
    EXPECT_EQ(rom<Qzl_Float64>(IST_sense_timeGatingLength, 5), 0.0);
    EXPECT_EQ(rom<Qzl_Boolean>(IST_zero_auto, 2), 1);
    EXPECT_EQ(rom<Qzl_GenericEnum>(IST_function, 3), 1);
    EXPECT_EQ(rom<Qzl_Int32>(IST_sensor_zero_peak_ChB, 3), -1000000000);
    EXPECT_EQ(rom<Qzl_UInt32>(IST_sensor_cal_offset_ChB, 9), 71345u);
    EXPECT_EQ(rom<Qzl_UInt32>(IST_Virna_cal_offset, 1), 53003u);
    EXPECT_EQ(rom<Qzl_Int32>(IST_sense_average_count_max, 2), 2048);
    // Equality is exact here. It holds because the table must contain the very double this literal
    // converts to, so a default rounded through float would fail.
    EXPECT_EQ(rom<Qzl_Float64>(IST_trig_hysteresis_max), 1.9952723);
    EXPECT_EQ(rom<Qzl_Float64>(IST_sens_traceYScaleDivdBmMin), 0.001000230285);
    EXPECT_EQ(rom<Qzl_Float64>(IST_conf_USB_frequency_def, 1), 39000000.0);
    EXPECT_EQ(rom<Qzl_GenericEnum>(IST_sorrel_trig_source_tmp, 1), 2);
    EXPECT_EQ(rom<Qzl_UInt8>(IST_number_of_channels), 2);
    EXPECT_EQ(rom<Qzl_Int32>(IST_ist_markerFourIndex_max), 4);
    EXPECT_EQ(rom<Qzl_Float64>(IST_sample_counts), 100000000.0);
    EXPECT_EQ(rom<Qzl_GenericEnum>(IST_FDO_OffsetUnit), 1);
    // Builds the string up to its first null byte, so whatever fills the rest of the field is not
    // compared. For arrays, i steps by the full field size, 30 bytes in
    // fastModeSave_calc_math_expr.
    auto text = [](const Is_IdStruct* d, Is_Index i = 0) {
        return std::string(static_cast<const char*>(d->group->initStruct) + d->offset + d->size * i);
    };
    EXPECT_EQ(text(IST_lanIpAddressStr), "000.000.000.000");
    EXPECT_EQ(text(IST_lanDomainNameStr), " ");
    EXPECT_EQ(text(IST_firmware_date), "Jan 01 2007");
    EXPECT_EQ(text(IST_editFileName), "File Name");
    EXPECT_EQ(text(IST_fastModeSave_calc_math_expr, 2), "(SENSe1)");
    EXPECT_EQ(text(IST_serv_vers_syst), "1");
    EXPECT_EQ(text(IST_secure_blank_act_confirm_passwd_store), "");
}

// The lock table carries the same revision as the state table. With one resource, LOCK_default is
// entry 0 of locks and has sequence and resource number 0, so number and index agree here too.
TEST(LockTable, OneDefaultResource) {
    ASSERT_NE(inst_rl, nullptr);
    EXPECT_EQ(inst_rl->getRev(inst_rl), 310);
    EXPECT_EQ(inst_rl->_qzlRevNumber_, QZL_REV_NUMBER);
    EXPECT_EQ(inst_rl->control(inst_rl, 1, nullptr, nullptr), hap_fail);
    ASSERT_EQ(inst_rl->maxResources, 1);
    EXPECT_EQ(inst_rl->locks[0], LOCK_default);
    EXPECT_EQ(LOCK_default->sequence, 0);
    EXPECT_EQ(LOCK_default->resource, 0);
    EXPECT_EQ(inst_rl->ptp1, nullptr);
}

}  // namespace
