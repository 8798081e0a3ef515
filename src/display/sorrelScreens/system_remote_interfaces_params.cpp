#include "src/display/sorrelScreens/system_remote_interfaces_params.h"

#include "src/lan/lan_manager.h"
#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "src/vrex_tabs/semeval_table.h"

SystemRemoteInterfacesParameters* systemComms = nullptr;

void systemComms_create() {
    if (systemComms != nullptr || qzlManager == nullptr) return;
    systemComms = new SystemRemoteInterfacesParameters(qzlManager->getQzlHandles());
    systemComms->open();
}

void SystemRemoteInterfacesParameters::open() {
    SetupLanConfigControls();
    PresetIpValues();
}

void SystemRemoteInterfacesParameters::bind(CQzlBooleanObj& box, Qzl_IstCell ist, Qzl_FcodCell fcode,
                                            Qzl_AfunCell format, const Mcat_MessageNode* label) {
    box.setQzlHandles(handles);
    box.setIstate(ist);
    box.setFcode(fcode);
    box.setFormatAfun(format);
    box.setLabelMess(label);
}

void SystemRemoteInterfacesParameters::SetupLanConfigControls() {
    bind(m_dhcpCheck, &IST_pavo_SystemHardkey_comms_dhcp, &FCOD_pavo_SystemHardkey_comms_dhcp,
         &AFUN_pavo_SystemHardkey_comms_dhcp, MESS_AFUN_LAN_DHCP_sel);
    bind(m_autoIpCheck, &IST_pavo_SystemHardkey_comms_aip, &FCOD_pavo_SystemHardkey_comms_aip,
         &AFUN_pavo_SystemHardkey_comms_aip, MESS_AFUN_LAN_AutoIP_sel);
    bind(m_manualCheck, &IST_pavo_SystemHardkey_comms_manual, &FCOD_pavo_SystemHardkey_comms_manual,
         &AFUN_pavo_SystemHardkey_comms_manual, MESS_AFUN_LAN_Manual_sel);
    watch(&m_manualCheck);
}

void SystemRemoteInterfacesParameters::PresetIpValues() {
    dontWatch(&m_dhcpCheck);
    dontWatch(&m_autoIpCheck);
    if (lanManager != nullptr) {
        m_dhcpCheck.set(lanManager->GetCurDHCPState());
        m_autoIpCheck.set(lanManager->GetCurAutoIPState());
    }
    SetNetBiosAndDynamicDNS();
    watch(&m_dhcpCheck);
    watch(&m_autoIpCheck);
}

void SystemRemoteInterfacesParameters::SetNetBiosAndDynamicDNS() {
    if (lanManager == nullptr) return;
    lanManager->SetDynamicDNSState(true);
    lanManager->SetNetBIOSState(true);
}

void SystemRemoteInterfacesParameters::update(ISubject* subject) {
    if (lanManager == nullptr) return;
    if (subject == &m_dhcpCheck) {
        SetNetBiosAndDynamicDNS();
        const bool on = m_dhcpCheck.get();
        lanManager->SetDHCPState(on);
        if (on) lanManager->SetAutoIPState(true);
    } else if (subject == &m_autoIpCheck) {
        SetNetBiosAndDynamicDNS();
        lanManager->SetAutoIPState(m_autoIpCheck.get() || m_dhcpCheck.get());
    } else if (subject == &m_manualCheck) {
        lanManager->SetStaticState(m_manualCheck.get());
    }
}
