// The PC's end of the USB device port served on a Unix stream socket: the
// one client is the PC's USB port, speaking the messages of usb_wire.h.  A
// second client is told that the cable is taken and closed at once.  What the client asks is carried out on
// the host port (usb_port.h) in order; when the client goes, or sends a
// malformed message (its connection is closed then), the cable is pulled.
#pragma once

#include <string>

// Makes the socket at `path` (mode 0600; a stale one is replaced) and
// serves it from a host thread of its own.  False, with the reason logged,
// when it cannot be made (a path too long for a socket address among them);
// the instrument runs on without a cable then.
bool usbCableSocketStart(const std::string& path);
// Ends the service (a transfer under way ends as the cable is pulled) and
// removes the socket.
void usbCableSocketStop();
