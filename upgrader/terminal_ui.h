// The upgrade run on a terminal: the log as plain lines, message boxes as
// their title and text, questions asked on the terminal (or answered by
// --yes), diagnostics on standard error.  When standard output is a
// terminal one progress line below the log is redrawn in place: the run's
// steps and, within an image, the bytes written.
#pragma once

#include <cstdio>
#include <string>

#include "upgrader/upgrade_ui.h"

class TerminalUi final : public UpgradeUi {
public:
    // `answer_yes`: --yes; `in`: where answers are read (null: none can be).
    TerminalUi(bool answer_yes, std::FILE* in);

    void set_log(std::string_view text) override;
    void append_log(std::string_view text) override;
    void diagnostic(std::string_view text) override;
    void message(std::string_view title, std::string_view text) override;
    bool ask(std::string_view title, std::string_view text) override;
    void progress_range(int top) override;
    void progress_step() override;
    void image_progress(std::size_t written, std::size_t total) override;

private:
    void print_lines(std::string_view text);
    void hide_progress();
    void draw_progress();
    bool read_answer();

    bool answer_yes_;
    std::FILE* in_;
    bool terminal_;        // standard output is a terminal
    bool shown_ = false;   // the progress line is on the screen
    int top_ = 0, position_ = 0;
    std::size_t written_ = 0, total_ = 0;
    std::string partial_;  // the log's line not yet ended
};
