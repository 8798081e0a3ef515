// The configuration pages: the settings in use (view_config.html) and the
// form that changes them (modify_config.html), with its notices.  Every
// request's flags and fields are its own; only the reboot and factory
// flags are the page's, set once and never cleared.  Fields that act are
// taken only from a POST body carrying the web password.  The pages'
// scripts are data (data/view_config.js, data/modify_config.js).
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>

#include "include/ist_safe_write.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/web/config/web_identity.h"
#include "src/web/config/web_settings.h"
#include "src/web/web_page.h"
#include "src/web/web_pages.h"

namespace {

std::atomic<bool> doReboot{false};    // a reboot was started here; the meter restarts
std::atomic<bool> doFactory{false};   // a factory reset was started here; the meter restarts

// The host name's one limit, on every path (this form, SCPI, the screen):
// what the instrument's setting holds.
std::size_t hostNameMax() { return std::size_t(IST_lanHostNameStr->size) - 1; }

void row(HttpRequestInfo* r, const char* label, const std::string& value, int n) {
    httpPrintf(r, "<tr><td class=\"property\" width=\"50%%\">%s</td><td class=\"data%d\" width=\"50%%\">", label, n % 2);
    webHtml(r, value);
    webText(r, "</td></tr>\n");
}

// ---- the request's form -------------------------------------------------------------

// What one request to the modify page asked and got.
struct FormOutcome {
    bool passwordGiven = false, passwordCorrect = false, passwordNull = false, passwordsMatch = false;
    bool passwordChanged = false;
    bool apply = false;
    bool badHostName = false;
};

// The host-name rules of the page's CheckHostName, with the setting's length.
bool hostNameValid(const std::string& name) {
    if (name.empty()) return true;
    if (name.size() > hostNameMax() || name.find("--") != std::string::npos) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find('.', start);
        const std::string label = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (label.empty() || !std::isalpha((unsigned char)label.front()) || !std::isalnum((unsigned char)label.back()))
            return false;
        for (char c : label)
            if (!std::isalnum((unsigned char)c) && c != '-') return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// The stored name, and the instrument's setting that SYST:COMM:LAN:HNAM reads.
void setHostName(const std::string& name) {
    setWebHostname(name);
    std::string text = name;
    IstSafeWrite(IST_lanHostNameStr, text.data(), 0, QZL_TYPE_STRING);
}

bool looksLikeAddress(const std::string& text) {
    unsigned char quad[4];
    return ipStringToQuad(text.c_str(), quad);
}

struct SwitchField {
    const char* name;
    void (*set)(int);
};
constexpr SwitchField switchesFirst[] = {
    {"dhcpSetting", setWebDHCPState}, {"autoipSetting", setWebAutoIPState}, {"staticSetting", setWebStaticState}};
struct AddressField {
    const char* name;
    void (*set)(const unsigned char*);
};
constexpr AddressField addresses[] = {
    {"ipAddress", setWebIPAddress}, {"subnetMask", setWebSubnetMask}, {"defaultGateway", setWebDefaultGateway}};
constexpr SwitchField dnsSwitches[] = {{"dynamicDNSSetting", setWebDynamicDNSState},
                                       {"DNSOverrideSetting", setWebDNSOverrideState}};
constexpr AddressField dnsServers[] = {
    {"DNSserver", setWebDNSServer}, {"DNSserver2", setWebDNSServer2}, {"DNSserver3", setWebDNSServer3}};
constexpr SwitchField laterSwitches[] = {{"netbiosSetting", setWebNetBIOSState},
                                         {"mediasenseSetting", setWebMediaSenseState},
                                         {"KeepAliveSetting", setWebKeepAliveState}};

void applySwitch(const HttpRequestInfo* r, const SwitchField& f) {
    std::string v;
    if (webPostField(r, f.name, &v)) f.set(webInteger(v));
}

void applyAddress(const HttpRequestInfo* r, const AddressField& f) {
    std::string v;
    unsigned char quad[4];
    if (webPostField(r, f.name, &v) && ipStringToQuad(v.c_str(), quad)) f.set(quad);
}

void applyPassword(HttpRequestInfo* r, FormOutcome* o) {
    std::string old, pass1, pass2;
    if (webPostField(r, "passOld", &old, 11)) {
        if (!old.empty()) o->passwordGiven = true;
        o->passwordCorrect = !old.empty() && webPasswordAccepted(r, old);
    }
    const bool has1 = webPostField(r, "pass1", &pass1, 11), has2 = webPostField(r, "pass2", &pass2, 11);
    for (const std::string* p : {&pass1, &pass2}) {
        if (!p->empty()) o->passwordGiven = true;
    }
    if ((has1 && pass1.empty()) || (has2 && pass2.empty())) o->passwordNull = o->passwordGiven;
    o->passwordsMatch = has1 && has2 && !pass1.empty() && pass1 == pass2;
    if (o->passwordCorrect && o->passwordsMatch) {
        setWebPassword(pass1.c_str());
        o->passwordChanged = true;
    }
}

void applyFields(HttpRequestInfo* r, FormOutcome* o) {
    for (const SwitchField& f : switchesFirst) applySwitch(r, f);
    std::string host;
    if (webPostField(r, "hostName", &host)) {
        if (host.empty()) setWebHostname(" ");
        else if (!looksLikeAddress(host) && hostNameValid(host)) setHostName(host);
        else o->badHostName = true;
    }
    std::string domain;
    if (webPostField(r, "domainName", &domain)) setWebDomainName(domain);
    for (const AddressField& f : addresses) applyAddress(r, f);
    for (const SwitchField& f : dnsSwitches) applySwitch(r, f);
    for (const AddressField& f : dnsServers) applyAddress(r, f);
    for (const SwitchField& f : laterSwitches) applySwitch(r, f);
    std::string keepAlive;
    if (webPostField(r, "KeepAliveTime", &keepAlive)) setWebKeepAliveValue(webInteger(keepAlive));
    applyPassword(r, o);
    std::string friendly;
    if (webPostField(r, "FriendlyName", &friendly, 41)) {
        if (friendly.empty()) {
            vantor1_printf(logLevelFault, "11a. length 0 %s\n", friendly.c_str());
            friendly = "Corvane " + getWebNvFriendlyName() + " (" + getWebNvProductSerialNumber().substr(0, 32) + ")";
        }
        setWebNv_FriendlyName(friendly);
    }
}

bool carries(const HttpRequestInfo* r, const char* a, const char* b, std::string* value) {
    return webPostField(r, a, value) || webPostField(r, b, value);
}

// The form reader: acts only for a POST whose "EnterPass" is the password.
void save_args(HttpRequestInfo* r, FormOutcome* o) {
    std::string v;
    const bool acting = carries(r, "Save", "Save2", &v) || carries(r, "Apply", "Apply2", &v) ||
                        carries(r, "Reboot", "Reboot2", &v) || carries(r, "Factory", "Factory2", &v);
    if (!acting || webPostField(r, "Dummy", &v) || !webPasswordGiven(r)) return;
    if (carries(r, "Save", "Save2", &v)) {
        if (v == " Save ") vantor1_printf(logLevelFault, "Saving : \n");
    } else if (carries(r, "Apply", "Apply2", &v)) {
        if (v == " Renew LAN Settings ") {
            vantor1_printf(logLevelFault, "Renew LAN Settings : \n");
            o->apply = true;
            LanMgrRestartNetwork();
        }
    } else if (carries(r, "Reboot", "Reboot2", &v)) {
        vantor1_printf(logLevelFault, "Reboot : \n");
        doReboot = true;
        startRebootTask();
    } else if (carries(r, "Factory", "Factory2", &v) && v == "Factory Defaults") {
        vantor1_printf(logLevelFault, "Factory Defaults : \n");
        doFactory = true;
        startSetFactoryDefaultsTask();
    }
    if (!doReboot && !doFactory && !o->apply) applyFields(r, o);
}

// ---- the answers ----------------------------------------------------------------------

void notice(HttpRequestInfo* r, const std::string& name, bool applying) {
    const char* form = applying ? "applywarnForm" : "rebootwarnForm";
    webReplyHead(r);
    webDocStart(r);
    webText(r, "<title>");
    webHtml(r, (applying ? "Applying LAN settings to the " : "Rebooting the ") + name);
    httpPrintf(r, "</title>\n<script type=\"text/javascript\">\nfunction resetPage() { parent.location = \"index.html\"; "
                  "return false; }\nsetTimeout(resetPage, %d);\n</script>\n</head>\n<body>\n<center>\n"
                  "<font face=\"Helvetica, Arial\" size=\"5\" color=\"#336699\"><b>",
               applying ? 20000 : 35000);
    webHtml(r, (applying ? "Applying LAN settings to your " : "Rebooting your ") + name);
    webText(r, "</b></font><br><br>\n<font size=\"4\" color=\"#336699\">The ");
    webHtml(r, name);
    webText(r, applying ? " is renewing LAN settings. If this page does not refresh after 20 seconds, click &quot;"
                        : " is rebooting. If this page does not refresh after 35 seconds, click &quot;");
    webHtml(r, name + " Welcome Page");
    webText(r, "&quot; <i>");
    if (applying)
        webHtml(r, "(If the IP address of the " + name + " is changed after reconfiguration, you may need to enter the "
                   "new IP address in your web browser after the new LAN settings take effect, in order to access the " +
                   name + " Welcome Page)");
    else
        webHtml(r, "(If the IP address of the " + name + " is changed after reconfiguration and reboot, you may need to "
                   "enter the new IP address in your web browser after rebooting the " + name + ", in order to access the " +
                   name + " Welcome Page)");
    httpPrintf(r, "</i></font>\n<form name=\"%s\" onsubmit=\"return resetPage()\">\n<input type=\"submit\" value=\"", form);
    webHtml(r, name + " Welcome Page");
    webText(r, "\" onmouseover=\"window.status='");
    webScript(r, "Return to " + name + (applying ? " Welcome Page after LAN settings applied" : " Welcome Page after reboot"));
    webText(r, "'; return true\" onmouseout=\"window.status=''; return true\">\n</form>\n</center>\n</body>\n</html>\n");
}

void bridgePage(HttpRequestInfo* r, const std::string& name) {
    webReplyHead(r);
    webDocStart(r);
    webText(r, "<title>");
    webHtml(r, "Configuring The " + name);
    webText(r, "</title>\n<script type=\"text/javascript\">\n"
               "function Bridge() { if (!parent.isIndex) { window.location = \"index.html\"; return; } document.conf.submit(); }\n"
               "</script>\n</head>\n<body onload=\"Bridge()\">\n"
               "<form name=\"conf\" method=\"post\" action=\"modify_config.html\">\n"
               "<input type=\"hidden\" name=\"Dummy\" value=\"1\">\n</form>\n</body>\n</html>\n");
}

void radio(HttpRequestInfo* r, const char* field, int stored, const char* firstLabel, int firstValue,
           const char* secondLabel, int secondValue) {
    for (int i = 0; i < 2; ++i) {
        const int value = i == 0 ? firstValue : secondValue;
        httpPrintf(r, "<input type=\"radio\" class=\"radio\" name=\"%s\" value=\"%d\"%s>%s ", field, value,
                   stored == value ? " checked" : "", i == 0 ? firstLabel : secondLabel);
    }
}

void formRow(HttpRequestInfo* r, const char* label, const std::string& configured) {
    httpPrintf(r, "<tr><td class=\"property\">%s</td><td class=\"data0\">", label);
    webHtml(r, configured);
    webText(r, "</td><td class=\"data1\">");
}

void textInput(HttpRequestInfo* r, const char* field, const std::string& value, int size, const char* type = "text") {
    httpPrintf(r, "<input type=\"%s\" class=\"small\" name=\"%s\" size=\"%d\" maxlength=\"%d\" value=\"", type, field, size,
               size);
    webHtml(r, value);
    webText(r, "\">");
}

void buttons(HttpRequestInfo* r, const std::string& name, const char* suffix) {
    const char* s = suffix;
    httpPrintf(r, "<input type=\"reset\" name=\"cancelchg%s\" value=\"Undo Edits\" title=\"Undo any editing changes made prior to Save\">\n", s);
    httpPrintf(r, "<input type=\"submit\" name=\"Save%s\" value=\" Save \" onclick=\"return SaveClick(this.form)\" title=\"", s);
    webHtml(r, "Save configuration changes to " + name + " ");
    httpPrintf(r, "\">\n<input type=\"submit\" name=\"Apply%s\" value=\" Renew LAN Settings \" onclick=\"return ApplyClick(this.form)\" title=\"", s);
    webHtml(r, "Apply configuration changes to " + name + " ");
    httpPrintf(r, "\">\n<input type=\"submit\" name=\"Reboot%s\" value=\"Reboot ", s);
    webHtml(r, name);
    webText(r, "\" onclick=\"return RebootClick(this.form)\" title=\"");
    webHtml(r, "Reboot " + name + ": activate saved configuration changes");
    httpPrintf(r, "\">\n<input type=\"submit\" name=\"Factory%s\" value=\"Factory Defaults\" onclick=\"return FactoryClick(this.form)\" title=\"", s);
    webHtml(r, "Set " + name + " configuration back to factory defaults and reboot");
    webText(r, "\">\n");
    if (isApplyRequired())
        webText(r, "<p><b><i>Click &quot;Renew LAN Settings&quot; to make saved changes effective.</i></b></p>\n");
}

// Which of the form script's password alerts the request brings ("" none).
const char* passwordProblem(const FormOutcome& o) {
    if (!o.passwordGiven) return "";
    if (!o.passwordCorrect) return "wrongOld";
    if (o.passwordNull) return "noNew";
    if (!o.passwordsMatch) return "mismatch";
    return "";
}

// The request's values as one line, escaped for the script, then the
// form's script (data/modify_config.js).
void formScripts(HttpRequestInfo* r, const std::string& name, const FormOutcome& o) {
    webText(r, "<script type=\"text/javascript\">\nvar instName = \"");
    webScript(r, name);
    httpPrintf(r, "\", passwordProblem = \"%s\", passwordChanged = %s, badHostName = %s, hostNameMax = %zu;\n",
               passwordProblem(o), o.passwordChanged ? "true" : "false", o.badHostName ? "true" : "false", hostNameMax());
    webCheckFramesScript(r);
    webDataText(r, "modify_config.js");
    webText(r, "</script>\n");
}

void formPage(HttpRequestInfo* r, const std::string& name, const FormOutcome& o) {
    webReplyHead(r);
    webDocStart(r);
    webText(r, "<title></title>\n");
    formScripts(r, name, o);
    webStyle(r);
    webText(r, "<style type=\"text/css\">\n.title { text-align: center; font-size: 24px; color: #336699; }\n"
               ".radio { margin: 2px; }\n.small { font-size: 11px; }\n</style>\n</head>\n<body onload=\"Loaded()\">\n"
               "<p class=\"title\">Configuring your ");
    webHtml(r, name);
    webText(r, "</p>\n<p class=\"text\" align=\"center\"><i>Note: You must click &quot;Save&quot; before changes to "
               "parameters become effective.  Parameters marked with an asterisk(*) also require that you click &quot;Renew "
               "LAN settings&quot; before changes take effect.</i></p>\n"
               "<form name=\"conf\" method=\"post\" action=\"modify_config.html\" onsubmit=\"return Send(this)\">\n<center>\n");
    buttons(r, name, "");
    webText(r, "</center>\n<table align=\"center\" cellspacing=\"1\" cellpadding=\"3\">\n"
               "<tr><th class=\"property\">Parameter</th><th class=\"property\">Configured Value</th>"
               "<th class=\"property\">Edit Configuration</th></tr>\n");
    formRow(r, "DHCP*:", getWebNvDHCPState());
    radio(r, "dhcpSetting", getWebNvDHCPStateInt(), "OFF", 0, "ON", 1);
    formRow(r, "Auto IP*:", getWebNvAutoIPState());
    radio(r, "autoipSetting", getWebNvAutoIPStateInt(), "OFF", 0, "ON", 1);
    formRow(r, "Manual*:", getWebNvStaticState());
    radio(r, "staticSetting", getWebNvStaticStateInt(), "OFF", 0, "ON", 1);
    formRow(r, "&nbsp;&nbsp;IP Address*:", getWebNvIPAddress());
    textInput(r, "ipAddress", getWebNvIPAddress(), 15);
    formRow(r, "&nbsp;&nbsp;Subnet Mask*:", getWebNvSubnetMask());
    textInput(r, "subnetMask", getWebNvSubnetMask(), 15);
    formRow(r, "&nbsp;&nbsp;Default Gateway*:", getWebNvDefaultGateway());
    textInput(r, "defaultGateway", getWebNvDefaultGateway(), 15);
    webText(r, "</td></tr>\n<tr><td colspan=\"3\">&nbsp;</td></tr>\n");
    formRow(r, "Dynamic DNS*:", getWebNvDynamicDNSState());
    radio(r, "dynamicDNSSetting", getWebNvDynamicDNSStateInt(), "OFF", 0, "ON", 1);
    formRow(r, "DNS Servers*:", getWebNvDNSOverrideState());
    radio(r, "DNSOverrideSetting", getWebNvDNSOverrideStateInt(), "USE STATIC", 1, "USE DHCP", 0);
    webText(r, "</td></tr>\n<tr><td colspan=\"3\" class=\"text\">The following DNS Servers will be used if DHCP is OFF or "
               "unavailable, or if USE STATIC is the currently configured DNS Server setting.</td></tr>\n");
    formRow(r, "&nbsp;&nbsp;DNS Server*:", getWebNvDNSServer());
    textInput(r, "DNSserver", getWebNvDNSServer(), 15);
    formRow(r, "&nbsp;&nbsp;DNS Server*:", getWebNvDNSServer2());
    textInput(r, "DNSserver2", getWebNvDNSServer2(), 15);
    formRow(r, "&nbsp;&nbsp;DNS Server*:", getWebNvDNSServer3());
    textInput(r, "DNSserver3", getWebNvDNSServer3(), 15);
    formRow(r, "DNS Hostname*:", getInstHostname());
    textInput(r, "hostName", getInstHostname(), int(hostNameMax()));
    webText(r, "</td></tr>\n<tr><td colspan=\"3\" class=\"text\">The following Domain Name will be used if DHCP is OFF or "
               "unavailable.</td></tr>\n");
    formRow(r, "&nbsp;&nbsp;Domain Name*:", getWebNvDomainName());
    textInput(r, "domainName", getWebNvDomainName(), 48);
    webText(r, "</td></tr>\n<tr><td colspan=\"3\">&nbsp;</td></tr>\n");
    formRow(r, "NetBIOS:", getWebNvNetBIOSState());
    radio(r, "netbiosSetting", getWebNvNetBIOSStateInt(), "OFF", 0, "ON", 1);
    formRow(r, "Ethernet Connection Monitoring:", getWebNvMediaSenseState());
    radio(r, "mediasenseSetting", getWebNvMediaSenseStateInt(), "OFF", 0, "ON", 1);
    webText(r, "</td></tr>\n<tr><td colspan=\"3\">&nbsp;</td></tr>\n");
    formRow(r, "Description:", getWebNv_FriendlyName());
    textInput(r, "FriendlyName", getWebNv_FriendlyName(), 39);
    webText(r, "<br>(Save blank value before restoring it to default value)</td></tr>\n<tr><td colspan=\"3\">&nbsp;</td></tr>\n");
    formRow(r, "TCP Keep Alive:", getWebNvKeepAliveState());
    radio(r, "KeepAliveSetting", getWebNvKeepAliveStateInt() == 0 ? 0 : 1, "OFF", 0, "ON", 1);
    formRow(r, "TCP Keep Alive Time:", getWebNvKeepAliveValue());
    textInput(r, "KeepAliveTime", getWebNvKeepAliveValue(), 39);
    webText(r, "</td></tr>\n<tr><td colspan=\"3\">&nbsp;</td></tr>\n<tr><td class=\"property\">Change Password</td><td class=\"data0\">");
    textInput(r, "passOld", "", 8, "password");
    webText(r, " (Enter Old)");
    if (isDefaultPassword()) webText(r, "<br><i>The password is still the factory default.</i>");
    webText(r, "</td><td class=\"data1\">");
    textInput(r, "pass1", "", 8, "password");
    webText(r, " (Enter New)<br>");
    textInput(r, "pass2", "", 8, "password");
    webText(r, " (Confirm New)</td></tr>\n</table>\n<center>\n");
    buttons(r, name, "2");
    webText(r, "<input type=\"hidden\" name=\"ContinueOn\" value=\"\">\n<input type=\"hidden\" name=\"EnterPass\" value=\"\">\n"
               "</center>\n</form>\n</body>\n</html>\n");
}

}  // namespace

void view_config_html(const char*, HttpRequestInfo* r, void*) {
    const std::string name = getInstName();
    webReplyHead(r);
    webDocStart(r);
    webText(r, "<title></title>\n<script type=\"text/javascript\">\n");
    webDataText(r, "view_config.js");
    webText(r, "</script>\n");
    webStyle(r);
    webText(r, "</head>\n<body onload=\"document.curconf.Conf.focus()\">\n<table width=\"850\"><tr><td align=\"center\">"
               "<font face=\"Helvetica\" size=\"5\" color=\"#336699\"><b>Current Configuration of ");
    webHtml(r, name);
    webText(r, "</b></font></td></tr></table>\n<form name=\"curconf\" method=\"post\" action=\"view_config.html\" "
               "onsubmit=\"return EditConfigPassword()\">\n<center><input type=\"submit\" name=\"Conf\" "
               "value=\"Modify Configuration\" title=\"");
    const std::string hint = "Go to web page to modify " + name + " configuration";
    webHtml(r, hint);
    webText(r, "\"></center>\n<div style=\"border: 1px solid #000000; background: #cccccc; margin: 10px\">\n"
               "<table width=\"92%\" align=\"center\" cellspacing=\"0\" cellpadding=\"3\" id=\"current\">\n"
               "<tr><th class=\"property\">Parameter</th><th class=\"property\">Currently in use</th></tr>\n");
    int n = 0;
    row(r, "IP Address:", getWebCurIPAddress(), n++);
    row(r, "Subnet Mask:", getWebCurSubnetMask(), n++);
    row(r, "Default Gateway:", getWebCurDefaultGateway(), n++);
    httpPrintf(r, "<tr><td class=\"property\" width=\"50%%\">DNS Server(s):</td><td class=\"data%d\" width=\"50%%\">", n++ % 2);
    webHtml(r, getWebCurDNSServer());
    webText(r, "&nbsp;&nbsp;");
    webHtml(r, getWebCurDNSServer2());
    webText(r, "&nbsp;&nbsp;");
    webHtml(r, getWebCurDNSServer3());
    webText(r, "</td></tr>\n");
    row(r, "DNS Hostname:", getInstHostname(), n++);
    row(r, "NetBIOS:", getWebCurNetBIOSState(), n++);
    row(r, "Ethernet Connection Monitoring:", getWebCurMediaSenseState(), n++);
    row(r, "Description:", getWebNv_FriendlyName(), n++);
    row(r, "TCP Keep Alive:", getWebNvKeepAliveState(), n++);
    if (getWebNvKeepAliveStateInt() != 0) row(r, "TCP Keep Alive Time:", getWebNvKeepAliveValue(), n++);
    webText(r, "</table>\n</div>\n<center><input type=\"submit\" name=\"Conf2\" value=\"Modify Configuration\" title=\"");
    webHtml(r, hint);
    webText(r, "\"></center>\n</form>\n</body>\n</html>\n");
}

void modify_config_html(const char*, HttpRequestInfo* r, void*) {
    FormOutcome outcome;
    const std::size_t numParams = r->urlArgs ? std::strlen(r->urlArgs) : 0;
    save_args(r, &outcome);
    const std::string name = getInstName();
    if (doReboot || doFactory) {
        notice(r, name, false);
    } else if (outcome.apply) {
        setApplyRequired(0);
        notice(r, name, true);
    } else if (numParams == 0) {
        bridgePage(r, name);
    } else {
        formPage(r, name, outcome);
    }
}

WEB_PAGE_ENTRIES(view_config_html)
WEB_PAGE_ENTRIES(modify_config_html)
