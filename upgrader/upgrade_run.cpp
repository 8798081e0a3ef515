/*
 * Upgrades a meter through a chain of short exchanges, one opened for each step and ended with it.
 * Run::go makes the checks that can refuse or stop the run, then send_all starts the update mode,
 * uploads the images in a fixed order and ends the mode. An upload has the flash prepared, writes
 * the block, reads the meter's verdict and error queue and closes with DIAG:UPD:DONE. The Run
 * holds the selection, the meter's identity and the count of failed images, from which the result
 * follows.
 */
#include "upgrader/upgrade_run.h"

#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "upgrader/exchange.h"
#include "upgrader/release_images.h"
#include "upgrader/resource_string.h"

namespace {

constexpr long QUERY_TIMEOUT_MS = 2000;
constexpr long UPDATE_TIMEOUT_MS = 120000;
constexpr std::size_t QUERY_BUFFER = 256;
constexpr std::size_t INTEGER_REPLY = 511;
constexpr std::size_t ERROR_REPLY = 256;
constexpr std::size_t PIECE = 4096;
constexpr int HOST_RESTART_MS = 5000;
constexpr int IDENTIFY_TRIES = 8;
constexpr int IDENTIFY_GAP_MS = 1000;
constexpr int REBOOT_DELAY_MS = 4000;
// A meter whose error queue never empties still ends the reading.
constexpr int ERROR_READS_MAX = 256;

constexpr const char* NOT_FOUND_TAIL = " instrument.\nPlease make sure your\ninstrument is connected.";

const ExchangeSetup QUERY{QUERY_TIMEOUT_MS, true};
const ExchangeSetup START{UPDATE_TIMEOUT_MS, true};
// No timeout is named here: send_image_file sets the long one itself, after its sector size query.
const ExchangeSetup UPLOAD{std::nullopt, true};
const ExchangeSetup PLAIN{std::nullopt, false};

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct SentImage {
    ImageCode code;
    const char* log_line;
    const char* failed_text;
};
// The order here is the sending order. The host application goes first, so that its restart is
// over before the other images are sent.
constexpr SentImage SENT_IMAGES[] = {
    {QVAP, "Host Application upgrade...", "FAILED!\r\n"},
    {HREC, "Host Recovery Application upgrade...", "FAILED!\r\n"},
    {HBRM, "Host BootROM upgrade...", "FAILED!\r\n"},
    {FPAP, "Front Panel upgrade...", "FAILED!\r\n"},
    {MBAP, "Motherboard upgrade...", "FAILED! \r\n"},
};

// A failed opening or write gives nullopt just as a missing answer does; callers cannot tell them
// apart.
std::optional<std::string> query(const std::string& resource, std::string_view command, UpgradeUi& ui) {
    Exchange x(resource, QUERY, ui);
    if (!x.ok() || !x.write(command)) return std::nullopt;
    return x.read(QUERY_BUFFER - 1);
}

// The first error value of the queue; the queue is read until empty.
long check_scpi_errors(Exchange& x) {
    long first = 0;
    for (int n = 0; n < ERROR_READS_MAX; ++n) {
        if (!x.write(":SYST:ERR?\n")) return first;
        auto reply = x.read(ERROR_REPLY);
        if (!reply) return first;
        // A reply without an integer counts as 0 and ends the reading like an empty queue. Replies
        // of -113, -222 and 0 give two diagnostics and the result -113.
        long value = reply_integer(*reply).value_or(0);
        if (n == 0) first = value;
        if (value == 0) return first;
        x.ui().diagnostic("update: SCPI error - " + escaped(*reply) + "\n");
    }
    return first;
}

// -1 stands both for no reply and for one that is no number. The callers compare with 0 alone, so
// either counts as a refusal by the meter.
long read_integer_reply(Exchange& x) {
    auto reply = x.read(INTEGER_REPLY);
    if (!reply) return -1;
    auto value = reply_integer(*reply);
    if (!value) {
        x.ui().diagnostic("update: illegal error return '" + escaped(*reply) + "'\n");
        return -1;
    }
    return *value;
}

// The sector size, or nullopt when the query failed.
std::optional<long> query_sector_size(Exchange& x, std::string_view code) {
    if (!x.write("DIAG:UPD:SSIZ? " + std::string(code) + "\n")) return std::nullopt;
    auto reply = x.read(INTEGER_REPLY);
    if (!reply) return std::nullopt;
    auto value = reply_integer(*reply);
    if (!value) {
        x.ui().diagnostic("update: illegal sector size reported '" + escaped(*reply) + "'\n");
        return std::nullopt;
    }
    return *value;
}

bool set_send_end(Exchange& x, bool on) {
    visa::ViStatus s = visa::viSetAttribute(x.session(), visa::VI_ATTR_SEND_END_EN, on ? visa::VI_TRUE : visa::VI_FALSE);
    // Positive VISA statuses are warnings, so only a value below VI_SUCCESS is a failure.
    if (s < visa::VI_SUCCESS) x.report(s);
    return s >= visa::VI_SUCCESS;
}

// `head`: the bytes of the block ahead of the file's; the progress counts
// the file's bytes, as the log does.
bool write_pieces(Exchange& x, const std::vector<uint8_t>& block, std::size_t head, std::size_t* counter) {
    for (std::size_t at = 0; at < block.size(); at += PIECE) {
        // The last piece takes what is left: a block of 10000 bytes goes out as 4096, 4096 and
        // 1808.
        std::size_t n = std::min(PIECE, block.size() - at);
        visa::ViUInt32 written = 0;
        visa::ViStatus s = visa::viWrite(x.session(), block.data() + at, static_cast<visa::ViUInt32>(n), &written);
        *counter += written;
        std::size_t file_bytes = block.size() - head;
        // With a head of 10 bytes, the first 4096 written show as 4086. Until the head is passed 0
        // is shown, because the unsigned subtraction would wrap around.
        x.ui().image_progress(*counter > head ? std::min(*counter - head, file_bytes) : 0, file_bytes);
        // A piece taken in part is a failure even under a good status: the loop moves on by PIECE,
        // not by what was written, and would leave a gap in the block.
        if (s < visa::VI_SUCCESS || written != n) {
            if (s < visa::VI_SUCCESS) x.report(s);
            else x.ui().diagnostic("update: short write\n");
            return false;
        }
    }
    return true;
}

bool write_block(Exchange& x, const std::vector<uint8_t>& block, std::size_t head, std::size_t* counter) {
    *counter = 0;
    // With END off the meter sees the pieces as parts of one message. The newline below goes out
    // after END is on again and so finishes that message.
    if (!set_send_end(x, false)) return false;
    bool written = write_pieces(x, block, head, counter);
    // Restored after a failed piece too, since abort_update still sends a command on this session.
    set_send_end(x, true);
    if (!written || !x.write("\n")) return false;
    return read_integer_reply(x) == 0;
}

// The result is false in every case, so that callers can return it directly. The write's own
// result is not looked at, as the image has failed either way.
bool abort_update(Exchange& x) {
    x.write("DIAG:UPD:DONE\n");
    x.ui().diagnostic("\nUpdate failed.  Please re-run the application.\n");
    return false;
}

// A failure ahead of DIAG:UPD:INIT? simply returns false; from that command up to the check after
// programming, failures go through abort_update, which closes the update with DIAG:UPD:DONE.
bool send_image_file(Exchange& x, const BlockMessage& message, ImageCode code) {
    std::string name(IMAGE_CODE_NAMES[code]);
    if (!x.write("DIAG:SCPI:DEBUG ON\n") || !x.write("*cls\n")) return false;
    // The whole file is one block, whatever the sector size.
    query_sector_size(x, name);
    // From here on a reply may have to wait for work on the flash, so the limit rises to two
    // minutes.
    x.set_timeout(UPDATE_TIMEOUT_MS);
    std::string length = std::to_string(message.length);
    x.ui().diagnostic("Preparing the instrument's flash for the image, please wait.\n");
    // Both numbers are the file's length without the block's head, since the file goes as a single
    // block.
    if (!x.write("DIAG:UPD:INIT? " + name + "," + length + "," + length + "\n")) return abort_update(x);
    // The reply to INIT? has to be read before the queue is asked, or the first error reading
    // would pick it up instead. A nonzero reply ends the image without a look at the queue.
    if (read_integer_reply(x) != 0 || check_scpi_errors(x) != 0) return abort_update(x);
    x.ui().diagnostic("Sending file, please wait.\n");
    std::size_t counter = 0;
    // The head is what the message holds beyond the file: 1010 bytes with a length of 1000 make a
    // head of 10.
    if (!write_block(x, message.bytes, message.bytes.size() - message.length, &counter)) return abort_update(x);
    x.ui().diagnostic("Bytes sent = " + length + ".\nProgramming flash, please wait.\n");
    // Errors raised since the block's reply show up here, while the image can still be declared
    // failed.
    if (check_scpi_errors(x) != 0) return abort_update(x);
    // A host application takes effect with a restart, which may close the
    // connection as the message goes.
    return code == QVAP ? x.write_before_restart("DIAG:UPD:DONE\n") : x.write("DIAG:UPD:DONE\n");
}

bool upload_image(const std::string& resource, ImageCode code, const BlockMessage& message, UpgradeUi& ui) {
    Exchange x(resource, UPLOAD, ui);
    return x.ok() && send_image_file(x, message, code);
}

bool start_update(const std::string& resource, UpgradeUi& ui) {
    Exchange x(resource, START, ui);
    if (!x.ok() || !x.write("*cls\n")) return false;
    ui.diagnostic("Waiting for the instrument to enter its update mode.\n");
    if (!x.write("DIAG:UPD:STARt\n")) return false;
    // Errors found here are shown but do not fail the start: true means that the commands went
    // out, not that the meter accepted them.
    check_scpi_errors(x);
    return true;
}

void end_update(const std::string& resource, UpgradeUi& ui) {
    Exchange x(resource, PLAIN, ui);
    if (x.ok()) x.write("DIAG:UPD:END\n");
}

void reboot_instrument(const std::string& resource, UpgradeUi& ui) {
    Exchange x(resource, PLAIN, ui);
    // Tested ahead of the pause, so that a meter that cannot be reached costs no wait.
    if (!x.ok()) return;
    pause_ms(REBOOT_DELAY_MS);
    x.write_before_restart("DIAG:HW:HOST:REBoot\n");
}

// One upgrade of one meter, meant for a single call of go, which may alter the selection copied
// from the input. The input and the display are held by reference and must outlive the Run.
class Run {
public:
    Run(const RunInput& input, UpgradeUi& ui)
        : in_(input), ui_(ui), resource_(instrument_resource(input.instrument)) {
        for (std::size_t i = 0; i < IMAGE_CODE_COUNT; ++i) selected_[i] = in_.release.images[i].selected;
    }

    RunResult go() {
        if (in_.instrument.empty()) {
            ui_.message("Error", "Please select VISA instrument or \nenter IP address.");
            return RunResult::not_started;
        }
        int count = 0, boards = 0;
        for (std::size_t i = 0; i < IMAGE_CODE_COUNT; ++i) {
            count += selected_[i];
            boards += selected_[i] && acquisition_board_code(static_cast<ImageCode>(i));
        }
        if (count == 0) return RunResult::nothing;
        images_ = read_release_images(in_.release_dir, in_.release);
        if (!images_.faults.empty()) return refuse(images_.faults);
        // A meter that is still starting (after an upgrade's restart) can
        // take its time to answer.
        ui_.diagnostic("Looking for the instrument " + escaped(resource_) + ".\n");
        meter_ = identify_instrument(resource_, ui_);
        if (!meter_) {
            ui_.message("Error", std::string("Unable to find W-Series") + NOT_FOUND_TAIL);
            return RunResult::not_started;
        }
        // Kept apart from meter_, which a failed lookup in meter_back empties; the error message
        // there still needs the name.
        family_ = meter_->family;
        // Which files are needed depends on the meter, so this check has to follow the
        // identification.
        if (auto missing = missing_files(); !missing.empty()) return refuse(missing);
        if (selected_[QVAP] && !ui_.ask("Warning", "Instrument saved state(s) will be erased.\nDo you want to proceed?"))
            return RunResult::stopped;
        if (motherboard_current()) {
            selected_[MBAP] = false;
            --count;
            mb_skipped_ = true;
        }
        // The added 1 is the preparation, marked done by the next call. The range must be set
        // first, because setting it puts the position back to 0.
        ui_.progress_range(count + 1 + (meter_->two_channels ? boards : 0));
        ui_.progress_step();
        ui_.set_log("Upgrading firmware for " + std::string(meter_->model) + "\r\n");
        return send_all();
    }

private:
    RunResult send_all() {
        // A failed start is reported and the images are tried all the same; each then succeeds or
        // fails by itself.
        if (!start_update(resource_, ui_)) ui_.diagnostic("update: start of the update mode failed\n");
        for (const SentImage& image : SENT_IMAGES) {
            // A failed image does not end the loop: the others are still sent, and finish reports
            // the failure.
            if (!selected_[image.code]) continue;
            // A refused host application leaves the meter running: no
            // restart to wait for.
            if (send(image) && image.code == QVAP && !meter_back()) {
                // meter_back has already tried to end the update mode and shown the error, so just
                // the progress is left to close.
                ui_.progress_range(0);
                return RunResult::lost;
            }
        }
        // The motherboard is last in SENT_IMAGES, so this text stands in the log where its upgrade
        // would have.
        if (mb_skipped_ && !selected_[MBAP]) {
            ui_.append_log("Motherboard upgrade...");
            ui_.append_log("skipped (New version already installed)\r\n");
        }
        // Comes before finish, so that a no to its question does not leave the meter without the
        // command to end the mode.
        end_update(resource_, ui_);
        RunResult result = finish();
        ui_.progress_range(0);
        return result;
    }

    // Nothing of the update is sent under a release with an image that may
    // not be: the reasons are shown, as the release file's faults are.
    RunResult refuse(const std::vector<std::string>& faults) {
        std::string what = "Image File Error. The upgrade was not started.";
        for (const std::string& fault : faults) what += "\n" + fault;
        ui_.message("Error", what + REPORT_SUFFIX);
        return RunResult::refused;
    }

    // The meter's own files of the selected images that the release lacks.
    std::vector<std::string> missing_files() const {
        std::vector<std::string> missing;
        for (std::size_t i = 0; i < IMAGE_CODE_COUNT; ++i) {
            auto code = static_cast<ImageCode>(i);
            std::string file = image_file(code, *meter_);
            if (selected_[i] && !file.empty() && !images_.blocks.contains(file))
                missing.push_back(escaped(in_.release_dir + file) + ", missing: the " + std::string(meter_->model) +
                                  " takes its " + std::string(IMAGE_CODE_NAMES[code]) + " image from it");
        }
        return missing;
    }

    bool send(const SentImage& image) {
        ui_.append_log(image.log_line);
        // The meter named after its restart is looked up again: one of
        // another kind finds no file of its own and the image fails.
        auto block = images_.blocks.find(image_file(image.code, *meter_));
        // Without a block nothing is opened or sent. The step below counts for a failed image too,
        // so the progress keeps pace with the table.
        bool ok = block != images_.blocks.end() && upload_image(resource_, image.code, block->second, ui_);
        failures_ += !ok;
        ui_.progress_step();
        ui_.append_log(ok ? "successful\r\n" : image.failed_text);
        return ok;
    }

    // After the host application: the meter restarts; true once it answers.
    bool meter_back() {
        ui_.append_log("Waiting for the instrument to restart...");
        // Without this wait *IDN? could still be answered by the application that is about to go
        // down.
        pause_ms(HOST_RESTART_MS);
        bool found = false;
        for (int n = 0; n < IDENTIFY_TRIES && !found; ++n) {
            // Each try replaces meter_, leaving it empty on failure. If none answers, the waits
            // alone add up to 5 + 8 x 1 + 5 = 18 seconds.
            found = (meter_ = identify_instrument(resource_, ui_)).has_value();
            if (!found) pause_ms(IDENTIFY_GAP_MS);
        }
        // Taken on success as well: the meter gets five more seconds between its first answer and
        // the next start of the update mode.
        pause_ms(HOST_RESTART_MS);
        if (!found) {
            ui_.append_log("FAILED\r\n");
            // The meter must not stay in update mode.
            end_update(resource_, ui_);
            ui_.message("Error", "Unable to find " + std::string(family_) + NOT_FOUND_TAIL);
            return false;
        }
        ui_.append_log("successful\r\n");
        // The images still to come need the update mode again after the restart.
        if (!start_update(resource_, ui_)) ui_.diagnostic("update: start of the update mode failed\n");
        return true;
    }

    bool motherboard_current() {
        auto info = query(resource_, "DIAG:HW:INFO? MBOARD\n", ui_);
        // Not knowing the revision counts as not current, so a selected motherboard image is still
        // sent.
        if (!info) {
            ui_.message("Error", std::string("Reading current MotherBd version failed") + REPORT_SUFFIX);
            return false;
        }
        std::string revision = motherboard_revision(*info);
        // Without the test for empty, an unreadable revision would equal an empty mb_version and
        // the image would be skipped.
        return !revision.empty() && revision == in_.release.mb_version;
    }

    RunResult finish() {
        // After any failed image the meter is not restarted and the question is not asked.
        if (failures_ != 0) {
            ui_.message("Error", "Upgrade failed!\nPlease re-run the upgrade application.");
            return RunResult::failed;
        }
        // A no leaves the images in place and gives stopped, without the restart.
        if (!ui_.ask("Complete", "Upgrade complete.\nInstrument will be power cycled on pressing OK"))
            return RunResult::stopped;
        reboot_instrument(resource_, ui_);
        return RunResult::complete;
    }

    const RunInput& in_;
    UpgradeUi& ui_;
    std::string resource_;
    std::array<bool, IMAGE_CODE_COUNT> selected_{};
    ReleaseImages images_;
    std::optional<MeterIdentity> meter_;
    std::string_view family_ = "";
    bool mb_skipped_ = false;
    int failures_ = 0;
};

}  // namespace

std::optional<MeterIdentity> identify_instrument(const std::string& resource, UpgradeUi& ui) {
    auto reply = query(resource, "*IDN?\n", ui);
    return reply ? identify(*reply) : std::nullopt;
}

RunResult run_upgrade(const RunInput& input, UpgradeUi& ui) { return Run(input, ui).go(); }
