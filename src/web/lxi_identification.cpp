#include "src/web/lxi_identification.h"

#include <string>

#include "src/common/instrument_identity.h"
#include "src/web/config/web_identity.h"
#include "src/web/config/web_settings.h"
#include "src/web/web_page.h"
#include "src/web/webdata_table.h"

namespace {

constexpr char LXI_NAMESPACE[] = "http://www.lxistandard.org/InstrumentIdentification/1.0";
constexpr char SCHEMA_FILE[] = "LXIIdentification.xsd";

std::string xml(const std::string& value) { return httpEscapeXml(value); }

// One line with one inserted value between fixed texts.
void line(HttpRequestInfo* r, const char* before, const std::string& value, const char* after) {
    httpPrintf(r, "%s%s%s", before, xml(value).c_str(), after);
}

std::string trueFalse(const std::string& onOff) { return onOff == "ON" ? "true" : "false"; }

void networkInterface(HttpRequestInfo* r, const std::string& host) {
    const std::string address = getWebCurIPAddress();
    httpPrintf(r, " <Interface xsi:type=\"NetworkInformation\" InterfaceType=\"LXI\" IPType=\"IPv4\">\n");
    line(r, "  <InstrumentAddressString>TCPIP::", address, "::INSTR</InstrumentAddressString>\n");
    line(r, "  <InstrumentAddressString>TCPIP::", address, "::5000::SOCKET</InstrumentAddressString>\n");
    line(r, "  <Hostname>", host, "</Hostname>\n");
    line(r, "  <IPAddress>", address, "</IPAddress>\n");
    line(r, "  <SubnetMask>", getWebCurSubnetMask(), "</SubnetMask>\n");
    line(r, "  <MACAddress>", getWebNvMACAddress(), "</MACAddress>\n");
    line(r, "  <Gateway>", getWebCurDefaultGateway(), "</Gateway>\n");
    line(r, "  <DHCPEnabled>", trueFalse(getWebNvDHCPState()), "</DHCPEnabled>\n");
    line(r, "  <AutoIPEnabled>", trueFalse(getWebNvAutoIPState()), "</AutoIPEnabled>\n");
    httpPrintf(r, " </Interface>\n");
}

void otherInterfaces(HttpRequestInfo* r, const std::string& serial) {
    httpPrintf(r, " <Interface InterfaceType=\"GPIB\" InterfaceName=\"IEEE-488\">\n");
    line(r, "  <InstrumentAddressString>GPIB::", getWebNvGPIBAddress(), "::INSTR</InstrumentAddressString>\n");
    httpPrintf(r, " </Interface>\n");
    httpPrintf(r, " <Interface InterfaceType=\"USB\">\n");
    const char* product = getWebNvFriendlyName() == "K2204A" ? "27426::" : "27425::";
    line(r, (std::string("  <InstrumentAddressString>USB::11390::") + product).c_str(), serial,
         "::INSTR</InstrumentAddressString>\n");
    httpPrintf(r, " </Interface>\n");
}

}  // namespace

void corvaneExtensions_xml(const char*, HttpRequestInfo* r, void*) {
    genHttpHeader(r, HTTP_OK, HTTP_XML, HTTP_NO_LENGTH);
    const std::string host = getWebHostnameOrIP();
    const std::string serial = getWebNvProductSerialNumber();
    httpPrintf(r, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    httpPrintf(r,
               "<LXIDevice xmlns=\"%s\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
               "xsi:schemaLocation=\"%s http://%s/%s\">\n",
               LXI_NAMESPACE, LXI_NAMESPACE, xml(host).c_str(), SCHEMA_FILE);
    line(r, " <Manufacturer>", INSTRUMENT_MAKER, "</Manufacturer>\n");
    line(r, " <Model>", getWebNvFriendlyName(), "</Model>\n");
    line(r, " <SerialNumber>", serial, "</SerialNumber>\n");
    line(r, " <FirmwareRevision>", getInstFirmwareRevision(), "</FirmwareRevision>\n");
    line(r, " <ManufacturerDescription>", getInstDescription(), "</ManufacturerDescription>\n");
    line(r, " <HomepageURL>", WEB_MAKER_URL, "</HomepageURL>\n");
    line(r, " <DriverURL>", WEB_MAKER_URL, "</DriverURL>\n");
    line(r, " <UserDescription>", getWebNv_FriendlyName(), "</UserDescription>\n");
    line(r, " <IdentificationURL>http://", host, "/lxi/identification</IdentificationURL>\n");
    networkInterface(r, host);
    otherInterfaces(r, serial);
    httpPrintf(r, " <IVISoftwareModuleName>Corvane RfWattMeter IVI-COM Driver</IVISoftwareModuleName>\n");
    httpPrintf(r, " <LXIClass>C</LXIClass>\n");
    httpPrintf(r, " <Domain>1</Domain>\n");
    httpPrintf(r, " <LXIVersion>1.2</LXIVersion>\n");
    httpPrintf(r, "</LXIDevice>\n");
}

void corvaneExtensions_xml_get(const char* name, HttpRequestInfo* r, void* parm) { corvaneExtensions_xml(name, r, parm); }
void corvaneExtensions_xml_post(const char* name, HttpRequestInfo* r, void* parm) {
    corvaneExtensions_xml(name, r, parm);
}

void corvaneExtensions_xsd(const char*, HttpRequestInfo* r, void*) {
    genHttpHeader(r, HTTP_OK, HTTP_XML, HTTP_NO_LENGTH);
    webDataText(r, SCHEMA_FILE);
}

void corvaneExtensions_xsd_get(const char* name, HttpRequestInfo* r, void* parm) { corvaneExtensions_xsd(name, r, parm); }
void corvaneExtensions_xsd_post(const char* name, HttpRequestInfo* r, void* parm) {
    corvaneExtensions_xsd(name, r, parm);
}
