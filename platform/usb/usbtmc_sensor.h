// A simulated USB power sensor: a USBTMC device with the USB488 subclass
// (interface class 0xFE, subclass 3, protocol 1), written from the published
// class specifications and nothing else, so that the host's class driver and
// this model check each other.
//
// Bulk-OUT takes DEV_DEP_MSG_OUT (reassembled up to end-of-message),
// REQUEST_DEV_DEP_MSG_IN, VENDOR_SPECIFIC_OUT, REQUEST_VENDOR_SPECIFIC_IN and
// TRIGGER; a header it cannot take stalls the endpoint until
// CLEAR_FEATURE(ENDPOINT_HALT).  Bulk-IN answers a request with one message
// of the request's tag, at most the size asked, end-of-message on its last
// part, ended at the term character when asked.  The class requests
// (GET_CAPABILITIES, the abort and clear pairs, READ_STATUS_BYTE with its
// answer on Interrupt-IN as 0x80 | tag and the status byte) and service
// requests on Interrupt-IN (0x81 and the status byte) follow USB488.
//
// A small SCPI responder answers *IDN?, *RST, *CLS, *ESE, *ESE?, *ESR?, *SRE,
// *SRE?, *STB?, *OPC, *OPC? and SYST:ERR? with an error queue; an unknown
// header queues -113.  A handler set by the test is asked first.
//
// With a power input (SetPowerInput, the channel's entry of the sensors'
// input model) it is a power sensor too: "INIT:CONT?" (1 until "INIT:CONT
// OFF"), the readings FETCh?, READ? and MEASure? in any form (the input
// power in watts, +9.91E+37 above the sensor's +20 dBm; chosen; at
// "SENS:MRAT FAST" as many as "TRIG:SEQ:COUN" asks, at most 50), CONFigure,
// INITiate, ABORT and TRIG:IMM taken, the zero and calibration
// ("CAL:ZERO:AUTO", "CAL:AUTO", "CAL:ALL", answered by their queries with
// 0 = passed; "CAL:ZERO:AUTO?" outside a zero run with the auto-zero state
// "CAL:ZERO:AUTO 0|1" set; "CAL:ZERO:TYPE" and "CAL:ZERO:NORM:AUTO" kept) and the
// settings ("SENS:FREQ", "SENS:AVER...",
// "SENS:CORR...", "SENS:POW:AC:RANG...", "SENS:DET...", "SENS:MRAT",
// "SENS:SPE", "TRIG...", "UNIT:POW"), which are kept and read back by their
// queries.  SENS:TEMP? and the SERVice queries of the sensor's description
// (SERV:SENS:TYPE?, :SNUM?, :TNUM?, :CDAT?, :FREQ:MAX?, :FREQ:MIN?,
// :POW:AVER:MAX?, :POW:PEAK:MAX?, :POW:USAB:MAX?, :POW:USAB:MIN?) answer
// from its Identity, SERV:SENS:RADC? the input in nanowatts (chosen).  The
// readings carry the corrections the meter sends: the channel offset
// ("SENS:CORR:GAIN2:INPUT:MAGN" in dB, on with its value or
// "SENS:CORR:GAIN2:STAT"), the duty cycle ("SENS:CORR:DCYC" in percent,
// likewise with ":STAT") and the offset table chosen by
// "SENS:CORR:CSET2:SEL" while "SENS:CORR:CSET2:STATE" is on (its percentage
// at the sensor's frequency divides the power, as SENS:CORR:FDOF? answers it).
//
// Its memory (UsbSensorMemory) answers the MEM... commands over its offset
// tables and register names, and SENS:CORR:FDOF? from the table chosen by
// SENS:CORR:CSET2:SEL.
//
// Every transfer is logged as bytes, and every SCPI command as text.  Thread-safe: the stack's task and the
// test's task may use it at the same time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/usb/usb_sensor_memory.h"
#include "platform/usb/usb_sim.h"

class UsbTmcSensor : public UsbSimDevice {
public:
    struct Identity {
        uint16_t vendor = 0xF0E1;    // chosen for the simulation
        uint16_t product = 0x0301;
        std::u16string manufacturer = u"Simulated Sensors";
        std::u16string model = u"USB Power Sensor";
        std::u16string serial = u"SIM00001";
        std::string idn = "Simulated Sensors,USB Power Sensor,SIM00001,A1.00.00";
        uint8_t tmcInterfaceCaps = 0x00;
        uint8_t tmcDeviceCaps = 0x00;
        uint8_t usb488InterfaceCaps = 0x05;   // 488.2 interface, accepts TRIGGER
        uint8_t usb488DeviceCaps = 0x0F;      // SCPI, SR1, RL1, DT1
        bool interruptIn = true;
        uint16_t bulkPacket = 64;
        // What the SERVice queries and SENS:TEMP? answer (all chosen for the simulation).
        std::string type = "SIM-PS1";
        std::string trackingNumber = "TRK00001";
        std::string calDate = "2025,06,01";
        double minFrequency = 10e6, maxFrequency = 18e9;   // Hz
        double maxAveragePower = 0.2, maxPeakPower = 1.0;  // W
        double maxUsablePower = 0.1, minUsablePower = 1e-9;
        double temperature = 25.0;                         // degrees C
    };

    struct Transfer {
        enum Kind { Control, BulkOut, BulkIn, InterruptIn } kind;
        std::vector<uint8_t> bytes;   // Control: the 8 setup bytes, then the data stage
        bool operator==(const Transfer&) const = default;
    };

    // The answer to a class request, given once in place of the model's own.
    struct Scripted {
        uint8_t request;
        std::vector<uint8_t> answer;
    };

    UsbTmcSensor() : UsbTmcSensor(Identity{}) {}
    explicit UsbTmcSensor(Identity identity);

    // ---- test controls ----
    // Raw configuration descriptor bytes in place of the built one (malformed ones included).
    void SetConfiguration(std::vector<uint8_t> bytes);
    // A handler asked first for every SCPI command: true when it took the
    // command; a reply (without line end) goes to the output queue.
    void SetHandler(std::function<bool(const std::string& command, std::string* reply)> handler);
    // What reaches the sensor's input: power (dBm), frequency, source.
    struct PowerInput {
        bool on = true;
        double dBm = -10;
        double hertz = 50e6;
    };
    void SetPowerInput(std::function<PowerInput()> input);
    // The file the sensor's tables and register names are kept in (read now,
    // written after each change).
    void SetMemoryFile(const std::string& path);
    std::vector<UsbSensorMemory::Table> Tables() const;
    std::string Setting(const std::string& header) const;   // a kept setting ("" when never sent)
    void SetReplyDelay(uint32_t ticks);     // replies are there this many ticks after the request
    void SetWithholdReplies(bool withhold); // Bulk-IN never answers (until cleared or aborted)
    void SetWithholdBulkOut(bool withhold); // Bulk-OUT naks: a write never completes
    void StallNextBulkOut();
    void StallNextBulkIn();
    void WrongTagNext();                    // the next Bulk-IN message has another tag
    void WrongMsgIdNext();                  // the next Bulk-IN message has another MsgID
    void Script(uint8_t request, std::vector<uint8_t> answer);
    void QueueError(int code, const std::string& text);
    // Faults of the error queue: an error SYST:ERR? answers every time
    // (code 0 takes it away), and an empty queue answered `0,"No error"`
    // without the sign.
    void SetStuckError(int code, const std::string& text);
    void SetUnsignedNoError(bool unsignedNoError);
    // The zero and calibration ("CAL:ZERO:AUTO ONCE", "CAL:AUTO ONCE",
    // "CAL:ALL" and "CAL:ALL?") take `busyTicks`: meanwhile
    // STAT:OPER:CAL:COND? answers 2 and a query answers when they end.  A
    // failing one answers the queries with 1 and, for a command, queues -231
    // when it ends (not before: the sensor cannot know it sooner).
    void SetZeroCal(uint32_t busyTicks, bool fails);

    std::vector<Transfer> Transfers() const;
    std::vector<std::vector<uint8_t>> BulkOutTransfers() const;
    std::vector<std::string> Commands() const;   // the SCPI commands received, in order
    // The SCPI-level transcript: "> command", "< reply" and "! read aborted"
    // (the host's read timed out), in order; also appended to `path`, which
    // stays open while the sensor does.  The transcript, the transfer log and
    // the commands keep their newest kRecordKept entries (or as many as
    // KeepRecords sets), so that a sensor plugged for days holds no more
    // memory than one plugged for a minute.
    void SetTranscriptFile(const std::string& path);
    std::vector<std::string> Transcript() const;
    struct TimedLine {
        uint32_t tick;   // the USB clock's tick the line was written at
        std::string text;
    };
    std::vector<TimedLine> TimedTranscript() const;
    int Triggers() const;
    int PortResets() const;
    uint8_t StatusByte() const;
    void ClearLog();
    static constexpr size_t kRecordKept = 4096;   // entries of each record (chosen)
    // The bound of each record from now on; older entries past it go at once.
    void KeepRecords(size_t entries);

    // ---- UsbSimDevice ----
    int Control(const UsbSetup& setup, uint8_t* data) override;
    UsbAnswer Out(uint8_t address, const uint8_t* data, uint32_t length) override;
    UsbAnswer In(uint8_t address, uint8_t* data, uint32_t max, uint32_t* length) override;
    void PortReset() override;
    uint32_t WakeTick() const override;

    static constexpr uint8_t kBulkOut = 0x01;
    static constexpr uint8_t kBulkIn = 0x82;
    static constexpr uint8_t kInterruptIn = 0x83;

private:
    int standardRequest(const UsbSetup& setup, uint8_t* data);
    int classRequest(const UsbSetup& setup, uint8_t* data);
    void bulkOutMessage(const uint8_t* data, uint32_t length);
    void runMessage(const std::string& text);
    void runCommand(const std::string& command);
    bool powerCommand(const std::string& header, const std::string& argument);
    bool serviceQuery(const std::string& name);
    std::string readings() const;
    double corrected(double watts) const;
    double sensorHz() const;
    bool settingOn(const char* name) const;
    double settingNumber(const char* name, double otherwise) const;
    void transcribe(const std::string& line);
    bool memoryCommand(const std::string& header, const std::string& argument);
    void reply(const std::string& text);
    void updateSrq();
    uint8_t stb() const;
    void clearBuffers();
    std::vector<uint8_t> stringDescriptor(uint8_t index) const;
    bool hasEndpoint(uint8_t address) const;
    void log(Transfer::Kind kind, const uint8_t* data, size_t length, const uint8_t* head = nullptr, size_t headLength = 0);

    // Guards every member below: the public calls (the host stack's
    // transfers, the tests' settings and queries) take it, the private ones
    // run under it.
    mutable std::mutex mutex_;
    Identity id_;
    std::vector<uint8_t> configuration_;
    std::function<bool(const std::string&, std::string*)> handler_;
    std::function<PowerInput()> powerInput_;
    std::map<std::string, std::string> settings_;
    UsbSensorMemory memory_;
    std::deque<TimedLine> transcript_;
    size_t recordsKept_ = kRecordKept;
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> transcriptFile_;
    bool continuous_ = true;

    // Bulk-OUT
    bool haltOut_ = false, haltIn_ = false, haltInterrupt_ = false;
    bool stallNextOut_ = false, stallNextIn_ = false;
    bool withholdOut_ = false;
    bool outInProgress_ = false;       // a Bulk-OUT transfer naked, not yet taken
    bool discardOut_ = false;          // aborted: the next Bulk-OUT transfer is dropped
    bool shortPacketIn_ = false;       // aborted: the next Bulk-IN transfer is a short packet
    std::string message_;              // DEV_DEP_MSG_OUT bytes up to end-of-message
    uint8_t lastOutTag_ = 0;
    uint32_t outBytesReceived_ = 0;
    std::vector<uint8_t> vendorData_;

    // Bulk-IN
    std::string output_;               // response bytes not yet sent
    struct InRequest {
        bool active = false;
        bool vendor = false;
        uint8_t tag = 0;
        uint32_t max = 0;
        bool useTerm = false;
        uint8_t term = 0;
    } request_;
    std::vector<uint8_t> inPending_;   // a message being sent over several IN transfers
    uint32_t replyDelay_ = 0;
    uint32_t readyTick_ = 0;
    bool withhold_ = false;
    bool wrongTag_ = false, wrongMsgId_ = false;
    uint32_t inBytesSent_ = 0;

    // Interrupt-IN
    std::deque<std::vector<uint8_t>> notifications_;

    // IEEE 488.2 status
    uint8_t ese_ = 0, esr_ = 0, sre_ = 0;
    bool srqRaised_ = false;
    std::deque<std::pair<int, std::string>> errors_;
    std::pair<int, std::string> stuckError_{0, ""};
    bool unsignedNoError_ = false;

    // zero and calibration
    bool calCommand(const std::string& name, bool query, const std::string& argument);
    uint32_t calBusyTicks_ = 0;
    bool calFails_ = false;
    uint32_t calBusyUntil_ = 0;
    bool calFailed_ = false;      // the last run's result
    bool calAnswerWaits_ = false; // the next request's answer waits for the run
    bool calErrorPending_ = false; // a failing command's -231, queued when its run ends
    void settleCal();
    bool calBusy() const { return int32_t(Now() - calBusyUntil_) < 0; }

    std::map<uint8_t, std::deque<std::vector<uint8_t>>> scripted_;
    std::deque<Transfer> log_;
    std::deque<std::string> commands_;
    int triggers_ = 0;
    int portResets_ = 0;
};
