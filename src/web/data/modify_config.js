// The modify-configuration form's checks and actions.  The page writes the
// request's values ahead of this script: instName, passwordChanged,
// badHostName, hostNameMax and passwordProblem ("" or a key of
// passwordProblems).
var tabName = "config";
var passwordProblems = {
  wrongOld: "The entered Old Password was incorrect.  The password has not been changed.",
  noNew: "You must enter and confirm the new password.  The password has not been changed.",
  mismatch: "The given new passwords do not match.  The password has not been changed."
};
function keeper() { try { if (parent.isIndex) return parent; } catch (e) {} return window; }
function confirmed(form, text) { form.ContinueOn.value = confirm(text) ? "True" : "False"; return Send(form); }
function Send(form) {
  if (form.ContinueOn.value != "True") return false;
  var k = keeper();
  if (form.pass1.value != "" && form.pass1.value == form.pass2.value) k.pendingNew = form.pass1.value;
  form.EnterPass.value = k.webEntry || "";
  setTimeout(function () { form.EnterPass.value = ""; }, 0);
  return true;
}
function SaveClick(form) { if (!CheckFields(form)) return false; return confirmed(form, "Do you wish to save changes made so far?  After saving changes, you may also need to click 'Renew LAN Settings' to make changes effective."); }
function ApplyClick(form) { if (!CheckFields(form)) return false; return confirmed(form, "Do you wish to renew the LAN settings?  While the settings are being renewed you will not have access to the " + instName + " via the web browser for a few seconds"); }
function RebootClick(form) { return confirmed(form, "If you haven't already, click 'Save' before rebooting to avoid losing any changes you have made.  Click 'OK' if you're ready to reboot the " + instName + "."); }
function FactoryClick(form) { return confirmed(form, "Are you sure you want to reset the " + instName + " to its Factory Defaults and reboot? During reboot, you will not have access to the " + instName + " via the web browser for a few seconds."); }
function RemoveSpaces(t) { return t.replace(/^\s+|\s+$/g, ""); }
var ipError = "";
function CheckIP(t) {
  var m = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(t);
  if (m && m[1] <= 255 && m[2] <= 255 && m[3] <= 255 && m[4] <= 255) { ipError = ""; return [Number(m[1]), Number(m[2]), Number(m[3]), Number(m[4])].join("."); }
  ipError = t + " is not a valid IP address.";
  return t;
}
function CheckHostName(n) {
  if (n == "") return "";
  if (n.indexOf("--") >= 0) return n + ": Two adjacent hyphens are not valid.";
  if (n.length > hostNameMax) return n + " (length = " + n.length + ") must be " + hostNameMax + " or less characters";
  if (!/^[A-Za-z]([A-Za-z0-9-]*[A-Za-z0-9])?(\.[A-Za-z]([A-Za-z0-9-]*[A-Za-z0-9])?)*$/.test(n)) return n + " is not a valid hostname.";
  return "";
}
function fail(field, text) { alert(text); field.select(); field.focus(); return false; }
function CheckAddress(field, prefix, optional) {
  field.value = RemoveSpaces(field.value);
  if (optional && field.value == "") return true;
  field.value = CheckIP(field.value);
  if (ipError) return fail(field, prefix + ipError);
  return true;
}
function CheckFields(form) {
  if (!CheckAddress(form.ipAddress, "IP Address: ", false)) return false;
  if (form.ipAddress.value == "0.0.0.0" || form.ipAddress.value == "255.255.255.255")
    return fail(form.ipAddress, "IP Address: " + form.ipAddress.value + " is a special IP address and cannot be used here.");
  if (!CheckAddress(form.subnetMask, "Subnet Mask: ", false)) return false;
  if (!CheckAddress(form.defaultGateway, "Default Gateway: ", false)) return false;
  if (!CheckAddress(form.DNSserver, "DNS Server: ", true)) return false;
  if (!CheckAddress(form.DNSserver2, "DNS Server2: ", true)) return false;
  if (!CheckAddress(form.DNSserver3, "DNS Server3: ", true)) return false;
  var h = form.hostName;
  h.value = RemoveSpaces(h.value);
  if (h.value != "") {
    CheckIP(h.value);
    if (!ipError) { h.value = ""; return false; }
    var e = CheckHostName(h.value);
    if (e) return fail(h, "Hostname: " + e);
  }
  return true;
}
var helpWindow = null;
function getHelp() {
  if (!helpWindow || helpWindow.closed) helpWindow = window.open("help/Modify_Current_Configuration.html", "help");
  if (helpWindow) helpWindow.focus();
}
function Loaded() {
  document.conf.ContinueOn.value = "False";
  var k = keeper();
  if (passwordChanged && k.pendingNew) k.webEntry = k.pendingNew;
  k.pendingNew = "";
  if (passwordProblem) alert(passwordProblems[passwordProblem]);
  else CheckFrames();
  if (badHostName) alert("Hostname: the name was not valid and has not been applied.");
}
