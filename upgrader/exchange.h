// One exchange with a meter: its own resource manager and session, held
// under an exclusive lock (not waited for) for the exchange's length, with
// its time-out and, on TCP/IP, the termination character set up.  Failures
// are reported as diagnostics.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "upgrader/upgrade_ui.h"
#include "upgrader/visa.h"

struct ExchangeSetup {
    std::optional<long> timeout_ms;  // negative: infinite
    bool termchar_on_sockets;
};

class Exchange {
public:
    Exchange(const std::string& resource, ExchangeSetup setup, UpgradeUi& ui);
    ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    bool ok() const { return locked_; }
    visa::ViSession session() const { return vi_; }
    UpgradeUi& ui() { return ui_; }

    // Writes all of `data`; false (reported) otherwise.
    bool write(std::string_view data);
    // The same for a message after which the meter restarts: a connection
    // lost on the way is what the restart does, not reported.
    bool write_before_restart(std::string_view data);
    // One reply of at most `max` bytes; nullopt (reported) on a failure.
    std::optional<std::string> read(std::size_t max);
    // The time-out of the session's reads and writes from now on.
    void set_timeout(long ms);
    // Writes "Command timed out!" or the status's error line.
    void report(visa::ViStatus status);

private:
    void report_line(std::string_view what, visa::ViStatus status);

    UpgradeUi& ui_;
    visa::ViSession rm_ = visa::VI_NULL;
    visa::ViSession vi_ = visa::VI_NULL;
    bool locked_ = false;
};

// Integer at a reply's start (leading blanks and a sign allowed).
std::optional<long> reply_integer(std::string_view reply);
