// The remote-interface screens' base and the summary screen "Remote
// Interfaces".  A screen holds no setting of its own: its widgets show the
// objects of the remote interfaces' collection, its edits go through the
// front panel's active functions into the state, and the collection applies
// them.  The screen decides what is drawn where, which field has the focus,
// where the arrows move it and which editor a key opens on which field.
// Made, shown and hidden in the front-panel task.
#pragma once

#include "sorrel/display/check_box_display.h"
#include "sorrel/display/screens_lock.h"
#include "sorrel/display/text_display.h"
#include "sorrel/display/textual_obj_display.h"
#include "src/display/sorrelScreens/setup_screen.h"
#include "src/display/sorrelScreens/system_remote_interfaces_params.h"
#include "src/fpanel/fpan_screens.h"

#include <atomic>
#include <initializer_list>

// A widget of these screens whose object may change in another task (a
// parser's coupling, the LAN manager's events): it redraws only while its
// screen is open, and only with the screens lock, which it takes only when
// no other task holds it, since a coupling runs inside the state's lock (the
// lock is taken before it, never inside).  While another task holds it,
// that task is drawing the screen; the widget is drawn again with the
// screen's next draw.
template <class Widget>
class Guarded : public Widget {
public:
    using Widget::open;
    void open() override {
        Widget::open();
        opened.store(true);
    }
    void close() override {
        opened.store(false);
        Widget::close();
    }
    void update(ISubject* s) override {
        if (!opened.load() || !ScreensLock::tryTake()) return;
        Widget::update(s);
        ScreensLock::give();
    }

private:
    std::atomic<bool> opened{false};
};
using GuardedText = Guarded<CTextualObjDisplay>;
using GuardedField = Guarded<CTextualObjFormDisplay>;
using GuardedBox = Guarded<CCheckBoxFormDisplay>;

// An octet field of a key table: its key handler, its state variable and the
// active function that edits it.
struct DnsStruct_t {
    CFormKeyHandler* form = nullptr;
    const Is_IdStruct* ist = nullptr;
    Fp2_AFPtr afun = nullptr;
};

class ASystemRemoteInterfacesScreen : public SetupScreen {
public:
    // Both bind the framework handles; the derived screen's setpData binds
    // the collection.
    ASystemRemoteInterfacesScreen();
    explicit ASystemRemoteInterfacesScreen(SystemRemoteInterfacesParameters* parameters);
    ~ASystemRemoteInterfacesScreen() override = default;

    // The label background of every text.
    static constexpr PenId textBackground = PEN_LIGHT_GREY;

protected:
    static void TextualDisplayLayout(CTextDisplay& text, const char* s, DcUnits x, DcUnits y);
    static void TextualObjDisplayLayout(CTextualObjDisplay& display, DcUnits labelX, DcUnits valueX, DcUnits y);
    static void CheckBoxFormDisplayLayout(CCheckBoxFormDisplay* box, DcUnits labelX, DcUnits boxX, DcUnits y);
    static void SetNavLUDR(CFormKeyHandler* field, CFormKeyHandler* left, CFormKeyHandler* up, CFormKeyHandler* down,
                           CFormKeyHandler* right);
    // The display layer asked to show the second window (none while 0).
    void showSkWindow();
    // A polyline of the point pairs in pen 9, made on the first call only.
    void drawLinesOnce(Item& item, const DcUnits* pairs, int16_t count);
    // Over the measurement area: the measurement windows hidden behind this
    // window, the window shown, opened, made current and drawn, its default
    // field focused.
    void showOver();
    // The window hidden and the screen closed (its widgets draw nothing
    // until it is shown again); a form screen's focused field loses the
    // focus.
    void hideWindow(bool formScreen);
    // Shown and not hidden since.
    bool isShown() const { return shown.load(); }
    // Whether the focused field is one of these.
    static bool focusedAmong(std::initializer_list<const CFormKeyHandler*> fields);

    SystemRemoteInterfacesParameters* m_parameters = nullptr;   // not owned
    DsWindow m_skWindow = 0;   // never set by these screens

private:
    std::atomic<bool> shown{false};   // set in FPAN, read by the tasks that keep the screen in step
};

class SystemRemoteInterfacesScreen : public ASystemRemoteInterfacesScreen, public IRemoteInterfacesSummaryScreen {
public:
    SystemRemoteInterfacesScreen();
    explicit SystemRemoteInterfacesScreen(SystemRemoteInterfacesParameters* parameters);
    ~SystemRemoteInterfacesScreen() override;

    virtual void setpData(SystemRemoteInterfacesParameters* parameters);
    virtual void setpData() {}

    void layout() override;
    void registerDisplays() override;
    void setDefaultFormObject() override;
    tSorrelEvent onEvent(tSorrelEvent e) override;
    void draw() override;
    void synchronizeParameters() override;
    void showScreen() override { showOver(); }
    void hideScreen() override { hideWindow(false); }
    bool numericFieldFocused() override { return isCurrent() && focusedAmong({&m_gpibAddress}); }
    void synchronizeScreen() override { synchronizeParameters(); }

    GuardedField m_gpibAddress;
    Item gpibBoxItem = 0, usbBoxItem = 0, networkBoxItem = 0, networkBoxSepItem = 0;
    CTextDisplay m_screenTitle, m_gpibBoxTitle, m_usbBoxTitle;
    GuardedText m_usbAddrStr;
    CTextDisplay m_networkBoxTitle;
    GuardedBox m_dhcpCheck, m_autoIpCheck, m_manualCheck;
    GuardedText m_macAddressStr, m_ipAddressStr, m_subnetMaskStr, m_defaultGatewayStr, m_hostName,
        m_domainName, m_dns1IpAddressStr, m_dns2IpAddressStr, m_dns3IpAddressStr, m_dnsIpAddressStrLine1,
        m_dnsIpAddressStrLine2, m_networkStatusStr, m_lanStatusStr;
};
