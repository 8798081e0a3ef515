// The short SCPI words a setting is sent to a USB power sensor with.
#pragma once

#include "qzl/core/qzl_types.h"
#include "qzl/core/semeval.h"

// A parameter's kind: "MIN", "MAX", or "DEF" for any other kind.
const char* scpi_usb_eval_se_datatype(Se_DataType type);
// Appended to a query header: " MIN", " MAX", or nothing.
const char* scpi_usb_eval_se_datatype_query(Se_DataType type);
// Detector function: "AVER" (0 and unknown values) or "NORM" (1).
const char* scpi_usb_eval_sensor_mode(Qzl_GenericEnum mode);
// Measurement speed: "NORM" (0 and unknown values), "DOUB" (1), "FAST" (2).
const char* scpi_usb_eval_measurement_speed(Qzl_GenericEnum speed);
// Trigger source: "BUS", "EXT", "HOLD", else "IMM".
const char* scpi_usb_eval_trig_source(Qzl_GenericEnum source);
// Trigger slope: "NEG" for NEGative, else "POS".
const char* scpi_usb_eval_slope_type(Qzl_GenericEnum slope);
