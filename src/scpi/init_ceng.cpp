// INITiate: arms a channel for one triggered measurement, switches its
// continuous initiation, and the SEQuence and ALL forms; a USB sensor on C or
// D is sent the command first.  Channels A and B both triggered from a signal
// source follow each other's continuous state.
#include <cstdio>

#include "include/ist_safe_write.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/scum.h"
#include "src/meas/trigger.h"
#include "src/meas/usb_sensor_link.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/measure_sequence.h"
#include "src/scpi/measure_support.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

const char* const channelTexts[] = {"channel A", "channel B", "channel C", "channel D"};

bool isChannel(int index) { return index >= CHANNEL_A && index <= CHANNEL_D; }

// A command to the channel's USB sensor, holding its fetch guard.
Qzl_Happening sendGuarded(int channel, const char* text) {
    Channel* c = scpi_channel(channel);
    if (c->usbFetchCompleteSemaphore == nullptr) return scpi_usb_sensor_send(channel, text, 0);
    semTake(c->usbFetchCompleteSemaphore, WAIT_FOREVER);
    Qzl_Happening hap = scpi_usb_sensor_send(channel, text, 0);
    semGive(c->usbFetchCompleteSemaphore);
    return hap;
}

Qzl_Happening initiate(int channel) {
    if (!isChannel(channel)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (scpi_hasUsbSensor(channel)) {
        Qzl_Happening hap = scpi_usb_sensor_send(channel, "INIT:IMM", 0);
        if (hap == HAP_INIT_IGNORED) return hap;
    }
    return InitImm(channel_t(channel));
}

Qzl_Happening continuous(int channel, Qzl_Boolean on) {
    if (!isChannel(channel)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    bool usb = scpi_hasUsbSensor(channel);
    if (usb) {
        char text[32];
        std::snprintf(text, sizeof text, "%s %i", "INIT:CONT", on ? 1 : 0);
        Qzl_Happening hap = sendGuarded(channel, text);
        if (hap != hap_OK) return hap;
    }
    Qzl_Happening hap = InitContinuous(channel_t(channel), on);
    if (hap != hap_OK || usb) return hap;
    int partner = channel == CHANNEL_A ? CHANNEL_B : CHANNEL_A;
    if (!scpi_isSignalSourceChannel(channel) || !scpi_isSignalSourceChannel(partner)) return hap_OK;
    IstSafeWriteBool(IST_init_continuous, on, partner);
    return InitContinuous(channel_t(partner), on);
}

Qzl_Happening continuousQuery(int channel, Qzl_Boolean* resp) {
    if (!isChannel(channel)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    Qzl_Boolean stored = 0;
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, IST_init_continuous, &stored, channel, QZL_TYPE_BOOLEAN);
    *resp = stored;
    if (!scpi_hasUsbSensor(channel)) return hap_OK;
    return scpi_usb_sensor_send(channel, "INIT:CONT?", 1, SCPI_USB_SETTING_MS, USB_QZL_BOOLEAN, resp);
}

int secondSuffix(const Qzl_IntAlignStruct* subop) { return subop->levelValues[1] - 1; }

}  // namespace

Qzl_Happening init_imm_c(Qzl_IntAlignStruct* subop, Qzl_UInt8) { return initiate(subop->levelValues[0] - 1); }

Qzl_Happening init_cont_c(Qzl_IntAlignStruct* subop, Qzl_Boolean istIndexed_init_continuous) {
    return continuous(subop->levelValues[0] - 1, istIndexed_init_continuous);
}

Qzl_Happening init_cont_q(Qzl_IntAlignStruct* subop, Qzl_Boolean, Qzl_Boolean* resp1data) {
    return continuousQuery(subop->levelValues[0] - 1, resp1data);
}

Qzl_Happening init_imm_seq_c(Qzl_IntAlignStruct* subop, Qzl_UInt8) { return initiate(secondSuffix(subop)); }

Qzl_Happening init_cont_seq_c(Qzl_IntAlignStruct* subop, Qzl_Boolean par1data) {
    int channel = secondSuffix(subop);
    if (!isChannel(channel)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    IstSafeWriteBool(IST_init_continuous, par1data, channel);
    return continuous(channel, par1data);
}

Qzl_Happening init_cont_seq_q(Qzl_IntAlignStruct* subop, Qzl_Boolean* resp1data) {
    return continuousQuery(secondSuffix(subop), resp1data);
}

Qzl_Happening init_cont_all_c(Qzl_IntAlignStruct*, Qzl_Boolean par1data) {
    if (par1data != 0 && par1data != 1) return hap_illegalParmValue;
    for (int channel = CHANNEL_A; channel <= CHANNEL_D; ++channel) {
        if (channel >= CHANNEL_C && scpi_hasSensor(scpi_channel(channel))) {
            char text[32];
            std::snprintf(text, sizeof text, "%s %i", "INIT:CONT:ALL", par1data);
            Qzl_Happening sent = sendGuarded(channel, text);
            if (sent != hap_OK) return sent;
        }
        IstSafeWriteBool(IST_init_continuous, par1data, channel);
        Qzl_Happening hap = InitContinuous(channel_t(channel), par1data);
        if (hap != hap_OK) return hap;
    }
    return hap_OK;
}

// A USB sensor that fails to answer makes the query fail: an answer made of
// the other channels alone would report success for a channel not asked.
Qzl_Happening init_cont_all_q(Qzl_IntAlignStruct*, Qzl_Boolean* resp1data) {
    Qzl_Boolean a = 0, b = 0;
    if (istateHandle != nullptr) {
        istateHandle->safeRead(istateHandle, IST_init_continuous, &a, CHANNEL_A, QZL_TYPE_BOOLEAN);
        istateHandle->safeRead(istateHandle, IST_init_continuous, &b, CHANNEL_B, QZL_TYPE_BOOLEAN);
    }
    Qzl_Boolean all = a && b;
    for (int channel = CHANNEL_C; channel <= CHANNEL_D; ++channel) {
        if (!scpi_hasSensor(scpi_channel(channel))) continue;
        Qzl_Int16 answer = 0;
        Qzl_Happening hap =
            scpi_usb_sensor_send(channel, "INIT:CONT:ALL?", 1, SCPI_USB_SETTING_MS, USB_QZL_INT16, &answer);
        if (hap != hap_OK) return hap;
        all = all && (answer & 0xFF) != 0;
    }
    *resp1data = all;
    return hap_OK;
}

Qzl_Happening init_imm_all_c(Qzl_IntAlignStruct*) {
    for (int channel = CHANNEL_A; channel <= CHANNEL_B; ++channel) {
        if (InitImm(channel_t(channel)) != hap_OK && hrScpiHandle != nullptr)
            hrScpiHandle->writeString(hrScpiHandle, HAP_INIT_IGNORED, "%s", channelTexts[channel]);
    }
    for (int channel = CHANNEL_C; channel <= CHANNEL_D; ++channel) {
        if (!scpi_hasSensor(scpi_channel(channel))) continue;
        Qzl_Happening hap = scpi_usb_sensor_send(channel, "INIT:IMM", 0);
        if (hap == hap_OK) hap = InitImm(channel_t(channel));
        if (hap == HAP_INIT_IGNORED && hrScpiHandle != nullptr)
            hrScpiHandle->writeString(hrScpiHandle, HAP_INIT_IGNORED, "%s", channelTexts[channel]);
    }
    return hap_OK;
}
