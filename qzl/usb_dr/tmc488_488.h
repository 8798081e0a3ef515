// USB488 on the class's interface: service requests as interrupt-IN
// notifications, and the class's answers to the USB build's extended
// control and status codes and endpoint halts.
#pragma once

#include "qzl/usb_dr/tmc488d.h"

enum EndpointType : uint8_t { ControlEndpoint = 0, InterruptEndpoint = 1, BulkInEndpoint = 2, BulkOutEndpoint = 3 };
enum : int32_t {
    IOC_RETURN_TO_LOCAL = 2,
    IOC_CONNECT = 31,
    IOS_ADDRESS_STATUS = 4,
    IOS_SUSPEND_STATUS = 29,
    IOS_CONNECT = 30,
    IOS_RECEIVED_PACKET_COUNT = 31,
    IOS_TRANSMITTED_PACKET_COUNT = 32,
    IOS_SPEED_STATUS = 33,
    IOS_DMA_DIRECTION = 34,
};

// Queues the notification 0x81 with the status byte and the bits still
// waiting; with 8 waiting the bits wait for the queue to empty.  0.
int tmc488_generateSRQ(TMC488_INTERFACE* h, uint8_t theStatusByte, bool* handleLocked);
// A (command, argument) pair: return to local, or a suspend (connect 0); 73
// for another command.
int tmc488_iocControl(TMC488_INTERFACE* h, const int32_t* iocControl, bool* handleLocked);
// A (command, parameter) pair: the answer into *retValue; 73 (and *retValue
// untouched) for a command not served.
int tmc488_iosStatus(TMC488_INTERFACE* h, const int32_t* iosStatus, int32_t* retValue, bool* handleLocked);
// Halts or releases a bulk endpoint; 73 for the control and interrupt ones.
int tmc488_stall(EndpointType endpoint);
int tmc488_unstall(EndpointType endpoint);
