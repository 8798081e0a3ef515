// The settings-screen manager: the thirteen settings screens, made once in
// task FPAN at its start (after the application's parameters) through the
// makers start-up handed in, in the manager's order.  A screen without a
// maker is not made, and every operation on it does nothing.  Which screen
// is current is the widget library's current window, not kept here.
//
// Tasks: shows, hides and the numeric-field test in task FPAN; the refresh
// in task DISP and the channel tasks; the synchronisations in the task that
// changed the state (a parser, preset and recall).  The screens hold the
// screens lock over their own work; the manager holds it where it walks the
// focus itself.
#pragma once

#include "src/fpanel/fpan_screens.h"

class SettingsScreens final : public SorrelDisplays {
public:
    SettingsScreens();

    void showInputSettingsWindow() override;
    void hideInputSettingsWindow() override;
    void synchronizeInputSettingsWindow() override;
    void showTextualGatesSetupWindow() override;
    void hideTextualGatesSetupWindow() override;
    void synchronizeTextualGatesSetupWindow() override;
    void showOffsetWindow() override;
    void hideOffsetWindow() override;
    void synchronizeOffsetWindow() override;
    void showAcqTraceSetupWindow() override;
    void hideAcqTraceSetupWindow() override;
    void synchronizeAcqTraceSetupWindow() override;
    void showSmallTraceSetupWindow() override;
    void hideSmallTraceSetupWindow() override;
    void synchronizeSmallTraceSetupWindow() override;
    void showSmallCCDFWindow() override;
    void hideSmallCCDFWindow() override;
    void synchronizeSmallCCDFWindow() override;
    void showSystemRemoteInterfacesWindow() override;
    void hideSystemRemoteInterfacesWindow() override;
    void synchronizeSystemRemoteInterfacesWindow() override;
    void showSystemRemoteInterfacesDhcpWindow() override;
    void hideSystemRemoteInterfacesDhcpWindow() override;
    void synchronizeSystemRemoteInterfacesDhcpWindow() override;
    void showSystemRemoteInterfacesAutoIpWindow() override;
    void hideSystemRemoteInterfacesAutoIpWindow() override;
    void synchronizeSystemRemoteInterfacesAutoIpWindow() override;
    void showSystemRemoteInterfacesManualWindow() override;
    void hideSystemRemoteInterfacesManualWindow() override;
    void synchronizeSystemRemoteInterfacesManualWindow() override;
    void showSystemRemoteInterfacesUsbWindow() override;
    void hideSystemRemoteInterfacesUsbWindow() override;
    void synchronizeSystemRemoteInterfacesUsbWindow() override;
    void showMeasSetupWindow() override;
    void hideMeasSetupWindow() override;
    void synchronizeMeasSetupWindow() override;
    void showMeasConfigWindow() override;
    void hideMeasConfigWindow() override;
    void synchronizeMeasConfigWindow() override;

    void refreshInputSettingsWindow() override;
    void updateScreens() override;
    void removeCurrentScreen() override;
    bool sorrelNumericField() override;
    void synchronizeCertainParameters() override;
    void updateSmallCCDFWindow(int channel) override;
    void statusSmallCCDFWindow(int running) override;

    IInputSettingsScreen& inputSettingsScreen() override;
    IMeasConfigScreen& measConfigScreen() override;
    IAcqTraceSetupScreen* acqTraceSetupScreen() override { return m_acqTraceSetupScreen; }
    CVellochBaseWindow* smallTraceSetupScreen() override;

private:
    // What was made, in the order made.
    IInputSettingsScreen* const m_inputSettingsScreen;
    ITextGatesSetupScreen* const m_textualGateSetupScreen;
    IOffsetScreen* const m_offsetScreen;
    IAcqTraceSetupScreen* const m_acqTraceSetupScreen;
    ISmallTraceSetupScreen* const m_smallTraceSetupScreen;
    IRemoteInterfacesSummaryScreen* const m_systemRemoteInterfacesScreen;
    IRemoteInterfacesDhcpScreen* const m_systemRemoteInterfacesDhcpScreen;
    IRemoteInterfacesAutoIpScreen* const m_systemRemoteInterfacesAutoIpScreen;
    IRemoteInterfacesManualScreen* const m_systemRemoteInterfacesManualScreen;
    IRemoteInterfacesUsbScreen* const m_systemRemoteInterfacesUsbScreen;
    IMeasSetupScreen* const m_measSetupScreen;
    IMeasConfigScreen* const m_measConfigScreen;
    ISmallCCDFScreen* const m_smallCCDFScreen;
};

// The maker start-up hands FPAN (FpanMade<SorrelDisplays>).
SorrelDisplays* sorrelDisplays_create();
