// SYSTem:COMMunicate:LAN query and restart handlers.  Each connection runs in
// its own parser task, so each answer text lives in a buffer of the calling
// task: a response being formatted on one connection is never overwritten by
// the same query on another.
#include "src/scpi/lan_queries.h"

#include <cstdio>
#include <cstring>

#include "src/vrex_tabs/stubs_table.h"

namespace {
char* dotted(char* text, uint32_t (*const LanQuerySource::*getter)()) {
    const LanQuerySource* lan = lanQuerySource;
    uint32_t a = (lan && lan->*getter) ? (lan->*getter)() : 0;
    std::snprintf(text, LANQ_ADDRESS_TEXT, "%d.%d.%d.%d", static_cast<int>((a >> 24) & 0xff),
                  static_cast<int>((a >> 16) & 0xff), static_cast<int>((a >> 8) & 0xff), static_cast<int>(a & 0xff));
    return text;
}

char* copied(char* text, size_t size, void (*const LanQuerySource::*getter)(char*, size_t)) {
    text[0] = '\0';
    const LanQuerySource* lan = lanQuerySource;
    if (lan && lan->*getter) (lan->*getter)(text, size);
    text[size - 1] = '\0';
    return text;
}
}  // namespace

#define LANQ_DOTTED(handler, getter)                             \
    Qzl_Happening handler(char** resp1data) {                    \
        thread_local char text[LANQ_ADDRESS_TEXT];               \
        *resp1data = dotted(text, &LanQuerySource::getter);      \
        return hap_OK;                                           \
    }
LANQ_DOTTED(syst_comms_ipaddress_q, getNvIPAddress)
LANQ_DOTTED(syst_comms_subnetmask_q, getNvSubnetMask)
LANQ_DOTTED(syst_comms_gateway_q, getNvDefaultGateway)
LANQ_DOTTED(syst_comms_cur_ipaddress_q, getCurIPAddress)
LANQ_DOTTED(syst_comms_cur_subnetmask_q, getCurSubnetMask)
LANQ_DOTTED(syst_comms_cur_gateway_q, getCurDefaultGateway)
#undef LANQ_DOTTED

Qzl_Happening syst_comms_lan_mac_address_q(char** resp1data) {
    thread_local char text[LANQ_MAC_TEXT];
    *resp1data = copied(text, sizeof text, &LanQuerySource::getCurMACAddress);
    return hap_OK;
}

Qzl_Happening syst_comms_cur_host_name_q(char** resp1data) {
    thread_local char text[LANQ_HOSTNAME_TEXT];
    const LanQuerySource* lan = lanQuerySource;
    text[0] = '\0';
    if (lan && lan->hostnameExists && lan->hostnameExists()) copied(text, sizeof text, &LanQuerySource::getCurHostname);
    *resp1data = text;
    return hap_OK;
}

Qzl_Happening syst_comms_cur_domain_name_q(char** resp1data) {
    thread_local char text[LANQ_DOMAINNAME_TEXT];
    *resp1data = copied(text, sizeof text, &LanQuerySource::getCurDomainName);
    return hap_OK;
}

// The LAN manager restarts the network in its own task; a refusal is its to log.
Qzl_Happening syst_comms_lan_restart() {
    const LanQuerySource* lan = lanQuerySource;
    if (lan && lan->restartNetwork) (void)lan->restartNetwork();
    return hap_OK;
}
