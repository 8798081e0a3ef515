// "USB - Connection": a read-only page of the USB device port (serial
// number, product and vendor identifiers, manufacturer and three connection
// states).  It has no field and takes no key; its draw is the plain window's,
// so no field is ever made current.
#pragma once

#include "src/display/sorrelScreens/remote_interfaces_screen.h"

class SystemRemoteInterfacesUsbScreen : public ASystemRemoteInterfacesScreen, public IRemoteInterfacesUsbScreen {
public:
    SystemRemoteInterfacesUsbScreen() = default;
    explicit SystemRemoteInterfacesUsbScreen(SystemRemoteInterfacesParameters* parameters);
    ~SystemRemoteInterfacesUsbScreen() override = default;

    virtual void setpData(SystemRemoteInterfacesParameters* parameters);
    virtual void setpData() {}

    void layout() override;
    void registerDisplays() override;
    void setDefaultFormObject() override;
    void draw() override;
    // The USB states again from the port, and the page redrawn.
    void synchronizeParameters() override;
    // Shown with no field focused; its hide only hides the window.
    void showScreen() override { showOver(); }
    void hideScreen() override;
    bool numericFieldFocused() override { return false; }
    void synchronizeScreen() override { synchronizeParameters(); }

    CTextualObjFormDisplay m_usbconn;   // never bound, laid out or registered
    CTextDisplay m_screenTitle;
    GuardedText m_deviceSerialNo, m_productId, m_vendorId, m_manufacturerId;
    GuardedText m_ConnectionSpeed, m_ConnectionStatus, m_ConnectionActivityStatus;
    Item outlineItem = 0;   // never drawn
};
