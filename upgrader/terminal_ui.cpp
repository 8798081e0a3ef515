/*
 * Keeps a log scrolling above one progress line that is redrawn in place. Log lines, messages,
 * questions and diagnostics first erase the progress line, write their own text and then have it
 * drawn again, so that the two do not mix on a row. Erasing and drawing share the flag that tells
 * whether the line is on the screen; a range of zero means that no run is under way, and nothing
 * is drawn.
 */
#include "upgrader/terminal_ui.h"

#include <unistd.h>

namespace {

constexpr int BAR_WIDTH = 30;

void put(std::FILE* f, std::string_view text) { std::fwrite(text.data(), 1, text.size(), f); }

}  // namespace

TerminalUi::TerminalUi(bool answer_yes, std::FILE* in)
    : answer_yes_(answer_yes), in_(in), terminal_(::isatty(STDOUT_FILENO) == 1) {}

void TerminalUi::set_log(std::string_view text) {
    partial_.clear();
    append_log(text);
}

void TerminalUi::append_log(std::string_view text) {
    // Text may come in pieces and is held back until its line ends: "Front Panel upgrade..." and a
    // later "successful\r\n" print as one line, without the \r.
    partial_ += text;
    for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
        std::string line = partial_.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        partial_.erase(0, end + 1);
        print_lines(line + "\n");
    }
}

void TerminalUi::diagnostic(std::string_view text) {
    hide_progress();
    // The erasing must reach the terminal before the text, which goes through another stream.
    std::fflush(stdout);
    put(stderr, text);
    std::fflush(stderr);
    draw_progress();
}

void TerminalUi::message(std::string_view title, std::string_view text) {
    print_lines(std::string(title) + ": " + std::string(text) + "\n");
}

bool TerminalUi::ask(std::string_view title, std::string_view text) {
    hide_progress();
    put(stdout, std::string(title) + ": " + std::string(text) + " [y/n] ");
    bool yes = answer_yes_;
    if (answer_yes_) {
        put(stdout, "y (--yes)\n");
    } else if (in_ == nullptr) {
        put(stdout, "\nno terminal to answer on: stopped\n");
    } else {
        std::fflush(stdout);
        yes = read_answer();
    }
    std::fflush(stdout);
    draw_progress();
    return yes;
}

bool TerminalUi::read_answer() {
    char line[64];
    // End of input counts as no; the newline closes the prompt's row, since no Enter did.
    if (std::fgets(line, sizeof line, in_) == nullptr) {
        put(stdout, "\n");
        return false;
    }
    return line[0] == 'y' || line[0] == 'Y';
}

void TerminalUi::progress_range(int top) {
    if (top == 0) {
        // The run is over: the last state stays on the screen.
        if (shown_) put(stdout, "\n");
        shown_ = false;
        top_ = position_ = 0;
        std::fflush(stdout);
        return;
    }
    top_ = top;
    position_ = 0;
    written_ = total_ = 0;
    draw_progress();
}

void TerminalUi::progress_step() {
    // Held at top_, or the bar would be overfilled and its count of dots negative.
    if (position_ < top_) ++position_;
    written_ = total_ = 0;
    draw_progress();
}

void TerminalUi::image_progress(std::size_t written, std::size_t total) {
    written_ = written;
    total_ = total;
    draw_progress();
}

void TerminalUi::print_lines(std::string_view text) {
    hide_progress();
    put(stdout, text);
    draw_progress();
}

void TerminalUi::hide_progress() {
    if (shown_) put(stdout, "\r\x1b[K");
    shown_ = false;
}

void TerminalUi::draw_progress() {
    if (!terminal_ || top_ == 0) {
        std::fflush(stdout);
        return;
    }
    // Rounds down: 3 of 7 steps give 90 / 7 = 12 hashes and 18 dots.
    int filled = position_ * BAR_WIDTH / top_;
    std::string line = "\r\x1b[K[" + std::string(filled, '#') + std::string(BAR_WIDTH - filled, '.') + "] " +
                       std::to_string(position_) + "/" + std::to_string(top_);
    if (total_ != 0) line += "  " + std::to_string(written_) + "/" + std::to_string(total_) + " bytes";
    put(stdout, line);
    shown_ = true;
    std::fflush(stdout);
}
