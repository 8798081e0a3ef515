// The USB host board of the instrument on the PC: the host controller on the
// PCI bus (bus 0, device 4) and the USB power sensors plugged into it as the
// file "sensors.conf" of the state directory says.  A section per sensor
// socket, "[C]" for root-hub port 1 (channel C's front port) and "[D]" for
// port 2, whose key "head" is "usb" for a USB sensor and anything else (or
// nothing) for none:
//
//     [C]
//     head = usb
//
// The file is read at the installation and again whenever it changes (it
// is looked at once a second); other keys belong to the sensor models.
#pragma once

#include <map>
#include <string>

#include "platform/usb/usbtmc_sensor.h"

void usbHostBoardInstall();
// The sensor of a socket ('C' or 'D') while it is plugged, else null.
UsbTmcSensor* usbHostBoardSensor(char socket);

// The sections of a sensors.conf text: section name -> key -> value, names
// and keys as written, values trimmed.  Lines are "[section]", "key = value",
// blank, or comments starting with '#' or ';'; others are skipped.
using SensorsConf = std::map<std::string, std::map<std::string, std::string>>;
SensorsConf sensorsConfParse(const std::string& text);
