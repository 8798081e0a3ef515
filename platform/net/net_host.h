// Host network back end: the instrument running on a PC sees the PC's own
// network.  Gateway, broadcast address and host name are read from the
// system; the instrument's configuration calls are kept and reported but
// never change the PC's network: the address and mask it gives its
// interface (a manual or Auto-IP address; a DHCP lease is the PC's own) are
// the interface's, the PC's until it gives one, and the resolver's settings
// are its own.  Clients reach it at the PC's addresses, where its servers
// listen.  ARP frames are recorded, not sent.
#pragma once

#include "platform/net/net_stack.h"

NetStack* netHostStack();
