/*
 * Turns sensors.conf text or a direct call into plugged simulated heads. sensorInputsParse passes
 * each line through setKey into a SimInputs; applyChannel then compares a channel with the model's
 * state and either hands the present head new input or unplugs it and builds another.
 * routeTriggerLine runs after that, because it looks at the resulting heads. One Model, guarded by
 * its lock, holds the inputs, the heads and the file's last seen stamp. Plugging under the lock
 * only notes an owed interrupt, so callers that plug finish with release(). sensorInputsInstall
 * comes first: without a model the set, get, head and service calls do nothing or return empty
 * results.
 */
#include "platform/sensor_inputs.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>

#include "platform/dap_board.h"
#include "platform/file_watch.h"
#include "platform/host_config.h"
#include "platform/peak_front_end.h"

namespace {

// The high-gain codes of a test pulse level of 1 (the path's full scale).
constexpr double TEST_PULSE_FULL_SCALE = 8192.0;

struct HeadName {
    const char* name;
    SimHeadKind kind;
};
// Names stay in lower case, because setKey lowers the value before it looks here; a capital letter
// would keep a row from ever matching the file.
constexpr HeadName kHeads[] = {
    {"kesto", SimHeadKind::Kesto},      {"virna", SimHeadKind::Virna},   {"solban", SimHeadKind::SolbanStd},
    {"solban-cft", SimHeadKind::SolbanCft}, {"wexel", SimHeadKind::Wexel}, {"dorrit", SimHeadKind::Dorrit},
    {"622x-a", SimHeadKind::A622x},     {"622x-b", SimHeadKind::B622x},  {"622x-d", SimHeadKind::D622x},
    {"622x-h", SimHeadKind::H622x},     {"622x-x", SimHeadKind::X622x},
};

// "none" has no row, so null covers both an empty channel and an unknown name; setKey tells the
// two apart before it calls this.
const HeadName* findHead(const std::string& name) {
    for (const HeadName& h : kHeads)
        if (name == h.name) return &h;
    return nullptr;
}

std::string trim(const std::string& s) {
    // '\r' counts as blank, so a file with CRLF line ends parses the same as one with LF.
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// Takes the text only when strtod consumes all of it: "50e6" gives 50000000, while "10 dBm", "",
// "inf" and "1e999" are refused. On failure `out` keeps its old value.
bool number(const std::string& text, double& out) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// A law of the board's own peak front end; an error text, or empty.
std::string setPeakLaw(PeakPathLaws& laws, const std::string& key, const std::string& value) {
    // A row ties a key to a member of PeakPathLaws and its bounds, both ends included, so another
    // law of this kind needs only another row.
    struct Law {
        const char* key;
        double PeakPathLaws::*field;
        double lowest, highest;
    };
    static constexpr Law kLaws[] = {
        {"peak_noise_high", &PeakPathLaws::noiseHi, 0, 1},
        {"peak_noise_low", &PeakPathLaws::noiseLo, 0, 1},
        {"peak_zero_drift", &PeakPathLaws::zeroDrift, 0, 1},
        {"peak_nonlinearity", &PeakPathLaws::nonlinearity, -1, 1},
    };
    double x = 0;
    if (key == "peak_seed") {
        if (!number(value, x)) return "\"" + value + "\" is no number";
        // The bounds are tested before the cast, since converting a double of 2^64 or more, or a
        // negative whole number, to uint64_t is undefined.
        if (x < 0 || x >= 18446744073709551616.0 || x != std::floor(x))
            return "peak_seed is a whole number from 0 to 2^64 - 1";
        laws.seed = static_cast<uint64_t>(x);
        return {};
    }
    for (const Law& l : kLaws)
        if (key == l.key) {
            if (!number(value, x)) return "\"" + value + "\" is no number";
            if (x < l.lowest || x > l.highest) return key + " out of range";
            laws.*l.field = x;
            return {};
        }
    return "unknown key \"" + key + "\"";
}

// What a head's input can be given, beyond what any head measures (an input
// above a range's top is still seen as over range): chosen bounds.
struct InputRange {
    // Both ends are allowed; a value outside is refused with the range in the message, not
    // clamped.
    const char* key;
    double low, high;
    const char* unit;
};
constexpr InputRange kInputRanges[] = {
    {"power", -200.0, 100.0, "dBm"},
    {"frequency", 0.0, 1e12, "Hz"},
    {"temperature", -273.15, 500.0, "degrees C"},
};

// Null means that the key has no row and so no bounds from this table, as for noise or zero_shift.
const InputRange* inputRange(const std::string& key) {
    for (const InputRange& r : kInputRanges)
        if (key == r.key) return &r;
    return nullptr;
}

// Builds the tail of an error text: the power row gives "-200 to 100 dBm".
std::string rangeText(const InputRange& r) {
    char text[80];
    std::snprintf(text, sizeof text, "%g to %g %s", r.low, r.high, r.unit);
    return text;
}

// One key of a channel's section; an error text, or empty.
std::string setKey(SimChannelInput& in, bool usb, const std::string& key, const std::string& value) {
    // Keywords are compared through the lowered `v`; the image name and the error texts use
    // `value`, which keeps its case.
    const std::string v = lower(value);
    double x = 0;
    if (key == "head") {
        // A USB channel takes only "usb" or "none", an analog one only "none" or a name in kHeads,
        // so "usb" under [A] is an error.
        if (v == "none" || (usb ? v == "usb" : findHead(v) != nullptr)) {
            in.head = v;
            return {};
        }
        return "unknown head \"" + value + "\"";
    }
    // The analog-only keys are guarded by !usb, so on C and D they fall through to the "unknown
    // key" text at the end.
    if (key == "connector" && !usb) {
        if (v != "front" && v != "rear" && v != "both") return "connector is front, rear or both";
        in.connector = v == "front" ? MB_FRONT_CONNECTOR : v == "rear" ? MB_REAR_CONNECTOR : SIM_BOTH_CONNECTORS;
        return {};
    }
    if (key == "image" && !usb) {
        // Without a slash or a leading dot the name cannot point out of the state directory,
        // neither as "../x" nor as an absolute path.
        if (value.empty() || value.find('/') != std::string::npos || value[0] == '.')
            return "image is a file name in the state directory";
        in.image = value;
        return {};
    }
    if (key == "source") {
        if (v == "input") in.input.source = SimHeadInput::Source::Input;
        else if (v == "reference") in.input.source = SimHeadInput::Source::Reference;
        else if (v == "none") in.input.source = SimHeadInput::Source::None;
        else return "source is input, reference or none";
        return {};
    }
    // Period and width are stored unchecked here, because they arrive on separate lines and only
    // make sense as a pair; sensorInputsParse checks them after the last line.
    if (!usb && (key == "test_pulse_period" || key == "test_pulse_width" || key == "test_pulse_level")) {
        if (!number(value, x)) return "\"" + value + "\" is no number";
        if (key == "test_pulse_level" && (x < 0 || x > 1)) return "test_pulse_level is 0 to 1";
        (key == "test_pulse_period" ? in.testPulse.period
                                    : key == "test_pulse_width" ? in.testPulse.width : in.testPulseLevel) = x;
        return {};
    }
    // rfind from position 0 is a prefix test: it matches "peak_seed" but not a key with "peak_"
    // further in.
    if (!usb && key.rfind("peak_", 0) == 0) return setPeakLaw(in.peakLaws, key, value);
    if (key == "pulse_period" || key == "pulse_width") {
        if (!number(value, x)) return "\"" + value + "\" is no number";
        (key == "pulse_period" ? in.input.pulse.period : in.input.pulse.width) = x;
        return {};
    }
    // Maps the plain numeric keys to their fields; null leaves "seed", which needs a conversion to
    // an integer, and the unknown keys.
    double* target = key == "power" ? &in.input.dBm : key == "frequency" ? &in.input.hertz
                   : key == "temperature" ? &in.input.celsius : key == "noise" ? &in.input.noise
                   : key == "zero_shift" ? &in.input.zeroShift : key == "sensitivity" ? &in.input.sensitivity : nullptr;
    if (target != nullptr || key == "seed") {
        if (!number(value, x)) return "\"" + value + "\" is no number";
        // Tested before the table, whose frequency row starts at 0: "frequency = 0" is refused
        // here although the row would admit it.
        if ((key == "frequency" && x <= 0) || (key == "noise" && x < 0) || (key == "seed" && x < 0) ||
            (key == "sensitivity" && x <= 0))
            return key + " out of range";
        if (const InputRange* r = inputRange(key); r != nullptr && (x < r->low || x > r->high))
            return key + " = " + value + " is outside " + rangeText(*r);
        if (target != nullptr) *target = x;
        else in.input.seed = static_cast<uint64_t>(x);
        return {};
    }
    return "unknown key \"" + key + "\"";
}

struct Model {
    // Guards every member below.  Held by tasks, so nothing that switches (a
    // kernel call) runs under it: a plug's interrupt waits in `raiseOwed`
    // until the lock is let go.
    std::mutex lock;
    // Set by plugHeld under the lock, taken and cleared by release().
    bool raiseOwed = false;
    SimInputs inputs;
    // Owns the heads of A and B; the motherboard and the acquisition boards get plain pointers to
    // them.
    std::unique_ptr<SimSensorHead> heads[2];
    // The measurement board's own peak front end, on a channel of the
    // instrument (with the sensors file) whose connectors are empty.
    PeakFrontEnd boardPeakPath[2];
    // True while boardPeakPath[n] is plugged, so that applyChannel and sensorInputsRemove know
    // there is something to unplug although heads[n] is null.
    bool boardPeakPathOn[2] = {false, false};
    std::string confPath;
    std::unique_ptr<FileWatch> confWatch;   // of confPath, when there is one
    // Modification time and size at the last reading; with seenAny false they describe no file.
    timespec seen{};
    off_t seenSize = -1;
    bool seenAny = false;
};
Model* model = nullptr;   // lives as long as the program once installed

// An empty image name selects the description's own EEPROM file.
std::string imagePath(const SimChannelInput& in, const SensorDescription& d) {
    return in.image.empty() ? simSensorEepromPath(d) : hostStatePath(in.image);
}

// Connector and image go into a head's constructor, so a change of either needs a new head, while
// a change of `input` alone does not. A null head never counts as the same, so an empty channel is
// set up again each time and thereby takes new test pulse and peak law values.
bool sameHead(const SimSensorHead* head, const SimChannelInput& was, const SimChannelInput& in) {
    return head != nullptr && was.head == in.head && was.connector == in.connector && was.image == in.image;
}

// Call with the model's lock held. A null `fe` unplugs; the flag gathers several plugs into one
// interrupt.
void plugHeld(int n, MbSensorFrontEnd* fe) {
    if (motherboardPlugHeld(n, fe)) model->raiseOwed = true;
}

// Lets go of the model's lock, then raises the interrupt a plug owes.
void release(std::unique_lock<std::mutex>& g) {
    // The flag is read and cleared while the lock is still held; after unlock() another task may
    // set it for its own plug.
    const bool owed = std::exchange(model->raiseOwed, false);
    g.unlock();
    if (owed) motherboardRaiseInterrupt();
}

// An empty channel of the instrument: the board's peak front end alone,
// which identifies no sensor.
void plugBoardPeakPath(int n, const SimChannelInput& in) {
    if (!motherboardInstalled()) return;
    PeakFrontEndSettings s;
    s.testPulse = in.testPulse;
    // Turns the fraction into codes: a level of 0.5 becomes 4096.
    s.testPulseLevel = in.testPulseLevel * TEST_PULSE_FULL_SCALE;
    s.laws = in.peakLaws;
    model->boardPeakPath[n].set(s);
    dapSetAnalogTrigger(n, model->boardPeakPath[n].analogTrigger());
    plugHeld(n, &model->boardPeakPath[n]);
    if (DapBoard* board = dapBoard(n)) board->setInput(model->boardPeakPath[n].input());
    model->boardPeakPathOn[n] = true;
}

// Brings channel n's head in line with `in` (under the model's lock).
void applyChannel(int n, const SimChannelInput& in) {
    // A copy, because the next line overwrites the stored input that sameHead must compare
    // against.
    SimChannelInput was = model->inputs[n];
    model->inputs[n] = in;
    if (n >= 2) return;   // the USB host board plugs C and D
    std::unique_ptr<SimSensorHead>& head = model->heads[n];
    // Same head, new surroundings: only the input changes, so nothing is unplugged and no
    // interrupt is owed.
    if (sameHead(head.get(), was, in)) {
        head->setInput(in.input);
        return;
    }
    if (head || model->boardPeakPathOn[n]) {
        // The motherboard holds a plain pointer to the head, so the head is unplugged before
        // reset() destroys it.
        plugHeld(n, nullptr);
        if (DapBoard* board = dapBoard(n)) board->setInput(nullptr);
        head.reset();
        model->boardPeakPathOn[n] = false;
        dapSetAnalogTrigger(n, nullptr);
    }
    const HeadName* h = findHead(in.head);
    if (h == nullptr) {
        // The board's own path belongs to the file-driven setup; without a conf file an empty
        // channel stays unplugged.
        if (!model->confPath.empty()) plugBoardPeakPath(n, in);
        return;
    }
    // Only these heads are built with a description and an EEPROM file, so the image key has an
    // effect on them alone.
    if (simHeadIsTSeries(h->kind)) {
        SensorDescription d = simHeadDescription(h->kind);
        head = std::make_unique<SimSensorHead>(h->kind, in.connector, d, imagePath(in, d));
    } else {
        head = std::make_unique<SimSensorHead>(h->kind, in.connector);
    }
    // The input is set before plugging, so the motherboard never meets the head with default
    // input.
    head->setInput(in.input);
    plugHeld(n, head.get());
    DapBoard* board = dapBoard(n);
    // A head without a peak path of its own still gives the acquisition board something to sample:
    // the board's front end, reached through the head.
    if (board != nullptr && !head->hasPeakPath() && !model->confPath.empty()) {
        head->setBoardPeakPath(true);
        board->setInput(head->peakFrontEnd().input());
    }
    if (board != nullptr && head->hasPeakPath()) {
        // This `h` hides the HeadName above. It is a plain pointer because the input and the
        // lambda below store it, while model->heads keeps ownership.
        SimSensorHead* h = head.get();
        board->setRangeFollowingInput(DapRangedBlockInput{h});
        if (h->kind() == SimHeadKind::Wexel) board->setSamplePeriodNs(10 * kWexelSampleStep);
        board->setAutoZeroInput([h](uint64_t sample) { return h->autoZeroSample(sample); });
    }
}

// The pulse train of the first analog channel that has one drives the
// external trigger input.
void routeTriggerLine() {
    DapLine line;
    // A goes before B, and the loop stops at the first line found. If neither channel has one, the
    // empty line replaces whatever was set before.
    for (int n = 0; n < 2 && !line; ++n)
        if (model->heads[n] && model->inputs[n].input.source == SimHeadInput::Source::Input) {
            line = model->inputs[n].input.pulse.triggerLine();
            if (line && model->heads[n]->kind() == SimHeadKind::Wexel)   // in step with the head's samples
                line = [line](uint64_t sample) { return line(sample * kWexelSampleStep); };
        }
    dapSetExternalTrigger(line);
}

void applyChannels(const SimInputs& inputs) {
    for (int n = 0; n < 4; ++n) applyChannel(n, inputs[n]);
    routeTriggerLine();
}

void readFile() {
    std::ifstream file(model->confPath);
    std::stringstream all;
    all << file.rdbuf();
    // Starts from defaults, not from the model's inputs, so a key removed from the file returns to
    // its default, and a deleted or empty file empties all four channels.
    SimInputs inputs;
    std::vector<std::string> errors;
    sensorInputsParse(all.str(), inputs, errors);
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    applyChannels(inputs);
    std::fprintf(stderr, "sensors.conf taken\n");   // what a script waits for after a change
}

void watch() { sensorInputsService(); }

bool watchWaiting() {
    std::lock_guard<std::mutex> g(model->lock);
    return model->confWatch && model->confWatch->eventsWaiting();
}

}  // namespace

void sensorInputsParse(const std::string& text, SimInputs& inputs, std::vector<std::string>& errors) {
    std::istringstream lines(text);
    std::string line;
    // `section` is 0 to 3 for A to D, -1 before the first header and -2 after an unknown one.
    int number = 0, section = -1;
    std::array<int, 4> pulseLines{};   // the last line that set each channel's pulse train
    std::array<int, 4> testLines{};    // and its test pulse
    auto bad = [&](const std::string& why) {
        errors.push_back("sensors.conf line " + std::to_string(number) + ": " + why + ", line ignored");
    };
    while (std::getline(lines, line)) {
        ++number;
        line = trim(line);
        // A comment mark counts only at the start of a line: in "power = -10 # low" the rest stays
        // in the value, which number() then refuses.
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[') {
            // "[ B ]" gives section 1; a missing bracket, a lower-case letter or a longer name
            // gives -2.
            const std::string name = line.back() == ']' ? trim(line.substr(1, line.size() - 2)) : std::string();
            section = name.size() == 1 && name[0] >= 'A' && name[0] <= 'D' ? name[0] - 'A' : -2;
            if (section == -2) bad("unknown section " + line);
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            bad("not \"key = value\"");
            continue;
        }
        if (section < 0) {
            // Keys under an unknown header are dropped silently, as the header itself was already
            // reported.
            if (section == -1) bad("key outside a section");
            continue;
        }
        SimChannelInput& in = inputs[size_t(section)];
        const SimPulseTrain was = in.input.pulse, wasTest = in.testPulse;
        std::string why = setKey(in, section >= 2, lower(trim(line.substr(0, eq))), trim(line.substr(eq + 1)));
        if (!why.empty()) bad(why);
        // Compares values, not key names, so a line that repeats the present value does not move
        // the number. It stays 0 when no line changed the train, and the check below then skips
        // the channel.
        pulseLines[size_t(section)] = in.input.pulse.period != was.period || in.input.pulse.width != was.width
                                          ? number : pulseLines[size_t(section)];
        testLines[size_t(section)] = in.testPulse.period != wasTest.period || in.testPulse.width != wasTest.width
                                         ? number : testLines[size_t(section)];
    }
    // A pulse train is checked as a whole once its section is read: a bad
    // one leaves the channel's source CW.
    for (size_t n = 0; n < inputs.size(); ++n) {
        const char* why = simPulseTrainCheck(inputs[n].input.pulse);
        if (pulseLines[n] == 0 || why == nullptr) continue;
        // Puts the remembered line back into `number`, which bad() quotes; otherwise the message
        // would name the file's last line.
        number = pulseLines[n];
        bad(why);
        inputs[n].input.pulse = SimPulseTrain{};
    }
    for (size_t n = 0; n < inputs.size(); ++n) {
        const char* why = simPulseTrainCheck(inputs[n].testPulse);
        if (testLines[n] == 0 || why == nullptr) continue;
        number = testLines[n];
        bad(std::string("test pulse: ") + why);
        inputs[n].testPulse = SimPulseTrain{};
    }
}

std::string sensorInputsDefaultText() {
    return "# Simulated sensor heads: one section per channel (A, B: analog heads; C, D: USB sensors).\n"
           "[A]\n"
           "head = kesto\n"
           "connector = front\n"
           "power = -10\n"
           "frequency = 50e6\n"
           "temperature = 25\n"
           "source = input\n";
}

void sensorInputsInstall(bool confFile) {
    if (model == nullptr) model = new Model;
    // Must run before the lock is taken, since it takes the same mutex, which is not recursive.
    sensorInputsRemove();
    std::lock_guard<std::mutex> g(model->lock);
    model->inputs = SimInputs{};
    model->confPath.clear();
    model->confWatch.reset();
    // Makes an existing file count as new at the next service call; the file is not read here.
    model->seenAny = false;
    model->seenSize = -1;
    if (!confFile) return;
    model->confPath = hostStatePath("sensors.conf");
    model->confWatch = std::make_unique<FileWatch>(model->confPath);
    struct stat st {};
    // Writes the default text only when no file is found, so a user's file is never overwritten.
    if (::stat(model->confPath.c_str(), &st) != 0) {
        std::ofstream out(model->confPath);
        out << sensorInputsDefaultText();
    }
    model->confWatch->notify(motherboardWakeTicks);
    motherboardSetServiceHook(watch, watchWaiting);
}

void sensorInputsRemove() {
    if (model == nullptr) return;
    // Goes first, so that later ticks do not read the file and plug heads again.
    motherboardSetServiceHook(nullptr);
    std::unique_lock<std::mutex> g(model->lock);
    for (int n = 0; n < 2; ++n)
        if (model->heads[n] || model->boardPeakPathOn[n]) {
            if (motherboardInstalled()) plugHeld(n, nullptr);
            if (DapBoard* board = dapBoard(n)) board->setInput(nullptr);
            model->heads[n].reset();
            model->boardPeakPathOn[n] = false;
            dapSetAnalogTrigger(n, nullptr);
        }
    model->inputs = SimInputs{};
    dapSetExternalTrigger(nullptr);
    release(g);
}

void sensorInputsService() {
    if (model == nullptr) return;
    std::unique_lock<std::mutex> g(model->lock);
    // Returning here is fine without release(): nothing has been plugged yet, and the guard
    // unlocks by itself.
    if (model->confPath.empty() || !model->confWatch->changed()) return;
    struct stat st {};
    const bool exists = ::stat(model->confPath.c_str(), &st) == 0;
    // Skips events that left time and size as they were, or a file that is still missing. A file
    // that appears or vanishes differs in `exists` and is always taken.
    if (exists == model->seenAny && (!exists || (st.st_mtim.tv_sec == model->seen.tv_sec &&
                                                 st.st_mtim.tv_nsec == model->seen.tv_nsec && st.st_size == model->seenSize)))
        return;
    // The stamp comes from before the reading, so a write during it that changes time or size
    // still shows up as a difference next time.
    model->seenAny = exists;
    model->seen = exists ? st.st_mtim : timespec{};
    model->seenSize = exists ? st.st_size : -1;
    readFile();
    release(g);
}

void sensorInputsSet(int channel, const SimChannelInput& in) {
    if (model == nullptr || channel < 0 || channel > 3) return;
    std::unique_lock<std::mutex> g(model->lock);
    // Only the pulse trains are checked; the bounds in setKey apply to the file alone. A later
    // reading of the file replaces what is set here.
    SimChannelInput checked = in;
    if (simPulseTrainCheck(in.input.pulse) != nullptr) checked.input.pulse = SimPulseTrain{};   // a bad train: CW
    if (simPulseTrainCheck(in.testPulse) != nullptr) checked.testPulse = SimPulseTrain{};
    applyChannel(channel, checked);
    // Needed after every change, even on one channel: a new train on A takes the trigger input
    // over from B.
    routeTriggerLine();
    release(g);
}

SimChannelInput sensorInputsGet(int channel) {
    if (model == nullptr || channel < 0 || channel > 3) return {};
    std::lock_guard<std::mutex> g(model->lock);
    return model->inputs[channel];
}

// The model keeps ownership and the lock is gone on return, so the pointer holds only until the
// channel's head is replaced or removed.
SimSensorHead* sensorInputsHead(int channel) {
    if (model == nullptr || channel < 0 || channel > 1) return nullptr;
    std::lock_guard<std::mutex> g(model->lock);
    return model->heads[channel].get();
}
