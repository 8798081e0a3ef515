// Host network back end: the instrument running on a PC sees the PC's own
// network.  Address, mask, gateway, resolver and host name are read from the
// system; the instrument's configuration calls are kept and reported but
// never change the PC's network.  ARP frames are recorded, not sent.
#pragma once

#include "platform/net/net_stack.h"

NetStack* netHostStack();
