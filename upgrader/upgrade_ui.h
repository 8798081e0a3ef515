// What the upgrade run shows and asks: the log, the progress, diagnostics,
// message boxes and questions.  The shell's terminal display is one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class UpgradeUi {
public:
    virtual ~UpgradeUi() = default;
    virtual void set_log(std::string_view text) = 0;
    virtual void append_log(std::string_view text) = 0;
    // One diagnostic line (texts from outside already escaped).
    virtual void diagnostic(std::string_view text) = 0;
    virtual void message(std::string_view title, std::string_view text) = 0;
    // A question answered yes or no; no when it cannot be asked.
    virtual bool ask(std::string_view title, std::string_view text) = 0;
    virtual void progress_range(int top) = 0;
    virtual void progress_step() = 0;
    // Bytes of the image block written so far.
    virtual void image_progress(std::size_t written, std::size_t total) = 0;
};

// What ends the message of a fault the maker should hear of.
inline constexpr const char* REPORT_SUFFIX = "\nNote this problem and report it to\nCorvane Technologies";

// Text from a meter or a file, safe to show on a terminal: control
// characters, DEL, bytes above 0x7E and "\\" written as escapes.
std::string escaped(std::string_view text);
