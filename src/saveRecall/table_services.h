// What the correction tables call of the layers above them, handed down by
// src/main at start-up, one slot each; before, a slot does nothing.
#pragma once

#include <cstdint>

#include "include/meas_types.h"
#include "qzl/core/qzl_types.h"
#include "src/meas/sensor_change_services.h"   // cset_table_t

// The hidden menus whose softkeys start the value editors when the user
// begins typing a number on a points screen.
enum TableHiddenMenu { CF_TABLE_HIDDEN_MENU, FDO_SENSOR_HIDDEN_MENU, FDO_OWN_HIDDEN_MENU };

struct TableServices {
    // What a table switched on, off or reset sets on its channel as the
    // SENSe commands do, through their handlers: the channel's frequency
    // applied again (which looks the correction up in the table now in use)
    // and the channel's CSET state; before, the channel is left as it is.
    Qzl_Happening (*frequency)(channel_t channel, Qzl_Float64 hertz) = nullptr;
    void (*tableState)(channel_t channel, cset_table_t table, bool on) = nullptr;
    // The press of one of a hidden menu's keys: the menus are the command
    // bindings', above this library.
    void (*pushKey)(int16_t key, TableHiddenMenu menu) = nullptr;
};
extern TableServices tables_services;
