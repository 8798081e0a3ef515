// Network back end on a real Linux interface inside a network namespace
// (integration tests create the namespace and a veth pair).  Its own small
// DHCP client (DISCOVER, OFFER, REQUEST, ACK) and the ARP frames go through a
// raw packet socket on the interface; address, mask, up flag and routes are
// set on the interface.  Needs the rights to enter the namespace (root).
#pragma once

#include <memory>
#include <string>

#include "platform/net/net_stack.h"

// nullptr when the namespace or the interface cannot be opened.
std::unique_ptr<NetStack> netNamespaceStackCreate(const std::string& netnsName, const std::string& interfaceName);
