// The channel summary of the initial menu's column, redrawn every second
// cycle of task DISP while the initial menu is shown: per channel its
// sensor, offset, acquisition and trigger (with the USB-sensor option each
// channel in its own items, without it one text for channels A and B).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "include/channel.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/panel_services.h"
#include "src/display/velloch.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr size_t EEPROM_MODEL_CHARS = 16;   // the header's field, not always terminated
constexpr size_t OFFSET_CHARS = 9;           // longer: the first 7 and "dB"

const struct sensor* sensorOf(int c) {
    const Channel* channel = display_channel(c);
    const struct sensor* s = channel != nullptr ? channel->sensor : nullptr;
    return s != nullptr && s->type.series != NO_SENSOR ? s : nullptr;
}

// At most `limit` characters of `text` (which need not be terminated within
// them) appended.
void appendCut(std::string& out, const char* text, size_t limit) { out.append(text, strnlen(text, limit)); }

const char* typeName(sensor_type_t type) {
    switch (type) {
    case A_TYPE: return "622xA";
    case B_TYPE: return "622xB";
    case D_TYPE: return "622xD";
    case H_TYPE: return "622xH";
    default: return "Unknown";
    }
}

}  // namespace

std::string display_sensorType(int c) {
    const bool valid = c >= 0 && c < (display_usbOption() ? 4 : 2);
    if (!valid) return "Sns: Bad chan";
    const struct sensor* s = sensorOf(c);
    if (s == nullptr) return "No Sensor";
    std::string text = "Sns: ";
    if (c >= CHANNEL_C) {
        const DisplayPanelServices& services = display_panelServices;
        if (services.usbSensorIdentity != nullptr) text += services.usbSensorIdentity(c).modelNumber;
    } else if (s->type.series == T_SERIES) {
        appendCut(text, s->eepromRamImage.header.modelNumber, EEPROM_MODEL_CHARS);
    } else {
        text += typeName(s->type.type);
    }
    return text;
}

// The offset in dB as the soft keys show it (chosen: three decimals and
// the unit), cut to 7 characters and "dB" when longer than 9.
std::string display_channelOffset(int c) {
    if (c < 0 || c >= 4) return "Ofs: Bad chan";
    if (!istRead<Qzl_Boolean>(IST_sense_corr_gain2_state, c, QZL_TYPE_BOOLEAN, 0)) return "Ofs: 0dB";
    const double magnitude = istRead<Qzl_Float64>(IST_sense_corr_gain2_mag, c, QZL_TYPE_F64, 1.0);
    char formatted[32];
    std::snprintf(formatted, sizeof formatted, "%.3f dB", magnitude > 0 ? 10.0 * std::log10(magnitude) : 0.0);
    std::string text = "Ofs: ";
    if (std::strlen(formatted) > OFFSET_CHARS) text.append(formatted, 7).append("dB");
    else text += formatted;
    return text;
}

// infoType with the USB-sensor option: 1 the acquisition alone, other the
// trigger alone (none for free run); without it both.
std::string display_channeltriggering(int c, int infoType) {
    if (c < 0 || c >= 4) return "Bad chan";
    const auto acquisition = acquisitionMode_t(istReadEnum(IST_acquisitionMode, c, ACQ_FREE_RUN));
    const auto source = trigger_source_t(istReadEnum(IST_trig_source, c, IMMEDIATE));
    const bool positive = istReadEnum(IST_trig_slope, 0) == 0;
    const std::string acq = std::string("Acq: ") + (acquisition == ACQ_FREE_RUN     ? "Free run\n"
                                                    : acquisition == ACQ_SINGLE_TRIG ? "Sing\n"
                                                                                     : "Cont\n");
    std::string trg = "Trg: ";
    switch (source) {
    case INTernal1: trg += std::string(positive ? "+" : "-") + "A"; break;
    case INTernal2: trg += std::string(positive ? "+" : "-") + "B"; break;
    case EXTernal:
    case INTernal: trg += std::string(positive ? "+" : "-") + "Ext"; break;
    case IMMEDIATE: trg += "Imm"; break;
    case T_SOURCE_BUS: trg += "Bus"; break;
    default: trg += "Hold"; break;
    }
    const bool freeRun = acquisition == ACQ_FREE_RUN;
    if (display_usbOption()) return infoType == 1 ? acq : freeRun ? "" : trg;
    return freeRun ? acq : acq + trg;
}

void display_appendChannelInfo(int c, std::string& text) {
    if (c < 0 || c >= 4) {
        text += "Bad chan\n";
        return;
    }
    const bool present = sensorOf(c) != nullptr;
    if (display_usbOption()) {
        fp_windows& f = fpWindows;
        velloch_reDrawText(f.sensorName[c], display_sensorType(c).c_str());
        velloch_reDrawText(f.offsetInfo[c], present ? display_channelOffset(c).c_str() : "");
        velloch_reDrawText(f.acqInfo[c], present ? display_channeltriggering(c, 1).c_str() : "");
        velloch_reDrawText(f.trigInfo[c], present ? display_channeltriggering(c, 2).c_str() : "");
        return;
    }
    text += std::string("  Channel ") + char('A' + c) + "\n" + display_sensorType(c) + "\n";
    if (present) text += display_channelOffset(c) + "\n" + display_channeltriggering(c, 0) + "\n";
}

// Every second call, while the initial menu is shown.
void display_doTopLevelSummaryUpdate() {
    static bool toggle = false;
    if (!toggle) {
        toggle = true;
        return;
    }
    toggle = false;
    if (menuHandle == nullptr || menuHandle->getMenu(menuHandle) != MENU_initial_menu) return;
    std::string text = "\n";
    display_appendChannelInfo(0, text);
    if (!display_usbOption()) text += "\n";
    display_appendChannelInfo(1, text);
    if (display_usbOption()) {
        display_appendChannelInfo(2, text);
        display_appendChannelInfo(3, text);
    }
    velloch_reDrawText(fpWindows.summaryText, text.c_str());
}
