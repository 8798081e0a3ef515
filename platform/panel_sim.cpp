/*
 * Plays the panel's processor: a kernel task reads lines from the tty master, handleLine changes
 * the one shared Sim or builds an answer, and the task writes that answer back. Key, repeat and
 * knob events take a second path, from the caller's thread straight to the tty, without passing
 * through the task. simMutex guards the shared state and is released before the tty is written or
 * the task delayed or spawned. panelSimStart has to come before the test controls, since it
 * replaces the whole state; events go out just while the stored session is the kernel's current
 * one.
 */
#include "platform/panel_sim.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/motherboard.h"
#include "platform/tty.h"
#include "platform/tty_host.h"
#include "platform/thread_safety.h"

namespace {

// The processor's identity and program revision as this model reports them
// (chosen: the panel's own program is outside the instrument).
constexpr const char* kAssyName = "FPNL";
constexpr const char* kPartNumber = "K4410-61002";
constexpr const char* kDefaultSerial = "PN00000001";
constexpr const char* kDefaultRevision = "A.01";
constexpr int kTaskPriority = 50;
constexpr int kStatusUnknownFunction = 1;   // error status bit of a function the processor does not know
// The processor's key buffer (chosen): key events sent that the instrument
// has not read yet.  A key pressed while it is full is dropped, as a
// panel drops keys typed faster than the instrument takes them.
constexpr size_t kKeyBufferEvents = 16;
// Event code, key code and line feed. The key buffer thus counts as full at 16 * 3 = 48 unread
// bytes.
constexpr size_t kKeyEventBytes = 3;

// The model's state, between its task and the tests' and the FIFO's
// threads.  No kernel call is made under it.
HostMutex simMutex;

// State of one run of the model, replaced as a whole by panelSimStart. The session number ties tty
// and task to the kernel session they were obtained in, so that event senders can tell a stale tty
// from a current one.
struct Sim {
    TtyMaster* tty DUO_GUARDED_BY(simMutex) = nullptr;
    uint64_t session DUO_GUARDED_BY(simMutex) = 0;
    TASK_ID task DUO_GUARDED_BY(simMutex) = 0;
    PanelSimView view DUO_GUARDED_BY(simMutex);
    std::set<int> leds DUO_GUARDED_BY(simMutex), keys DUO_GUARDED_BY(simMutex), repeatKeys DUO_GUARDED_BY(simMutex);
    std::vector<std::string> staged DUO_GUARDED_BY(simMutex);   // records of the running download
    std::vector<std::string> received DUO_GUARDED_BY(simMutex);
    PanelSimSelfTest selfTest DUO_GUARDED_BY(simMutex);
    std::string revision DUO_GUARDED_BY(simMutex) = kDefaultRevision;
    // Characters are used up from the front, one by a start of download (function 164) and one by
    // each record line after it.
    std::string loaderScript DUO_GUARDED_BY(simMutex);
    float thermistor DUO_GUARDED_BY(simMutex) = 1.0f, temperature DUO_GUARDED_BY(simMutex) = 25.0f;
    bool silent DUO_GUARDED_BY(simMutex) = false, eraseYes DUO_GUARDED_BY(simMutex) = false;
    int delayTicks DUO_GUARDED_BY(simMutex) = 0;
    // Error status for the next request; handleLine uses it once and puts it back to 0.
    int failNext DUO_GUARDED_BY(simMutex) = 0;
    int errorStatus DUO_GUARDED_BY(simMutex) = 0;
    uint64_t keysDropped DUO_GUARDED_BY(simMutex) = 0;   // since the last key that went out
    uint32_t onTimeStart DUO_GUARDED_BY(simMutex) = 0;
};

// The state is allocated once and never freed, so no destructor takes it away at exit from the
// detached FIFO thread.
Sim& sim() {
    static auto* s = new Sim;
    return *s;
}

std::string serialPath() { return hostStatePath("panel_serial"); }

// A missing file and an empty first line both give the default. Writing an empty serial number
// therefore shows as empty until the next start, which reports the default again.
std::string loadSerial() {
    std::ifstream f(serialPath());
    std::string s;
    if (f && std::getline(f, s) && !s.empty()) return s;
    return kDefaultSerial;
}

// "panel.conf" in the state folder, lines "name=value": secure_erase=yes
// makes the processor report a secure-erase request, silent=yes a panel
// that never answers.
void loadConf(Sim& s) DUO_REQUIRES(simMutex) {
    std::ifstream f(hostStatePath("panel.conf"));
    for (std::string line; std::getline(f, line);) {
        // Lines are compared whole: a blank around the '=' or at the end makes the line count for
        // nothing. Neither setting can be turned off here; a fresh Sim starts with both off.
        if (line == "secure_erase=yes") s.eraseYes = true;
        if (line == "silent=yes") s.silent = true;
    }
}

void storeSerial(const std::string& s) {
    std::ofstream f(serialPath(), std::ios::trunc);
    f << s << '\n';
}

const std::map<std::string, int>& keyNames() {
    static const std::map<std::string, int> names = {
        {"LOCAL", 65},     {"TOGGLE", 66},     {"ZOOM", 67},      {"HARDKEY_1", 68},   {"HARDKEY_2", 69},
        {"HARDKEY_3", 70}, {"HARDKEY_4", 71},  {"HARDKEY_5", 72}, {"SOFTKEY_1", 73},   {"SOFTKEY_2", 74},
        {"SOFTKEY_3", 75}, {"SOFTKEY_4", 76},  {"SOFTKEY_5", 77}, {"SOFTKEY_6", 78},   {"FREQUENCY", 79},
        {"CALIBRATE", 80}, {"NUMERIC_7", 81},  {"NUMERIC_8", 82}, {"NUMERIC_9", 83},   {"NUMERIC_5", 84},
        {"NUMERIC_4", 85}, {"NUMERIC_6", 86},  {"NUMERIC_1", 87}, {"NUMERIC_2", 88},   {"NUMERIC_3", 89},
        {"NUMERIC_PM", 90}, {"NUMERIC_0", 91}, {"NUMERIC_DP", 92}, {"UP_ARROW", 93},   {"LEFT_ARROW", 94},
        {"DONE", 95},      {"RIGHT_ARROW", 96}, {"DOWN_ARROW", 97}, {"PRESET", 98},
    };
    return names;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Gives -1 when either character is not a hex digit. The caller must make sure that at + 1 is
// inside the string.
int hexByte(const std::string& s, size_t at) {
    int hi = hexValue(s[at]), lo = hexValue(s[at + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// A completed download: the panel's program from now on, also kept in the
// state folder, where it outlives the process as the panel's flash would.
void keepProgram(Sim& s) DUO_REQUIRES(simMutex) {
    // The staged records become the program in one step, so a download that breaks off leaves the
    // earlier program in place. Each record still has its line feed, hence no separator in the
    // file.
    s.view.program = s.staged;
    std::ofstream f(hostStatePath("panel_program.hex"), std::ios::trunc | std::ios::binary);
    for (const std::string& record : s.view.program) f << record;
}

// The loader's verdict on one line.
char loaderReply(Sim& s, const std::string& line) DUO_REQUIRES(simMutex) {
    // A scripted reply goes out without any check of the line: '0' stages it as it is, and '1'
    // ends the download with the records staged so far, this line not among them.
    if (!s.loaderScript.empty()) {
        char c = s.loaderScript.front();
        s.loaderScript.erase(0, 1);
        if (c == '1') {
            keepProgram(s);
            s.view.inLoader = false;
        }
        if (c == '0') s.staged.push_back(line);
        return c;
    }
    // The shortest record has no data: the colon, 2 digits of count, 4 of address, 2 of type, 2 of
    // checksum and the line feed make 12 characters, as in ":00000001FF" with its line feed.
    if (line.size() < 12 || line[0] != ':' || line.back() != '\n') return '3';
    // With every character between the colon and the line feed known to be a hex digit, hexByte
    // cannot return -1 in the steps below.
    for (size_t i = 1; i + 1 < line.size(); ++i)
        if (hexValue(line[i]) < 0) return '3';
    int n = hexByte(line, 1);
    // This has to precede the sum, which trusts the count: for n data bytes it reads up to index
    // 2n + 10, the last digit of a line of 12 + 2n characters.
    if (line.size() != size_t(12 + 2 * n)) return '3';
    int sum = 0;
    // The n + 5 bytes are count, two of address, type, data and checksum. A good record adds up to
    // a multiple of 256: for ":00000001FF" the sum is 0x01 + 0xFF = 0x100, whose low byte is 0.
    for (int i = 0; i < n + 5; ++i) sum += hexByte(line, size_t(1 + 2 * i));
    if ((sum & 0xFF) != 0) return '4';
    int type = hexByte(line, 7);
    // Just data (0) and end-of-file (1) records are taken; an extended address record, type 4,
    // gets '2' even when its checksum is right.
    if (type != 0 && type != 1) return '2';
    s.staged.push_back(line);
    if (type == 1) {
        keepProgram(s);
        s.staged.clear();
        s.view.inLoader = false;
        return '1';
    }
    return '0';
}

// Picks the bytes of a payload that are valid codes and passes over the rest without an error. The
// unsigned loop variable keeps bytes from 128 up from turning negative in the comparison.
std::vector<int> codesOf(const std::string& payload, int first, int last) {
    std::vector<int> out;
    for (unsigned char c : payload)
        if (c >= first && c <= last) out.push_back(c);
    return out;
}

std::string fmt(const char* format, double a) {
    char b[64];
    std::snprintf(b, sizeof b, format, a);
    return b;
}

// The reply to one line (empty: none).
std::string handleLine(Sim& s, const std::string& line) DUO_REQUIRES(simMutex) {
    // In the loader just lines with a colon count as records. Other lines still reach the switch
    // below, so queries are answered and 164 can restart a download.
    if (s.view.inLoader && !line.empty() && line[0] == ':') return std::string{loaderReply(s, line), '\n'};
    if (line.empty()) return {};
    // Function codes start at 128, which a signed char would hold as a negative number matching no
    // case.
    const int code = static_cast<unsigned char>(line[0]);
    std::string payload = line.substr(1);
    if (!payload.empty() && payload.back() == '\n') payload.pop_back();
    auto reply = [](int c, const std::string& text = {}) { return std::string(1, char(c)) + text + "\n"; };
    // Stays true for settings, which end by writing the error status. Queries clear it, so that
    // asking for something, above all the status itself with 162, does not overwrite what the last
    // request left.
    bool request = true;
    std::string answer;
    switch (code) {
    case 128: request = false; answer = reply(129); break;
    case 130: request = false; answer = reply(131, s.revision); break;
    case 132: request = false; answer = reply(133, std::string(1, char(0x7F))); break;
    case 134: for (int k = 0x41; k <= 0x7E; ++k) s.keys.insert(k); break;
    case 135: s.keys.clear(); break;
    case 136: for (int k : codesOf(payload, 0x41, 0x7E)) s.keys.insert(k); break;
    case 137: for (int k : codesOf(payload, 0x41, 0x7E)) s.keys.erase(k); break;
    case 138: s.view.repeatRate = std::atoi(payload.c_str()); break;
    case 139: s.view.repeatDelay = std::atoi(payload.c_str()); break;
    case 140: for (int k : codesOf(payload, 0x41, 0x7E)) s.repeatKeys.insert(k); break;
    case 141: for (int k : codesOf(payload, 0x41, 0x7E)) s.repeatKeys.erase(k); break;
    case 142: s.view.keyClicks = true; break;
    case 143: s.view.keyClicks = false; break;
    // A payload with one number changes the tone and leaves the duration as it was.
    case 144: std::sscanf(payload.c_str(), "%d %d", &s.view.beeperTone, &s.view.beeperDuration); break;
    case 145: s.view.rpgGate = std::atoi(payload.c_str()); break;
    case 146: s.view.rpg = true; break;
    case 147: s.view.rpg = false; break;
    case 148: s.view.rpgSwitch = true; break;
    case 149: s.view.rpgSwitch = false; break;
    case 151: for (int l : codesOf(payload, 0x41, 0x7F)) s.leds.insert(l); break;
    case 152: for (int l : codesOf(payload, 0x41, 0x7F)) s.leds.erase(l); break;
    case 153: s.view.dutyCycle = std::atoi(payload.c_str()); break;
    case 154: request = false; answer = reply(155, fmt("%.4f", s.thermistor)); break;
    case 156: s.view.lvds = true; break;
    case 157: s.view.lvds = false; break;
    case 158: s.view.lcdVcc = true; break;
    case 159: s.view.lcdVcc = false; break;
    case 160: {
        request = false;
        char b[128];
        // With the default results and GPIO bit 0 set this gives "5A3C,12.000,2.500,0,1,1". The
        // remainder by 10 limits the logic field to one digit; a stuck LVDS line takes the place
        // of the GPIO bit.
        std::snprintf(b, sizeof b, "%X,%.3f,%.3f,%s,%d,%u", unsigned(s.selfTest.flashChecksum),
                      double(s.selfTest.supplyVoltage), double(s.selfTest.adRefVoltage), s.selfTest.matrix.c_str(),
                      s.selfTest.keypadIntLogic % 10,
                      s.selfTest.lvdsStuckAt >= 0 ? unsigned(s.selfTest.lvdsStuckAt & 1)
                                                  : unsigned(motherboardDisplayGpio() & 1u));
        answer = reply(161, b);
        break;
    }
    case 162: request = false; answer = reply(163, std::to_string(s.errorStatus)); break;
    case 164: {
        // The reply is the bare verdict, with no function byte before it. Without a script it is
        // '0' and the loader is entered; another scripted verdict leaves the loader off. With the
        // script "04" this line gets '0' and the first record '4'.
        char verdict = '0';
        if (!s.loaderScript.empty()) {
            verdict = s.loaderScript.front();
            s.loaderScript.erase(0, 1);
        }
        s.view.inLoader = verdict == '0';
        s.staged.clear();
        answer = std::string{verdict, '\n'};
        break;
    }
    case 169: s.view.backlight = true; break;
    case 170: s.view.backlight = false; break;
    case 171: s.view.dutyCycleScale = std::atoi(payload.c_str()); break;
    case 175:
        request = false;
        answer = reply(176, std::string(kAssyName) + "," + kPartNumber + "," + s.view.serialNumber + "," + s.revision);
        break;
    case 177:
        s.view.serialNumber = payload.substr(0, 11);
        storeSerial(s.view.serialNumber);
        break;
    case 200: s.view.averaging = std::atoi(payload.c_str()); break;
    case 201: request = false; answer = reply(202, fmt("%.2f", s.temperature)); break;
    case 207: s.onTimeStart = tickGet(); break;
    case 208: {
        request = false;
        int rate = sysClkRateGet() > 0 ? sysClkRateGet() : 100;
        uint32_t minutes = (tickGet() - s.onTimeStart) / uint32_t(rate) / 60u;
        char b[48];
        // Days, hours and minutes: 1500 minutes give 1500 / 1440 = 1, 25 % 24 = 1 and 1500 % 60 =
        // 0, so "1 1 0".
        std::snprintf(b, sizeof b, "%u %u %u", minutes / 1440u, minutes / 60u % 24u, minutes % 60u);
        answer = reply(209, b);
        break;
    }
    case 210: request = false; answer = reply(211, s.eraseYes ? "Y" : "N"); break;
    // Returns ahead of the block below, so a status armed for the next request stays armed for the
    // next known one.
    default: s.errorStatus = kStatusUnknownFunction; return {};
    }
    if (request) {
        // The switch has already carried the request out, so an armed failure changes the reported
        // status and not the effect. The request after it brings the status back to 0.
        s.errorStatus = s.failNext;
        s.failNext = 0;
    }
    // The sets are ordered, which gives the view its ascending lists.
    s.view.keysEnabled.assign(s.keys.begin(), s.keys.end());
    s.view.ledsOn.assign(s.leds.begin(), s.leds.end());
    return answer;
}

// Reads until the tty master reports an error, which ends the task. The tty is fetched once, so
// panelSimStart must have stored it before the spawn.
int simTask(long, long, long, long, long, long, long, long, long, long) {
    TtyMaster* tty = nullptr;
    {
        HostLock g(simMutex);
        tty = sim().tty;
    }
    // Holds the longest record: 255 data bytes make 12 + 510 = 522 characters.
    char buf[600];
    for (;;) {
        int n = ttyMasterReadLine(tty, buf, sizeof buf);
        if (n == ERROR) break;
        std::string line(buf, size_t(n));
        std::string answer;
        int delay = 0;
        {
            HostLock g(simMutex);
            Sim& s = sim();
            // Recorded ahead of the silence check, so a test can still see what was sent to a
            // panel that does not answer.
            s.received.push_back(line);
            if (s.silent) continue;
            answer = handleLine(s, line);
            // The delay is used up by a line that has an answer; settings without a reply leave it
            // armed.
            if (!answer.empty()) {
                delay = s.delayTicks;
                s.delayTicks = 0;
            }
        }
        if (answer.empty()) continue;
        // The lock is already released here, so test controls and key events go on during the
        // delay.
        if (delay > 0) taskDelay(delay);
        ttyMasterWrite(tty, answer.data(), answer.size());
    }
    return 0;
}

void sendEvent(const std::string& bytes) {
    TtyMaster* tty = nullptr;
    {
        // The tty pointer is copied under the lock and used after it. A session that differs means
        // the pointer belongs to another kernel run, and the event is discarded.
        HostLock g(simMutex);
        if (sim().session != kernelSession()) return;
        tty = sim().tty;
    }
    if (tty != nullptr) ttyMasterWrite(tty, bytes.data(), bytes.size());
}

// A key event, unless the key buffer is full: then the key is dropped at
// once (the first of a run of dropped keys is reported), so that a writer
// of keys never waits for the instrument.
void sendKeyEvent(int event, int code) {
    TtyMaster* tty = nullptr;
    {
        HostLock g(simMutex);
        if (sim().session != kernelSession()) return;
        tty = sim().tty;
    }
    if (tty == nullptr) return;
    if (ttyMasterUnread(tty) >= kKeyBufferEvents * kKeyEventBytes) {
        HostLock g(simMutex);
        // Just the first dropped key of a run is reported at once; the total follows with the next
        // key that goes out.
        if (sim().keysDropped++ == 0)
            std::fprintf(stderr, "panel: key buffer full (%zu keys not read yet), keys dropped\n", kKeyBufferEvents);
        return;
    }
    uint64_t dropped = 0;
    {
        HostLock g(simMutex);
        // Takes the count and clears it in one step, which ends the run. A single dropped key
        // needs no total, having been reported already.
        std::swap(dropped, sim().keysDropped);
    }
    if (dropped > 1) std::fprintf(stderr, "panel: %llu keys dropped\n", static_cast<unsigned long long>(dropped));
    ttyMasterWrite(tty, std::string{char(event), char(code), '\n'}.data(), kKeyEventBytes);
}

}  // namespace

// The kernel calls are made outside simMutex: the model's task, of higher
// priority, may want it as soon as it is spawned.
bool panelSimStart() {
    {
        HostLock g(simMutex);
        // After panelSimStop, or when the spawn failed, task is 0 and the model starts anew even
        // in the same session.
        if (sim().session == kernelSession() && sim().task != 0) return true;
    }
    TtyMaster* tty = ttyMasterGet(PANEL_TTY_NAME);
    if (tty == nullptr) return false;
    {
        HostLock g(simMutex);
        Sim& s = sim();
        // Clears everything of an earlier run, test controls included, so the serial number and
        // panel.conf must be read after this line.
        s = Sim{};
        s.tty = tty;
        s.session = kernelSession();
        s.view.serialNumber = loadSerial();
        loadConf(s);
        s.onTimeStart = tickGet();
    }
    TASK_ID task = taskSpawn("tPanelSim", kTaskPriority, 0, 8000, simTask);
    HostLock g(simMutex);
    sim().task = task == ERROR ? 0 : task;
    return sim().task != 0;
}

void panelSimStop() {
    TASK_ID task = 0;
    {
        HostLock g(simMutex);
        if (sim().session != kernelSession()) return;
        task = sim().task;
        // Cleared before the task is deleted, so a second stop finds no task to delete. The
        // deletion itself waits until the lock is released.
        sim().task = 0;
        sim().session = 0;
    }
    if (task != 0) taskDelete(task);
}

// Blanks are removed wherever they stand and letters are raised, so "key_ preset" finds PRESET.
int panelSimKeyCode(const std::string& name) {
    std::string n;
    for (char c : name)
        if (!std::isspace(static_cast<unsigned char>(c))) n.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    if (n.empty()) return -1;
    if (std::isdigit(static_cast<unsigned char>(n[0]))) {
        char* end = nullptr;
        // Base 0 takes decimal, 0x and octal forms: "98", "0x62" and "0142" are the same key. The
        // range is the one handleLine accepts for key codes, and trailing text makes the number
        // invalid.
        long v = std::strtol(n.c_str(), &end, 0);
        return *end == '\0' && v >= 0x41 && v <= 0x7E ? int(v) : -1;
    }
    if (n.rfind("KEY_", 0) == 0) n.erase(0, 4);
    auto it = keyNames().find(n);
    return it == keyNames().end() ? -1 : it->second;
}

void panelSimPressKey(int code, bool force) {
    {
        HostLock g(simMutex);
        // An ignored key is not reported to the caller; panelSimCommand returns true for it all
        // the same.
        if (!force && sim().keys.count(code) == 0) return;
    }
    sendKeyEvent(165, code);
}

void panelSimRepeatKey(int code) { sendKeyEvent(166, code); }

void panelSimTurnKnob(int clicks) {
    if (clicks == 0) return;
    // The sign goes into the event code and the count is sent as a magnitude: -3 becomes byte 168,
    // "3" and a line feed.
    sendEvent(std::string(1, char(clicks > 0 ? 167 : 168)) + std::to_string(std::abs(clicks)) + "\n");
}

void panelSimPushKnob() { sendEvent(std::string{char(150), '\n'}); }

bool panelSimCommand(const std::string& line) {
    std::string word, rest;
    size_t sp = line.find_first_of(" \t");
    word = line.substr(0, sp);
    if (sp != std::string::npos) rest = line.substr(sp + 1);
    if (word == "knob") {
        char* end = nullptr;
        long clicks = std::strtol(rest.c_str(), &end, 10);
        // Refuses text without a number, no movement at all and more than 100 clicks either way.
        if (end == rest.c_str() || clicks == 0 || clicks < -100 || clicks > 100) return false;
        panelSimTurnKnob(int(clicks));
        return true;
    }
    if (word == "push") {
        panelSimPushKnob();
        return true;
    }
    // The whole line is tried as a key name, not just its first word, so "PRESET now" is unknown.
    int code = panelSimKeyCode(line);
    if (code < 0) return false;
    panelSimPressKey(code);
    return true;
}

bool panelSimServeFifo(const std::string& path) {
    struct stat st{};
    // A regular file or directory already at this path is refused and left as it is.
    if (::stat(path.c_str(), &st) == 0 && !S_ISFIFO(st.st_mode)) return false;
    if (::stat(path.c_str(), &st) != 0 && ::mkfifo(path.c_str(), 0600) != 0) return false;
    // Opened for writing as well, so that the FIFO never reads an end of file
    // between two writers.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    // The detached thread owns the descriptor and closes it when reading fails.
    std::thread([fd] {
        std::string pending;
        char buf[256];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(buf, size_t(n));
            // One read may bring several lines or part of one; an unfinished line stays in pending
            // for the next read.
            for (size_t lf; (lf = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, lf);
                pending.erase(0, lf + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.empty()) continue;
                if (!panelSimCommand(line)) std::fprintf(stderr, "panel: unknown key or command '%s'\n", line.c_str());
            }
            // Limits what a writer that never sends a line feed can pile up; complete lines have
            // been taken out by now.
            if (pending.size() > 1024) pending.clear();
        }
        ::close(fd);
    }).detach();
    return true;
}

void panelSimSetSilent(bool silent) {
    HostLock g(simMutex);
    sim().silent = silent;
}

void panelSimDelayNextReply(int ticks) {
    HostLock g(simMutex);
    sim().delayTicks = ticks;
}

void panelSimFailNextRequest(int status) {
    HostLock g(simMutex);
    sim().failNext = status;
}

// Goes out as given, without the key buffer limit or an added line feed.
void panelSimInjectLine(const std::string& bytes) { sendEvent(bytes); }

void panelSimSetSecureErase(bool answerYes) {
    HostLock g(simMutex);
    sim().eraseYes = answerYes;
}

void panelSimSetSelfTest(const PanelSimSelfTest& result) {
    HostLock g(simMutex);
    sim().selfTest = result;
}

void panelSimSetThermistor(float volts) {
    HostLock g(simMutex);
    sim().thermistor = volts;
}

void panelSimSetTemperature(float celsius) {
    HostLock g(simMutex);
    sim().temperature = celsius;
}

void panelSimSetOnTime(uint32_t minutes) {
    HostLock g(simMutex);
    const uint32_t rate = sysClkRateGet() > 0 ? uint32_t(sysClkRateGet()) : 100u;
    // Moves the start back instead of storing a count: 2 minutes at 100 ticks per second put it
    // 12000 ticks before now.
    sim().onTimeStart = tickGet() - minutes * 60u * rate;
}

void panelSimSetRevision(const std::string& revision) {
    HostLock g(simMutex);
    sim().revision = revision;
}

void panelSimScriptLoader(const std::string& replies) {
    HostLock g(simMutex);
    sim().loaderScript = replies;
}

void panelSimEnterLoader() {
    HostLock g(simMutex);
    sim().view.inLoader = true;
    sim().staged.clear();
}

std::vector<std::string> panelSimTakeReceived() {
    HostLock g(simMutex);
    std::vector<std::string> out;
    // The swap hands over the lines and empties the list under one lock, so no line is lost or
    // returned twice.
    out.swap(sim().received);
    return out;
}

PanelSimView panelSimView() {
    HostLock g(simMutex);
    PanelSimView view = sim().view;
    // handleLine does not keep this list in the view, so it is filled in the copy.
    view.keysRepeating.assign(sim().repeatKeys.begin(), sim().repeatKeys.end());
    return view;
}
