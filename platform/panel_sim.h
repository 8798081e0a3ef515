// Model of the front panel's own processor, on the master end of the serial
// channel "/tyCo/1" (platform/tty_host.h).  It speaks the panel's line
// protocol: each line is a function byte, its payload and a line feed; a
// query is answered with the code one above it, and every request leaves an
// error status that the query 162 reads ("163<decimal>\n").  It keeps what
// the host sets (LEDs, LCD supply, LVDS, backlight, duty cycle and scale,
// beeper, key tables and repeat timing, knob gating), answers the
// thermistor, temperature, identity, self-test, on-time and secure-erase
// queries, sends key, repeat and knob events, and runs a loader that checks
// every record of a program download (Intel HEX, INHX8M), answers '0' to '4'
// and keeps the program of a completed download.
//
// The serial number written with function 177 is kept in the file
// "panel_serial" of the state directory, the program of the last completed
// download (its records as received, each ending in a line feed) in
// "panel_program.hex".  "panel.conf" there sets how the
// processor starts: "secure_erase=yes" (it reports a secure-erase request)
// and "silent=yes" (it never answers), one per line.  The self test's LVDS bit follows
// bit 0 of the motherboard display controller's GPIO register.  The on-time
// counts the kernel's clock from the start or the last clear.
//
// The model runs as the kernel task "tPanelSim" (priority 50), so that on
// the virtual clock a test sees every exchange at its tick.  Test controls
// below inject silence, late replies, raw lines and refusals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PanelSimSelfTest {
    uint32_t flashChecksum = 0x5A3C;
    float supplyVoltage = 12.0f;
    float adRefVoltage = 2.5f;
    std::string matrix = "0";      // begins with a digit: the key matrix passed
    int keypadIntLogic = 1;
    int lvdsStuckAt = -1;          // 0 or 1: the LVDS line reads so whatever the GPIO (-1: it follows)
};

struct PanelSimView {
    bool lcdVcc = false, lvds = false, backlight = false;
    int dutyCycle = -1, dutyCycleScale = -1;
    int beeperTone = -1, beeperDuration = -1;     // as sent (duration in 10 ms)
    int repeatRate = -1, repeatDelay = -1, rpgGate = -1, averaging = -1;
    bool keyClicks = false, rpg = false, rpgSwitch = false;
    std::vector<int> ledsOn;                      // codes, ascending
    std::vector<int> keysEnabled;                 // codes, ascending
    std::vector<int> keysRepeating;               // codes whose repeat is on, ascending
    std::string serialNumber;
    bool inLoader = false;
    std::vector<std::string> program;             // records of the last completed download
};

// Starts the model for this kernel session (after kernelInit); true when it
// runs.  A second call in the same session does nothing.
bool panelSimStart();
// Ends the task of this session (a test's tear-down ends it with the kernel).
void panelSimStop();

// ---- the panel's user -------------------------------------------------------------
// Key codes by name ("KEY_PRESET", "PRESET", "preset") or as a number
// ("98", "0x62"); -1 for none.
int panelSimKeyCode(const std::string& name);
// Sends the events the processor would send; keys the host did not enable
// are not sent (as the processor does), unless `force`.
void panelSimPressKey(int code, bool force = false);
void panelSimRepeatKey(int code);
void panelSimTurnKnob(int clicks);      // negative: counter-clockwise
void panelSimPushKnob();
// Runs one line of the `panel` FIFO: a key name or code, "knob <clicks>",
// "push"; false for a line it does not know.
bool panelSimCommand(const std::string& line);

// Creates the FIFO `path` (when missing) and runs its lines through
// panelSimCommand on a host thread for as long as the program runs, so that
// a running instrument can be operated ("echo PRESET > state/panel").
bool panelSimServeFifo(const std::string& path);

// ---- test controls ----------------------------------------------------------------
void panelSimSetSilent(bool silent);             // no replies at all
void panelSimDelayNextReply(int ticks);          // the next reply goes out late
void panelSimFailNextRequest(int status);        // the next request leaves this error status
void panelSimInjectLine(const std::string& bytes);
void panelSimSetSecureErase(bool answerYes);     // 'N' unless set
void panelSimSetSelfTest(const PanelSimSelfTest& result);
void panelSimSetThermistor(float volts);
void panelSimSetTemperature(float celsius);
void panelSimSetRevision(const std::string& revision);
// The on-time counter reads `minutes` now and counts on from there.
void panelSimSetOnTime(uint32_t minutes);
// Replies the loader gives to the next download lines, one character per
// line, before it checks records again.
void panelSimScriptLoader(const std::string& replies);
void panelSimEnterLoader();                      // as after a failed download
// Lines received from the host since the last call, line feed included.
std::vector<std::string> panelSimTakeReceived();
PanelSimView panelSimView();
