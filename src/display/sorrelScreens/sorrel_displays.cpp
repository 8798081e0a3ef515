/*
 * Makes the settings screens and passes the show, hide and synchronise calls on to them. The
 * constructor stores whatever each maker yields, null included, in const pointers, so a screen is
 * there for the manager's whole life or not at all. Nearly every call then goes through the small
 * helpers below, which do the null test in one place. Calls that depend on what is showing ask the
 * screens through isCurrentScreen(), and the two accessors that return references fall back on
 * do-nothing objects. The screens lock is taken here only where the widget library's current
 * window, popup or field is touched directly.
 */
#include "src/display/sorrelScreens/sorrel_displays.h"

#include "sorrel/display/base_window.h"
#include "sorrel/display/display_driver.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/form_key_handler.h"
#include "sorrel/display/screens_lock.h"
#include "src/display/display.h"

namespace {

// make() has to run before get(), which only hands back what was made. The result may be null and
// is stored as it is, so every user of the members has to test it or go through the helpers below.
template <class Screen>
Screen* made() {
    FpanMade<Screen>::make();
    return FpanMade<Screen>::get();
}

// Takes the common base ISettingsScreen, so one helper serves every kind of screen; the derived
// member pointers convert by themselves, and a null one stays null.
void show(ISettingsScreen* s) {
    if (s != nullptr) s->showScreen();
}
void hide(ISettingsScreen* s) {
    if (s != nullptr) s->hideScreen();
}
void synchronize(ISettingsScreen* s) {
    if (s != nullptr) s->synchronizeScreen();
}
// The screens that took the whole measurement area give it back.
void hideRestoring(ISettingsScreen* s) {
    // The screen is hidden before the measurement windows come back into the area it covered. The
    // null test sits inside hide(), so the restore runs even when s is null.
    hide(s);
    display_restoreMeasurementWindows();
}
// The null test comes first and stops the evaluation, so a screen that was not made counts as
// having no numeric field in focus.
bool numericField(ISettingsScreen* s) { return s != nullptr && s->numericFieldFocused(); }

// The calls a screen not made takes: none changes anything.
class NoButton final : public SettingsScreenButton {
public:
    void onSelectKeyPress() override {}
    // An empty string and not null, so a caller can print or measure the label without a test.
    const char* getLabel() const override { return ""; }
};
// Stands in where inputSettingsScreen() must return a reference and has no screen to refer to. A
// pure virtual method added to IInputSettingsScreen needs an empty version here too, or the class
// can no longer be instantiated.
class NoInputSettingsScreen final : public IInputSettingsScreen {
public:
    void showScreen() override {}
    void hideScreen() override {}
    bool numericFieldFocused() override { return false; }
    void synchronizeScreen() override {}
    SettingsScreenButton& channelToggle() override { return button; }
    SettingsScreenButton& gatesButton() override { return button; }
    SettingsScreenButton& acqTraceButton() override { return button; }
    SettingsScreenButton& offsetButton() override { return button; }
    bool isCurrentScreen() override { return false; }
    void checkForSensor() override {}
    void refreshScreen() override {}

private:
    // One button answers for all four accessors. That works because NoButton adds no state of its
    // own: pressing it as one button leaves nothing behind for the others.
    NoButton button;
};
class NoMeasConfigScreen final : public IMeasConfigScreen {
public:
    void showScreen() override {}
    void hideScreen() override {}
    bool numericFieldFocused() override { return false; }
    void synchronizeScreen() override {}
    bool isCurrentScreen() override { return false; }
    void updateScreen() override {}
    SettingsScreenButton& channelToggle() override { return button; }
    void setDefaultValues() override {}
    void storeCurrentRefPoints() override {}
    void setValueWithinRange() override {}
    void updateScreenPar() override {}

private:
    NoButton button;
};

}  // namespace

// The members are made in their declared order, which is the manager's.
SettingsScreens::SettingsScreens()
    : m_inputSettingsScreen(made<IInputSettingsScreen>()),
      m_textualGateSetupScreen(made<ITextGatesSetupScreen>()),
      m_offsetScreen(made<IOffsetScreen>()),
      m_acqTraceSetupScreen(made<IAcqTraceSetupScreen>()),
      m_smallTraceSetupScreen(made<ISmallTraceSetupScreen>()),
      m_systemRemoteInterfacesScreen(made<IRemoteInterfacesSummaryScreen>()),
      m_systemRemoteInterfacesDhcpScreen(made<IRemoteInterfacesDhcpScreen>()),
      m_systemRemoteInterfacesAutoIpScreen(made<IRemoteInterfacesAutoIpScreen>()),
      m_systemRemoteInterfacesManualScreen(made<IRemoteInterfacesManualScreen>()),
      m_systemRemoteInterfacesUsbScreen(made<IRemoteInterfacesUsbScreen>()),
      m_measSetupScreen(made<IMeasSetupScreen>()),
      m_measConfigScreen(made<IMeasConfigScreen>()),
      m_smallCCDFScreen(made<ISmallCCDFScreen>()) {}

// These forwarders add nothing but the null test. Locking, and the question whether the screen is
// showing at all, are left to the screen itself.
void SettingsScreens::showInputSettingsWindow() { show(m_inputSettingsScreen); }
void SettingsScreens::hideInputSettingsWindow() { hide(m_inputSettingsScreen); }
void SettingsScreens::synchronizeInputSettingsWindow() { synchronize(m_inputSettingsScreen); }
void SettingsScreens::showTextualGatesSetupWindow() { show(m_textualGateSetupScreen); }
void SettingsScreens::hideTextualGatesSetupWindow() { hide(m_textualGateSetupScreen); }
void SettingsScreens::synchronizeTextualGatesSetupWindow() { synchronize(m_textualGateSetupScreen); }
void SettingsScreens::showOffsetWindow() { show(m_offsetScreen); }
void SettingsScreens::hideOffsetWindow() { hide(m_offsetScreen); }
void SettingsScreens::synchronizeOffsetWindow() { synchronize(m_offsetScreen); }
void SettingsScreens::showAcqTraceSetupWindow() { show(m_acqTraceSetupScreen); }
void SettingsScreens::hideAcqTraceSetupWindow() { hide(m_acqTraceSetupScreen); }
void SettingsScreens::synchronizeAcqTraceSetupWindow() { synchronize(m_acqTraceSetupScreen); }
void SettingsScreens::showSmallTraceSetupWindow() { show(m_smallTraceSetupScreen); }
void SettingsScreens::hideSmallTraceSetupWindow() { hide(m_smallTraceSetupScreen); }
void SettingsScreens::synchronizeSmallTraceSetupWindow() { synchronize(m_smallTraceSetupScreen); }
void SettingsScreens::showSmallCCDFWindow() { show(m_smallCCDFScreen); }
void SettingsScreens::hideSmallCCDFWindow() { hide(m_smallCCDFScreen); }
void SettingsScreens::synchronizeSmallCCDFWindow() { synchronize(m_smallCCDFScreen); }
void SettingsScreens::showSystemRemoteInterfacesWindow() { show(m_systemRemoteInterfacesScreen); }
// The summary, measurement set-up and measurement configuration screens are the three hidden with
// hideRestoring(). The DHCP, Auto-IP, manual and USB screens use plain hide(), so closing one of
// them does not bring the measurement windows back.
void SettingsScreens::hideSystemRemoteInterfacesWindow() { hideRestoring(m_systemRemoteInterfacesScreen); }
void SettingsScreens::synchronizeSystemRemoteInterfacesWindow() { synchronize(m_systemRemoteInterfacesScreen); }
void SettingsScreens::showSystemRemoteInterfacesDhcpWindow() { show(m_systemRemoteInterfacesDhcpScreen); }
void SettingsScreens::hideSystemRemoteInterfacesDhcpWindow() { hide(m_systemRemoteInterfacesDhcpScreen); }
void SettingsScreens::synchronizeSystemRemoteInterfacesDhcpWindow() { synchronize(m_systemRemoteInterfacesDhcpScreen); }
void SettingsScreens::showSystemRemoteInterfacesAutoIpWindow() { show(m_systemRemoteInterfacesAutoIpScreen); }
void SettingsScreens::hideSystemRemoteInterfacesAutoIpWindow() { hide(m_systemRemoteInterfacesAutoIpScreen); }
void SettingsScreens::synchronizeSystemRemoteInterfacesAutoIpWindow() {
    synchronize(m_systemRemoteInterfacesAutoIpScreen);
}
void SettingsScreens::showSystemRemoteInterfacesManualWindow() { show(m_systemRemoteInterfacesManualScreen); }
void SettingsScreens::hideSystemRemoteInterfacesManualWindow() { hide(m_systemRemoteInterfacesManualScreen); }
void SettingsScreens::synchronizeSystemRemoteInterfacesManualWindow() {
    synchronize(m_systemRemoteInterfacesManualScreen);
}
void SettingsScreens::showSystemRemoteInterfacesUsbWindow() { show(m_systemRemoteInterfacesUsbScreen); }
void SettingsScreens::hideSystemRemoteInterfacesUsbWindow() { hide(m_systemRemoteInterfacesUsbScreen); }
void SettingsScreens::synchronizeSystemRemoteInterfacesUsbWindow() { synchronize(m_systemRemoteInterfacesUsbScreen); }
void SettingsScreens::showMeasSetupWindow() { show(m_measSetupScreen); }
void SettingsScreens::hideMeasSetupWindow() { hideRestoring(m_measSetupScreen); }
void SettingsScreens::synchronizeMeasSetupWindow() { synchronize(m_measSetupScreen); }
void SettingsScreens::showMeasConfigWindow() { show(m_measConfigScreen); }
void SettingsScreens::hideMeasConfigWindow() { hideRestoring(m_measConfigScreen); }
void SettingsScreens::synchronizeMeasConfigWindow() { synchronize(m_measConfigScreen); }

// Does nothing unless the input settings screen is the current one. The null test must stay on the
// left of the &&, since the right side calls through the pointer.
void SettingsScreens::refreshInputSettingsWindow() {
    if (m_inputSettingsScreen != nullptr && m_inputSettingsScreen->isCurrentScreen())
        m_inputSettingsScreen->refreshScreen();
}

// At most one branch runs, for the screen that is current. The two measurement screens redraw
// their contents through updateScreen(), while the input and offset screens only check for a
// sensor. With any other screen current, the call has no effect.
void SettingsScreens::updateScreens() {
    if (m_measSetupScreen != nullptr && m_measSetupScreen->isCurrentScreen())
        m_measSetupScreen->updateScreen();
    else if (m_inputSettingsScreen != nullptr && m_inputSettingsScreen->isCurrentScreen())
        m_inputSettingsScreen->checkForSensor();
    else if (m_offsetScreen != nullptr && m_offsetScreen->isCurrentScreen())
        m_offsetScreen->checkForSensor();
    else if (m_measConfigScreen != nullptr && m_measConfigScreen->isCurrentScreen())
        m_measConfigScreen->updateScreen();
}

// Works on the library's current window and not on the members, so it also removes a window this
// manager did not make. The lock spans both the read of pCurrentWindow and the hide, so that no
// task holding the lock can change the window in between. It is the parent window that is hidden,
// not the form inside it; with no current window nothing happens.
void SettingsScreens::removeCurrentScreen() {
    ScreensLock held;
    if (CVellochBaseWindow* w = pCurrentWindow) widgetDisplay().hide(w->getParentWindow());
}

// One window at most is current, and each screen answers only while it is,
// so the first current one decides; the DHCP, Auto-IP and USB screens have
// no numeric field.
bool SettingsScreens::sorrelNumericField() {
    // The casts give the braced list a single element type; with the differing interface pointers
    // the loop's list type could not be deduced. Null entries are allowed, because numericField()
    // tests for them.
    for (ISettingsScreen* s : {static_cast<ISettingsScreen*>(m_inputSettingsScreen),
                               static_cast<ISettingsScreen*>(m_textualGateSetupScreen),
                               static_cast<ISettingsScreen*>(m_acqTraceSetupScreen),
                               static_cast<ISettingsScreen*>(m_smallTraceSetupScreen),
                               static_cast<ISettingsScreen*>(m_offsetScreen),
                               static_cast<ISettingsScreen*>(m_systemRemoteInterfacesScreen),
                               static_cast<ISettingsScreen*>(m_systemRemoteInterfacesManualScreen),
                               static_cast<ISettingsScreen*>(m_measSetupScreen),
                               static_cast<ISettingsScreen*>(m_measConfigScreen),
                               static_cast<ISettingsScreen*>(m_smallCCDFScreen)})
        if (numericField(s)) return true;
    return false;
}

// The USB screen is the caller's to synchronise, right after; the small
// CCDF screen follows its table's next results.
void SettingsScreens::synchronizeCertainParameters() {
    // Held to the end of the method, so the focus clean-up and all the synchronisations form one
    // step for other tasks that take this lock. The locking the screens do for themselves nests
    // inside it.
    ScreensLock held;
    if (CFormKeyHandler* list = pCurrentEnumPopup) {
        // The popup is told that it loses the focus while it is still the registered one; only
        // then is the pointer cleared, so that later code does not find a closed list.
        list->onLoseFocus();
        pCurrentEnumPopup = nullptr;
    }
    // Read after the popup has been dealt with, so a change the popup makes to the current field
    // is seen here. Unlike the popup pointer, this one is kept: the field stays the form's current
    // field and only ends its focus before the new values arrive.
    if (CFormKeyHandler* field = pCurrentFormDisplay) field->onLoseFocus();
    // Eleven of the thirteen screens, including the DHCP and Auto-IP ones that the numeric-field
    // test leaves out. The list is kept by hand: a new screen that must follow a preset or recall
    // has to be added here.
    for (ISettingsScreen* s : {static_cast<ISettingsScreen*>(m_inputSettingsScreen),
                               static_cast<ISettingsScreen*>(m_textualGateSetupScreen),
                               static_cast<ISettingsScreen*>(m_offsetScreen),
                               static_cast<ISettingsScreen*>(m_acqTraceSetupScreen),
                               static_cast<ISettingsScreen*>(m_smallTraceSetupScreen),
                               static_cast<ISettingsScreen*>(m_systemRemoteInterfacesScreen),
                               static_cast<ISettingsScreen*>(m_systemRemoteInterfacesDhcpScreen),
                               static_cast<ISettingsScreen*>(m_systemRemoteInterfacesAutoIpScreen),
                               static_cast<ISettingsScreen*>(m_systemRemoteInterfacesManualScreen),
                               static_cast<ISettingsScreen*>(m_measSetupScreen),
                               static_cast<ISettingsScreen*>(m_measConfigScreen)})
        synchronize(s);
}

// The number is converted to channel_t as it stands, so keeping it in range is up to the caller.
void SettingsScreens::updateSmallCCDFWindow(int channel) {
    if (m_smallCCDFScreen != nullptr) m_smallCCDFScreen->updatescreen(channel_t(channel));
}

// Only 0 and 1 count as a status: 1 passes true and 0 passes false. Any other number, such as 2 or
// -1, makes no call, and the screen keeps the status it had.
void SettingsScreens::statusSmallCCDFWindow(int running) {
    if (m_smallCCDFScreen != nullptr && (running == 0 || running == 1)) m_smallCCDFScreen->settracestatus(running == 1);
}

IInputSettingsScreen& SettingsScreens::inputSettingsScreen() {
    static NoInputSettingsScreen none;
    return m_inputSettingsScreen != nullptr ? *m_inputSettingsScreen : none;
}

IMeasConfigScreen& SettingsScreens::measConfigScreen() {
    static NoMeasConfigScreen none;
    return m_measConfigScreen != nullptr ? *m_measConfigScreen : none;
}

// Hands out the form as a window, which the screen interface itself is not, and null when the
// screen was not made. Callers have to test the result, unlike that of the two accessors above.
CVellochBaseWindow* SettingsScreens::smallTraceSetupScreen() {
    return m_smallTraceSetupScreen != nullptr ? m_smallTraceSetupScreen->formWindow() : nullptr;
}

// Creating the manager also makes the screens, since the constructor calls the makers. Whatever
// those makers need has to be in place before this call.
SorrelDisplays* sorrelDisplays_create() { return new SettingsScreens; }
