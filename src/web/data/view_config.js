// The configuration view's opener side of the password window (as on the
// status page): a "pwok" verdict loads the modify page.
var tabName = "config";
var pwWindow = null;
function keeper() { try { if (parent.isIndex) return parent; } catch (e) {} return window; }
function passWordEntered(entry) { keeper().pendingEntry = entry; }
function EditConfigPassword() {
  if (!pwWindow || pwWindow.closed) pwWindow = window.open("password.html", "password", "menubar=no,scrollbars=no,resizable=yes,status=no,width=300,height=230,screenX=250,screenY=250,left=250,top=250,modal=yes");
  if (pwWindow) { pwWindow.focus(); pwWindow.opener = window; }
  return false;
}
function passWordOKed(pwReturnVal) {
  if (pwReturnVal == "pwok") { var k = keeper(); k.webEntry = k.pendingEntry; if (parent.frames["content"]) parent.frames["content"].location = "modify_config.html"; else window.location = "modify_config.html"; }
  if (pwWindow && !pwWindow.closed) pwWindow.close();
}
