/*
 * Runs one locked conversation with a meter over VISA. The constructor opens the resource manager,
 * then the session, then takes the lock, and stops at the first failure with a message; ok() tells
 * whether all of it worked and must be asked before anything is written or read. The destructor
 * undoes whatever was reached.
 */
#include "upgrader/exchange.h"

#include <cctype>
#include <charconv>

using namespace visa;

Exchange::Exchange(const std::string& resource, ExchangeSetup setup, UpgradeUi& ui) : ui_(ui) {
    ViStatus s = viOpenDefaultRM(&rm_);
    // VISA errors are negative; zero and the positive codes are successes or warnings.
    if (s < VI_SUCCESS) {
        report_line("update: viOpenDefaultRM failed\n", s);
        return;
    }
    s = viOpen(rm_, resource.c_str(), VI_NO_LOCK, 0, &vi_);
    if (s < VI_SUCCESS) {
        report_line("update: viOpen failed\n", s);
        return;
    }
    s = viLock(vi_, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr);
    // With no waiting time, a time-out here means that somebody else holds the lock.
    if (s == VI_ERROR_TMO) {
        ui_.diagnostic("update: Device locked by another process.\n");
        return;
    }
    if (s < VI_SUCCESS) {
        report_line("update: viLock failed\n", s);
        return;
    }
    locked_ = true;
    // A failure here is reported but does not end the exchange, unlike one in the termination
    // character's set-up.
    if (setup.timeout_ms) set_timeout(*setup.timeout_ms);
    if (!setup.termchar_on_sockets) return;
    uint16_t type = 0;
    s = viGetAttribute(vi_, VI_ATTR_INTF_TYPE, &type);
    if (s >= VI_SUCCESS && type == VI_INTF_TCPIP) s = viSetAttribute(vi_, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    // Catches a failed query as well as a failed setting. Giving the lock back makes ok() false.
    if (s < VI_SUCCESS) {
        report(s);
        viUnlock(vi_);
        locked_ = false;
    }
}

Exchange::~Exchange() {
    // The session must be unlocked before it is closed, and closed before its resource manager.
    if (locked_) viUnlock(vi_);
    if (vi_ != VI_NULL) viClose(vi_);
    if (rm_ != VI_NULL) viClose(rm_);
}

void Exchange::set_timeout(long ms) {
    ViStatus s = viSetAttribute(vi_, VI_ATTR_TMO_VALUE, ms < 0 ? VI_TMO_INFINITE : static_cast<ViUInt32>(ms));
    if (s < VI_SUCCESS) report(s);
}

bool Exchange::write(std::string_view data) {
    ViUInt32 written = 0;
    ViStatus s = viWrite(vi_, data.data(), static_cast<ViUInt32>(data.size()), &written);
    if (s < VI_SUCCESS) {
        report(s);
        return false;
    }
    return written == data.size();
}

bool Exchange::write_before_restart(std::string_view data) {
    ViUInt32 written = 0;
    ViStatus s = viWrite(vi_, data.data(), static_cast<ViUInt32>(data.size()), &written);
    // Only a lost connection counts as success; a time-out is still reported.
    if (s == VI_ERROR_CONN_LOST) return true;
    if (s < VI_SUCCESS) {
        report(s);
        return false;
    }
    return written == data.size();
}

std::optional<std::string> Exchange::read(std::size_t max) {
    std::string reply(max, '\0');
    ViUInt32 got = 0;
    ViStatus s = viRead(vi_, reply.data(), static_cast<ViUInt32>(max), &got);
    // A full buffer is a success too, so a longer reply comes back as its first max bytes and the
    // rest waits for the next read.
    if (s < VI_SUCCESS) {
        report(s);
        return std::nullopt;
    }
    reply.resize(got);
    return reply;
}

void Exchange::report(ViStatus status) {
    if (status == VI_ERROR_TMO) {
        ui_.diagnostic("Command timed out!\n");
        return;
    }
    char text[STATUS_DESC_BUFFER];
    viStatusDesc(vi_, status, text);
    ui_.diagnostic("VISA error: " + std::to_string(status) + " - " + text + "\n");
}

// A session that finds no meter says so plainly: one that is not connected
// and one that still starts (after an upgrade's restart) look the same.
void Exchange::report_line(std::string_view what, ViStatus status) {
    ui_.diagnostic(what);
    if (status == VI_ERROR_RSRC_NFOUND)
        ui_.diagnostic("update: The instrument is not there yet (not connected, or still starting).\n");
    else
        report(status);
}

std::optional<long> reply_integer(std::string_view reply) {
    std::size_t at = 0;
    while (at < reply.size() && std::isspace(static_cast<unsigned char>(reply[at]))) ++at;
    bool negative = at < reply.size() && reply[at] == '-';
    // The sign is skipped by hand because std::from_chars refuses a plus.
    if (at < reply.size() && (reply[at] == '+' || reply[at] == '-')) ++at;
    long value = 0;
    // Parsing stops at the first non-digit: "-113,..." gives 113, negated below. No digits, or a
    // number too big for long, give nullopt.
    auto [end, ec] = std::from_chars(reply.data() + at, reply.data() + reply.size(), value);
    if (ec != std::errc()) return std::nullopt;
    return negative ? -value : value;
}
