/*
 * Shows seven read-only USB values as labelled rows under a title. setpData ties each row to its
 * member of the parameter block, layout places the rows, and registerDisplays adds them to the
 * window. synchronizeParameters has the block refresh its USB values, then repaints through draw.
 */
#include "src/display/sorrelScreens/usb_connection_screen.h"

#include "sorrel/display/display_globals.h"
#include "sorrel/display/display_driver.h"
#include "sorrel/display/screens_lock.h"

SystemRemoteInterfacesUsbScreen::SystemRemoteInterfacesUsbScreen(SystemRemoteInterfacesParameters* p) {
    bindHandles();
    setpData(p);
}

// A null p is stored but leaves the rows' earlier bindings alone. The pointer is used again in
// synchronizeParameters, so p must stay alive until then.
void SystemRemoteInterfacesUsbScreen::setpData(SystemRemoteInterfacesParameters* p) {
    m_parameters = p;
    if (p == nullptr) return;
    m_deviceSerialNo.setpData(&p->m_deviceSerialNo);
    m_productId.setpData(&p->m_productId);
    m_vendorId.setpData(&p->m_vendorId);
    m_manufacturerId.setpData(&p->m_manufacturerId);
    m_ConnectionSpeed.setpData(&p->m_ConnectionSpeed);
    m_ConnectionStatus.setpData(&p->m_ConnectionStatus);
    m_ConnectionActivityStatus.setpData(&p->m_ConnectionActivityStatus);
}

void SystemRemoteInterfacesUsbScreen::layout() {
    TextualDisplayLayout(m_screenTitle, "USB - Connection", 70, 6);
    // Rows step down by 15 from 31, so the seventh lands at 121.
    DcUnits y = 31;
    for (CTextualObjDisplay* row : {&m_deviceSerialNo, &m_productId, &m_vendorId, &m_manufacturerId, &m_ConnectionSpeed,
                                    &m_ConnectionStatus, &m_ConnectionActivityStatus}) {
        TextualObjDisplayLayout(*row, 4, 115, y);
        y = DcUnits(y + 15);
    }
}

void SystemRemoteInterfacesUsbScreen::registerDisplays() {
    registerParentWindow();
    registerDisplay(&m_screenTitle);
    // A row added here also needs its place in layout and its binding in setpData.
    for (CTextualObjDisplay* row : {&m_deviceSerialNo, &m_productId, &m_vendorId, &m_manufacturerId, &m_ConnectionSpeed,
                                    &m_ConnectionStatus, &m_ConnectionActivityStatus})
        registerDisplay(row);
}

void SystemRemoteInterfacesUsbScreen::setDefaultFormObject() { pCurrentFormDisplay = nullptr; }

void SystemRemoteInterfacesUsbScreen::draw() {
    // Held until draw returns, so the whole repaint runs under the lock.
    ScreensLock held;
    CVellochBaseWindow::draw();
}

void SystemRemoteInterfacesUsbScreen::synchronizeParameters() {
    if (m_parameters != nullptr) m_parameters->PresetUsbValues();
    draw();
}

void SystemRemoteInterfacesUsbScreen::hideScreen() { hideWindow(false); }
