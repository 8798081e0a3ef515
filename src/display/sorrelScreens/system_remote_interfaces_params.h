// The parameters behind the remote-interface screens, as far as the LAN's
// addressing choices go: the DHCP, Auto-IP and manual check boxes, each bound
// to its state variable.  When the collection opens (once, at the front
// panel's start) the DHCP and Auto-IP boxes take the LAN manager's stored
// settings, so a LAN reset made before a reboot shows in the state; from
// then on every change of a box, from the front panel or from a remote
// command alike (the state vector's coupling reaches the bound objects in
// the task that made the change), is stored in the LAN manager.  The manual
// addresses, DNS servers, names, status texts and USB data of these screens
// are not built yet.
#pragma once

#include "sorrel/basic/qzl_scalars.h"
#include "sorrel/basic/simple_subject.h"

class SystemRemoteInterfacesParameters : public CSimpleObserver {
public:
    explicit SystemRemoteInterfacesParameters(IQzlHandles* handles) : handles(handles) {}
    ~SystemRemoteInterfacesParameters() override { stopWatching(); }

    // Binds the check boxes, loads the stored addressing choices and starts
    // observing the boxes.
    void open();
    // A box changed: its value goes to the LAN manager.
    void update(ISubject* subject) override;
    // The DHCP and Auto-IP boxes set from the LAN manager without writing
    // them back.
    void PresetIpValues();

    CQzlBooleanObj m_dhcpCheck;
    CQzlBooleanObj m_autoIpCheck;
    CQzlBooleanObj m_manualCheck;

private:
    void SetupLanConfigControls();
    void bind(CQzlBooleanObj& box, Qzl_IstCell ist, Qzl_FcodCell fcode, Qzl_AfunCell format,
              const Mcat_MessageNode* label);
    static void SetNetBiosAndDynamicDNS();

    IQzlHandles* handles;   // the framework's, outlives the collection
};

// The one collection, made and opened by systemComms_create; null before.
extern SystemRemoteInterfacesParameters* systemComms;
// Makes and opens systemComms with the framework manager's handles (the
// front panel's parameters call it once, in task FPAN, at its start).
void systemComms_create();
