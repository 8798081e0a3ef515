// The screen objects FPAN makes, until the screens come: each records that
// it was made (and each parameter model that it was opened, each settings
// screen that it was shown or hidden, each sample screen's open, draw,
// close and focus, each screen button that it was pressed); none draws, and
// no screen has a field to focus.  The hides that give the measurement
// windows back do so.
#include "src/fpanel/fpan_screens.h"

#include <string>

#include "src/common/standin_trace.h"
#include "src/display/display.h"

StringEditScreen::StringEditScreen() { standin_trace("StringEditScreen made"); }
void SampleScreen::open() { standin_trace(std::string(name_) + " open"); }
void SampleScreen::draw() { standin_trace(std::string(name_) + " draw"); }
void SampleScreen::close() { standin_trace(std::string(name_) + " close"); }
void SampleScreen::setFocus() { standin_trace(std::string(name_) + " setFocus"); }
CSorrelSampleGraph::CSorrelSampleGraph() : SampleScreen("CSorrelSampleGraph") {
    standin_trace("CSorrelSampleGraph made");
}
void ScreenParams::open() { standin_trace("screen parameters opened"); }
fullWidthTraceParams::fullWidthTraceParams() { standin_trace("fullWidthTraceParams made"); }
gateParams::gateParams() { standin_trace("gateParams made"); }
TraceParams::TraceParams() { standin_trace("TraceParams made"); }
TriggerParams::TriggerParams() { standin_trace("TriggerParams made"); }
CFullWidthSorrelSampleGraph::CFullWidthSorrelSampleGraph(fullWidthTraceParams*) : SampleScreen("CFullWidthSorrelSampleGraph") {
    standin_trace("CFullWidthSorrelSampleGraph made");
}
GateControlScreen::GateControlScreen(gateParams*) : SampleScreen("GateControlScreen") { standin_trace("GateControlScreen made"); }
TraceControlScreen::TraceControlScreen(TraceParams*) : SampleScreen("TraceControlScreen") { standin_trace("TraceControlScreen made"); }
TriggerControlScreen::TriggerControlScreen(TriggerParams*) : SampleScreen("TriggerControlScreen") { standin_trace("TriggerControlScreen made"); }
SorrelDisplays::SorrelDisplays() { standin_trace("SorrelDisplays made"); }
void SorrelDisplays::showSmallCCDFWindow() { standin_trace("small CCDF window shown"); }
void SorrelDisplays::hideInputSettingsWindow() { standin_trace("hideInputSettingsWindow"); }
void SorrelDisplays::hideTextualGatesSetupWindow() { standin_trace("hideTextualGatesSetupWindow"); }
void SorrelDisplays::hideAcqTraceSetupWindow() { standin_trace("hideAcqTraceSetupWindow"); }
void SorrelDisplays::hideOffsetWindow() { standin_trace("hideOffsetWindow"); }
void SorrelDisplays::hideMeasSetupWindow() {
    standin_trace("hideMeasSetupWindow");
    display_restoreMeasurementWindows();
}
void SorrelDisplays::hideMeasConfigWindow() {
    standin_trace("hideMeasConfigWindow");
    display_restoreMeasurementWindows();
}
void SorrelDisplays::hideSystemRemoteInterfacesWindow() {
    standin_trace("hideSystemRemoteInterfacesWindow");
    display_restoreMeasurementWindows();
}
void SorrelDisplays::hideSystemRemoteInterfacesDhcpWindow() { standin_trace("hideSystemRemoteInterfacesDhcpWindow"); }
void SorrelDisplays::hideSystemRemoteInterfacesAutoIpWindow() {
    standin_trace("hideSystemRemoteInterfacesAutoIpWindow");
}
void SorrelDisplays::hideSystemRemoteInterfacesManualWindow() {
    standin_trace("hideSystemRemoteInterfacesManualWindow");
}
void SorrelDisplays::hideSystemRemoteInterfacesUsbWindow() { standin_trace("hideSystemRemoteInterfacesUsbWindow"); }
void SorrelDisplays::hideSmallCCDFWindow() { standin_trace("small CCDF window hidden"); }
void SorrelDisplays::showInputSettingsWindow() { standin_trace("showInputSettingsWindow"); }
void SorrelDisplays::showTextualGatesSetupWindow() { standin_trace("showTextualGatesSetupWindow"); }
void SorrelDisplays::showAcqTraceSetupWindow() { standin_trace("showAcqTraceSetupWindow"); }
void SorrelDisplays::showOffsetWindow() { standin_trace("showOffsetWindow"); }
void SorrelDisplays::showMeasSetupWindow() { standin_trace("showMeasSetupWindow"); }
void SorrelDisplays::showMeasConfigWindow() { standin_trace("showMeasConfigWindow"); }
void SorrelDisplays::showSystemRemoteInterfacesWindow() { standin_trace("showSystemRemoteInterfacesWindow"); }
void SorrelDisplays::showSystemRemoteInterfacesDhcpWindow() { standin_trace("showSystemRemoteInterfacesDhcpWindow"); }
void SorrelDisplays::showSystemRemoteInterfacesAutoIpWindow() {
    standin_trace("showSystemRemoteInterfacesAutoIpWindow");
}
void SorrelDisplays::showSystemRemoteInterfacesManualWindow() {
    standin_trace("showSystemRemoteInterfacesManualWindow");
}
SettingsScreenButton::SettingsScreenButton(const char* n) : name(n) {}
void SettingsScreenButton::onSelectKeyPress() { standin_trace(std::string(name) + " pressed"); }
// The text the screen would give its button: the button's name (chosen).
const char* SettingsScreenButton::getLabel() const { return name; }
void MeasConfigScreen::setDefaultValues() { standin_trace("meas config defaults set"); }
void SorrelDisplays::statusSmallCCDFWindow(int running) {
    standin_trace("statusSmallCCDFWindow " + std::to_string(running));
}
void SorrelDisplays::updateSmallCCDFWindow(int channel) {
    standin_trace("updateSmallCCDFWindow " + std::to_string(channel));
}
void MeasConfigScreen::storeCurrentRefPoints() { standin_trace("storeCurrentRefPoints"); }
void MeasConfigScreen::setValueWithinRange() { standin_trace("setValueWithinRange"); }
void SorrelDisplays::showSmallTraceSetupWindow() { standin_trace("small trace set-up window shown"); }
void SorrelDisplays::showSystemRemoteInterfacesUsbWindow() { standin_trace("showSystemRemoteInterfacesUsbWindow"); }
