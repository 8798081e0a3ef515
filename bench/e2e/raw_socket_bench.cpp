// The instrument as a client sees it: duofw started as its own process on the
// loopback, its raw SCPI socket answering *IDN? (the serial number comes from
// the board's I2C EEPROM, one sequential read through the firmware's driver)
// and *STB?, beside a bare TCP echo in the same run.  And the processor time
// of a start-up: a fresh state folder (the first power-up writes the factory
// settings into the EEPROM) beside one with the state kept.
//
// And *IDN? over VXI-11 (device_write and device_read from an RPC client,
// found through the PC's port mapper) in turns with the raw socket's on the
// same instrument, and with a bare VXI-11 server and the bare echo, medians
// of 5 with their spread: "of raw socket" is VXI-11's share of the raw
// socket's round trips (the goal); "bare of raw socket" the bare server's,
// the most the protocol's two round trips leave of the raw socket's one
// with a server that costs nothing; "of bare" the meter's share of the bare
// server's, the fair baseline (the same calls answered from memory);
// "bare of echo" the bare server's share of the echo's.
// That instrument registers with the port mapper (rpcbind must answer on
// 127.0.0.1, else the benchmark is skipped): run it under
// with_port_mapper.py, which gives it a network and an rpcbind of its own.
//
// And *IDN? over the USB device port (the PC's USB port on the state
// folder's cable socket, at high speed) in turns with the raw socket's on
// the same instrument and with the same cable messages over the bare USB
// cable (bench/e2e_bare_cable): "of raw socket" is the USB port's share of
// its round trips (at least a half wanted), "bare of raw socket" the bare
// cable's, "of bare cable" the meter's share of the bare cable's.
//
// And *IDN? through the GPIB controller endpoint (the state folder's socket
// `gpib`: a write to the meter's address and a read of its answer) in turns
// with the raw socket's on the same instrument: "of raw socket" is the
// endpoint's share (0.3 at least wanted).
//
// And the processor time an idle instrument (no head on A or B, no client)
// takes, on the simulated clock at pace 1 beside the real clock, each over
// 30 s once it is ready: "of real
// clock" is the simulated clock's share; "core share" is the window's
// processor time (user and system, /proc/<pid>/stat) over its length, the
// figure the goal of 0.005 on each clock counts.  The kernel counts those
// in ticks of its own, and misses much of a process that wakes for
// microseconds at a time, so beside it "on-CPU share" sums each thread's
// time on a processor in nanoseconds (/proc/<pid>/task/*/schedstat), and
// "of bare tick" is that time as a multiple of the bare baseline's in the
// same run: a process that does nothing but wake 100 times a second, as an
// idle instrument's clock does at the least, over the same window.  The
// same figures of one head on A measuring continuously, on the simulated
// clock at pace 1 (its "core share" under 0.02 wanted).
//
// Counters: "queries/s" and "of echo" (the share of the echo's round trips,
// the echo's and the instrument's taken in turns, both servers on one
// processor and the client on another: benchsupport::latencyCores);
// the start-ups' time is processor time (user and system) of the whole
// process, from its start to its end after it became ready.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <rpc/rpc.h>

#include "bench/support/cores.h"
#include "bench/support/tcp_echo.h"
#include "bench/support/vxi11_bare.h"
#include "qzl/drivers/drvr_receive.h"
#include "tests/support/free_ports.h"
#include "tests/support/usb_cable_client.h"
#include "vxi11.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRawSocketPort = 5025;
// A fresh state folder is a first power-up: the factory LAN settings go into
// the EEPROM before the network's one start, which it waits for.  A kept
// one is ready once its processes are.
constexpr const char* kFreshReady = "StartNetworkTask: Starting network is completed";
constexpr const char* kKeptReady = "root_process: all processes started";

// duofw as a child process, its console on a pipe; all its threads on
// `core` where that is not -1.
class Instrument {
public:
    Instrument(const std::string& stateDir, int portOffset, bool portMapper = false,
               std::vector<std::string> extra = {}, int core = -1) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        std::vector<std::string> args{DUOFW_PATH, "--state-dir", stateDir, "--port-offset", std::to_string(portOffset)};
        if (portMapper) args.emplace_back("--portmap");
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            benchsupport::pinTo(core);
            int none = ::open("/dev/null", O_RDONLY);   // no shell input
            ::dup2(none, 0);
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::execv(DUOFW_PATH, argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~Instrument() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    // Reads the console until `text` appears, it ends or the time is up.
    bool waitFor(const std::string& text, std::chrono::seconds limit) {
        auto deadline = Clock::now() + limit;
        while (output_.find(text) == std::string::npos)
            if (!readSome(deadline)) return false;
        return true;
    }

    // SIGTERM, then the console to its end and the exit.  True when the
    // program stopped cleanly; `usage` gets its processor time.
    bool stop(rusage* usage) {
        if (pid_ <= 0) return false;
        ::kill(pid_, SIGTERM);
        auto deadline = Clock::now() + std::chrono::seconds(30);
        while (readSome(deadline)) {
        }
        int status = 0;
        reaped_ = ::wait4(pid_, &status, 0, usage) == pid_;
        return reaped_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    const std::string& output() const { return output_; }
    pid_t pid() const { return pid_; }

private:
    bool readSome(Clock::time_point deadline) {
        if (fd_ < 0 || eof_) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char buf[4096];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        output_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    bool eof_ = false;
    bool reaped_ = false;
    std::string output_;
};

int freeOffset() { return freePortOffset({21, 1234, 5024, kRawSocketPort}); }

std::filesystem::path freshStateDir() {
    char pattern[] = "/tmp/duofw-bench-XXXXXX";
    return ::mkdtemp(pattern);
}

double cpuSeconds(const rusage& u) {
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

double keptStartCpu = 0;   // processor seconds of a start-up with the state kept

// An instrument the query benchmarks talk to, started once.
struct Shared {
    std::filesystem::path dir = freshStateDir();
    std::unique_ptr<Instrument> fw;
    int socket = -1;
    std::string pending;
    ~Shared() {
        if (socket >= 0) ::close(socket);
        if (fw) fw->stop(nullptr);
        std::filesystem::remove_all(dir);
    }
};

Shared* startOnce(Shared& shared, int core) {
    if (!shared.fw) {
        int offset = freeOffset();
        shared.fw = std::make_unique<Instrument>(shared.dir.string(), offset, false, std::vector<std::string>{}, core);
        if (shared.fw->waitFor(kFreshReady, std::chrono::seconds(120)))
            shared.socket = lanbench::connectTo(kRawSocketPort + offset);
    }
    return shared.socket >= 0 ? &shared : nullptr;
}

// The one the USB and GPIB ports are compared on with its raw socket: its
// threads where the scheduler puts them, as the ports' own host threads
// work beside its tasks.
Shared* instrument() {
    static Shared shared;
    return startOnce(shared, -1);
}

// The one whose raw socket is compared with the bare echo: on the echo's
// processor (latencyCores).
Shared* pinnedInstrument() {
    static Shared shared;
    return startOnce(shared, benchsupport::latencyCores().server);
}

void BM_BareTcpEcho(benchmark::State& state) { benchsupport::runBareTcpEcho(state, "*IDN?\n"); }
BENCHMARK(BM_BareTcpEcho)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Each iteration runs every step once, so that all meet the same load of
// the PC; the time reported is the last step's (the one measured), for each
// of the `queries` it makes.  With `rotated`, iteration k starts at step
// k mod N and goes round, so that each step follows each of the others as
// often: on a PC that moves threads between processors, what ran just
// before a step changes what it costs.  The seconds of each summed into
// `seconds`; false (the benchmark skipped) on a failure.
template <size_t N>
bool inTurnsEach(benchmark::State& state, std::array<double, N>* seconds,
                 const std::array<std::function<bool()>, N>& steps, bool rotated = false, int queries = 1) {
    size_t first = 0;
    for (auto _ : state) {
        bool ok = true;
        for (size_t i = 0; i < N && ok; ++i) {
            size_t k = (first + i) % N;
            auto t0 = Clock::now();
            ok = steps[k]();
            double spent = std::chrono::duration<double>(Clock::now() - t0).count();
            (*seconds)[k] += spent;
            if (k == N - 1) state.SetIterationTime(spent / queries);
        }
        if (!ok) {
            state.SkipWithError("wrong answer");
            return false;
        }
        if (rotated) first = (first + 1) % N;
    }
    for (double s : *seconds)
        if (s <= 0) return false;
    return true;
}

// The same with two steps: `baseline`, then `measured`, which makes `queries`.
template <class Baseline, class Measured>
bool inTurns(benchmark::State& state, Baseline baseline, Measured measured, double* baselineSeconds,
             double* measuredSeconds, int queries = 1) {
    std::array<double, 2> seconds{};
    bool ok = inTurnsEach<2>(state, &seconds, {baseline, measured}, false, queries);
    *baselineSeconds += seconds[0];
    *measuredSeconds += seconds[1];
    return ok;
}

constexpr int kRawSocketRound = 50;   // chosen: one query in 50 meets the other server's last answer

// Where the meter runs for the raw socket's figures: its threads where the
// scheduler puts them among the benchmark's processors, as a user runs it
// (the figure the goals are set on), or its whole process on the echoes'
// processor, which spares its hand-overs between its own threads every
// wake-up across processors.  The client and the echoes' servers keep the
// benchmark's first and second processors (latencyCores) either way.
enum class Placement { Unpinned, Pinned };
// How the client waits for an answer: in a blocking receive, or polling the
// socket without sleeping, as a fast client on a loopback does.
enum class ClientWait { Blocking, Polling };

std::string readLine(int s, std::string& pending, ClientWait wait) {
    return wait == ClientWait::Polling ? benchsupport::readLinePolling(s, pending) : lanbench::readUntil(s, pending, "\n");
}

// The line `query` sent on `s` and its answer read: true when it begins
// with `answerStart`.
bool askLine(int s, std::string& pending, const std::string& query, const std::string& answerStart, ClientWait wait) {
    return lanbench::sendAll(s, query) && readLine(s, pending, wait).rfind(answerStart, 0) == 0;
}

// The spread of the repetitions beside their median.
double smallest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double largest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Each iteration is a round of round trips of the bare echo, one of the
// same echo looking at its socket as the meter does before it sleeps
// (DRVR_RECEIVE_SPIN_US), and one of queries of the instrument, in turns,
// so that all meet the same load of the PC; the time reported is the
// instrument's.  "of echo" is the share of the bare echo's round trips, the
// figure the goals are set on: the meter's receive keeps a host thread's
// wake-up from most round trips of a quick client, where the bare echo,
// asleep in its receive after each answer, takes one every time; "of
// spinning echo" is the share of the echo that waits as the meter does,
// what the meter's own work leaves.  One of each in turns would wake each
// server while the one before still finishes its last answer on the
// processors they share; in rounds each meets its own.  The first query of
// a connection is made before the loop, so that it neither sets the
// iterations nor weighs in the figure: with a fresh state folder the socket
// takes it about a second before the start-up has let commands in (its wait
// after the power-on status), while the serial number's read takes
// microseconds.
// `goal` is the share of the echo wanted unpinned with the polling client.
void rawSocketQuery(benchmark::State& state, const std::string& query, const std::string& answerStart,
                    Placement placement, ClientWait wait, double goal) {
    const bool pinned = placement == Placement::Pinned;
    Shared* fw = pinned ? pinnedInstrument() : instrument();
    if (!fw || !askLine(fw->socket, fw->pending, query, answerStart, ClientWait::Blocking)) {
        state.SkipWithError("the instrument did not come up");
        return;
    }
    const benchsupport::Cores cores = benchsupport::latencyCores();
    benchsupport::PinnedThread client(cores.client);
    benchsupport::TcpEcho echo(cores.server);
    benchsupport::TcpEcho spinningEcho(cores.server, std::chrono::microseconds(DRVR_RECEIVE_SPIN_US));
    const bool polling = wait == ClientWait::Polling;
    double echoSeconds = 0, spinningSeconds = 0, querySeconds = 0;
    auto echoes = [&] {
        auto t0 = Clock::now();
        bool ok = true;
        for (int i = 0; i < kRawSocketRound && ok; ++i) ok = echo.roundTrip(query, polling);
        auto t1 = Clock::now();
        for (int i = 0; i < kRawSocketRound && ok; ++i) ok = spinningEcho.roundTrip(query, polling);
        spinningSeconds += std::chrono::duration<double>(Clock::now() - t1).count();
        echoSeconds += std::chrono::duration<double>(t1 - t0).count();
        return ok;
    };
    auto queries = [&] {
        bool ok = true;
        for (int i = 0; i < kRawSocketRound && ok; ++i) ok = askLine(fw->socket, fw->pending, query, answerStart, wait);
        return ok;
    };
    double bothEchoes = 0;
    if (inTurns(state, echoes, queries, &bothEchoes, &querySeconds, kRawSocketRound)) {
        double n = static_cast<double>(state.iterations()) * kRawSocketRound;
        state.counters["queries/s"] = n / querySeconds;
        state.counters["echo round trips/s"] = n / echoSeconds;
        state.counters["of echo"] = echoSeconds / querySeconds;
        state.counters["of spinning echo"] = spinningSeconds / querySeconds;
        state.counters["us added"] = (querySeconds - echoSeconds) / n * 1e6;
        if (!pinned && wait == ClientWait::Polling) state.counters["goal"] = goal;
    }
}

constexpr const char* kIdnStart = "Corvane Technologies,";
constexpr double kIdnGoal = 0.85;
constexpr double kStbGoal = 0.93;
constexpr double kVxi11Goal = 0.55;   // of the raw socket

// The medians of 5 with their spread; the unpinned figures with the polling
// client are the ones held against the goals.
void medianOf5Runs(benchmark::internal::Benchmark* b, double minTime) {
    b->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(minTime)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", smallest)
        ->ComputeStatistics("max", largest);
}
// chosen: some 25,000 queries of each, about a second a repetition
void rawSocketRuns(benchmark::internal::Benchmark* b) { medianOf5Runs(b, 0.01); }

void BM_RawSocketIdn(benchmark::State& state, Placement placement, ClientWait wait) {
    rawSocketQuery(state, "*IDN?\n", kIdnStart, placement, wait, kIdnGoal);
}
BENCHMARK_CAPTURE(BM_RawSocketIdn, unpinned_polling, Placement::Unpinned, ClientWait::Polling)->Apply(rawSocketRuns);
BENCHMARK_CAPTURE(BM_RawSocketIdn, unpinned_blocking, Placement::Unpinned, ClientWait::Blocking)
    ->Apply(rawSocketRuns);
BENCHMARK_CAPTURE(BM_RawSocketIdn, pinned_polling, Placement::Pinned, ClientWait::Polling)->Apply(rawSocketRuns);
BENCHMARK_CAPTURE(BM_RawSocketIdn, pinned_blocking, Placement::Pinned, ClientWait::Blocking)->Apply(rawSocketRuns);

void BM_RawSocketStb(benchmark::State& state, Placement placement, ClientWait wait) {
    rawSocketQuery(state, "*STB?\n", "+", placement, wait, kStbGoal);
}
BENCHMARK_CAPTURE(BM_RawSocketStb, unpinned_polling, Placement::Unpinned, ClientWait::Polling)->Apply(rawSocketRuns);
BENCHMARK_CAPTURE(BM_RawSocketStb, unpinned_blocking, Placement::Unpinned, ClientWait::Blocking)
    ->Apply(rawSocketRuns);
BENCHMARK_CAPTURE(BM_RawSocketStb, pinned_polling, Placement::Pinned, ClientWait::Polling)->Apply(rawSocketRuns);
BENCHMARK_CAPTURE(BM_RawSocketStb, pinned_blocking, Placement::Pinned, ClientWait::Blocking)->Apply(rawSocketRuns);

// ---- *IDN? over the USB device port ---------------------------------------------------
// The PC's USB port on the instrument's cable socket: plugged in at high
// speed and enumerated once, then each query a DEV_DEP_MSG_OUT, a
// REQUEST_DEV_DEP_MSG_IN and the Bulk-IN transfer of the answer.
constexpr int kUsbMs = 5000;   // a bound for each transfer

// One request over a cable and its answer.
using UsbAsk = std::function<UsbWireReply(const UsbWireRequest&)>;

std::vector<uint8_t> usbtmcHeader(uint8_t msgId, uint8_t tag, uint32_t size, uint8_t attributes) {
    return {msgId, tag, uint8_t(~tag), 0, uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24),
            attributes, 0, 0, 0};
}

bool usbPlugged(const UsbAsk& ask) {
    auto ok = [&](const UsbWireRequest& r) { return ask(r).error == 0; };
    return ok(UsbCableClient::attach(UsbSpeed::High)) && ok(UsbCableClient::bare(UsbWireKind::Reset)) &&
           ok(UsbCableClient::control({0x80, 6, 0x0100, 0, 18})) && ok(UsbCableClient::control({0x00, 5, 1, 0, 0})) &&
           ok(UsbCableClient::control({0x00, 9, 1, 0, 0}));
}

bool usbIdn(const UsbAsk& ask, uint8_t* tag) {
    auto next = [&] { return *tag = uint8_t(*tag % 255 + 1); };
    std::vector<uint8_t> out = usbtmcHeader(1, next(), 6, 1);
    for (char c : std::string("*IDN?\n")) out.push_back(uint8_t(c));
    out.resize(out.size() + 2);   // the pad to four bytes
    std::vector<uint8_t> request = usbtmcHeader(2, next(), 1024, 0);
    UsbWireReply sent = ask(UsbCableClient::transfer(UsbWireKind::BulkOut, 2, kUsbMs, 0, out));
    UsbWireReply asked = ask(UsbCableClient::transfer(UsbWireKind::BulkOut, 2, kUsbMs, 0, request));
    UsbWireReply in = ask(UsbCableClient::transfer(UsbWireKind::BulkIn, 6, kUsbMs, 1024 + 12 + 3));
    return sent.error == 0 && asked.error == 0 && in.error == 0 && in.data.size() > 12 && in.data[0] == 2 &&
           std::string(in.data.begin() + 12, in.data.end()).rfind("Corvane Technologies,", 0) == 0;
}

UsbAsk askOn(UsbCableClient& pc) {
    return [&pc](const UsbWireRequest& r) { return pc.ask(r); };
}

// The bare USB cable (bench/e2e_bare_cable): the cable socket's messages
// answered at once from a recording of the meter's own cable, with no meter
// behind it, as a process of its own started as the instrument is.  Its
// socket is `usb_port` of a folder of its own; it ends with its standard
// input.
class BareUsbCable {
public:
    explicit BareUsbCable(const std::vector<uint8_t>& recording) : dir_(freshStateDir()) {
        std::FILE* f = std::fopen((dir_ / "recording").c_str(), "wb");
        if (f == nullptr) return;
        bool written = std::fwrite(recording.data(), 1, recording.size(), f) == recording.size();
        if (std::fclose(f) != 0 || !written) return;
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        std::string program = USB_BARE_CABLE_PATH, tape = (dir_ / "recording").string(), socket = path();
        char* argv[] = {program.data(), tape.data(), socket.data(), nullptr};
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        char said[6] = {};
        ready_ = pid_ > 0 && ::read(out[0], said, 5) == 5 && std::string(said) == "ready";
        ::close(out[0]);
    }
    ~BareUsbCable() {
        if (stdin_ >= 0) ::close(stdin_);   // it ends between clients
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        std::filesystem::remove_all(dir_);
    }
    BareUsbCable(const BareUsbCable&) = delete;
    BareUsbCable& operator=(const BareUsbCable&) = delete;
    bool ready() const { return ready_; }
    std::string path() const { return (dir_ / "usb_port").string(); }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    bool ready_ = false;
};

// A cable's requests with their answers, each message whole as it went, in
// the order of a bare cable's recording.
UsbAsk recordingOn(UsbCableClient& pc, std::vector<uint8_t>* tape) {
    return [&pc, tape](const UsbWireRequest& r) {
        UsbWireReply reply = pc.ask(r);
        for (const std::vector<uint8_t>& m : {usbWireEncodeRequest(r), usbWireEncodeReply(reply)})
            tape->insert(tape->end(), m.begin(), m.end());
        return reply;
    };
}

// In turns with the raw socket's *IDN? on the same instrument and with the
// same three transfers over the bare cable: "of raw socket" is the USB
// port's share of the raw socket's round trips (a half at least wanted);
// "bare of raw socket" the bare cable's, what the cable's three round trips
// leave of the socket's one with a meter that costs nothing; "of bare
// cable" the meter's share of the bare cable's.
void BM_UsbDevicePortIdn(benchmark::State& state) {
    Shared* fw = instrument();
    if (!fw) {
        state.SkipWithError("the instrument did not come up");
        return;
    }
    UsbCableClient pc((fw->dir / "usb_port").string());
    std::vector<uint8_t> tape;
    uint8_t tag = 0;
    if (!pc.connected() || !usbPlugged(recordingOn(pc, &tape)) || !usbIdn(recordingOn(pc, &tape), &tag)) {
        state.SkipWithError("no USB device on the cable");
        return;
    }
    BareUsbCable bare(tape);
    std::unique_ptr<UsbCableClient> barePc;
    if (bare.ready()) barePc = std::make_unique<UsbCableClient>(bare.path());
    uint8_t bareTag = 0;
    if (!barePc || !barePc->connected() || !usbPlugged(askOn(*barePc))) {
        state.SkipWithError("the bare USB cable did not answer");
        return;
    }
    using namespace lanbench;
    UsbAsk meter = askOn(pc), bareAsk = askOn(*barePc);
    std::array<double, 3> seconds{};   // raw socket, bare cable, USB port
    auto rawIdn = [&] {
        return sendAll(fw->socket, "*IDN?\n") &&
               readUntil(fw->socket, fw->pending, "\n").rfind("Corvane Technologies,", 0) == 0;
    };
    if (inTurnsEach<3>(state, &seconds,
                       {rawIdn, [&] { return usbIdn(bareAsk, &bareTag); }, [&] { return usbIdn(meter, &tag); }},
                       true)) {
        double n = static_cast<double>(state.iterations());
        state.counters["queries/s"] = n / seconds[2];
        state.counters["raw socket queries/s"] = n / seconds[0];
        state.counters["of raw socket"] = seconds[0] / seconds[2];
        state.counters["bare of raw socket"] = seconds[0] / seconds[1];
        state.counters["of bare cable"] = seconds[1] / seconds[2];
    }
    barePc->close();
}
BENCHMARK(BM_UsbDevicePortIdn)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The GPIB controller endpoint's socket (the state folder's `gpib`), its
// receive time bounded; -1 when it cannot be reached.
int gpibEndpoint(const std::filesystem::path& dir) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, (dir / "gpib").c_str(), sizeof a.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    timeval bound{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    return fd;
}

// One *IDN? through the endpoint: the write to the meter's address (15)
// and the read of its answer with END; false on any failure.
bool gpibIdn(int fd, std::string& pending) {
    using namespace lanbench;
    return sendAll(fd, "write 15 \"*IDN?\\n\"\n") && readUntil(fd, pending, "\n") == "OK\n" &&
           sendAll(fd, "read 15\n") && readUntil(fd, pending, "\n").rfind("OK \"Corvane Technologies,", 0) == 0;
}

// In turns with the raw socket's *IDN? on the same instrument: "of raw
// socket" is the GPIB endpoint's share of its round trips (0.3 at least
// wanted).
void BM_GpibEndpointIdn(benchmark::State& state) {
    Shared* fw = instrument();
    if (!fw) {
        state.SkipWithError("the instrument did not come up");
        return;
    }
    int fd = gpibEndpoint(fw->dir);
    if (fd < 0) {
        state.SkipWithError("no GPIB controller endpoint");
        return;
    }
    using namespace lanbench;
    std::string pending;
    double rawSeconds = 0, gpibSeconds = 0;
    auto rawIdn = [&] {
        return sendAll(fw->socket, "*IDN?\n") &&
               readUntil(fw->socket, fw->pending, "\n").rfind("Corvane Technologies,", 0) == 0;
    };
    if (inTurns(state, rawIdn, [&] { return gpibIdn(fd, pending); }, &rawSeconds, &gpibSeconds)) {
        double n = static_cast<double>(state.iterations());
        state.counters["queries/s"] = n / gpibSeconds;
        state.counters["raw socket queries/s"] = n / rawSeconds;
        state.counters["of raw socket"] = rawSeconds / gpibSeconds;
    }
    ::close(fd);
}
BENCHMARK(BM_GpibEndpointIdn)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One *IDN? over a VXI-11 link; false on any failure.
bool vxi11Idn(CLIENT* c, long lid) {
    static char query[] = "*IDN?\n";
    Device_WriteParms w{lid, 2000, 0, 8, {sizeof query - 1, query}};
    Device_WriteResp* wr = device_write_1(&w, c);
    if (wr == nullptr || wr->error != 0) return false;
    Device_ReadParms r{lid, 1024, 2000, 0, 0, '\n'};
    Device_ReadResp answer{};
    timeval tv{5, 0};
    bool ok = clnt_call(c, device_read, reinterpret_cast<xdrproc_t>(xdr_Device_ReadParms), reinterpret_cast<char*>(&r),
                        reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char*>(&answer),
                        tv) == RPC_SUCCESS &&
              answer.error == 0 && answer.data.data_len > 0 &&
              std::string(answer.data.data_val, answer.data.data_len).rfind("Corvane Technologies,", 0) == 0;
    xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char*>(&answer));
    return ok;
}

// The instrument the VXI-11 link is made to, registered with the port
// mapper, and its link, made once for every repetition.
struct Vxi11Meter {
    Shared shared;
    CLIENT* client = nullptr;
    long lid = -1;
    ~Vxi11Meter() {
        if (client == nullptr) return;
        destroy_link_1(&lid, client);
        clnt_destroy(client);
    }
};

// The server registers once the network is up again: until then the port
// mapper may name an earlier run's port.
bool linkTo(Vxi11Meter& m) {
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        m.client = clnt_create("127.0.0.1", DEVICE_CORE, DEVICE_CORE_VERSION, "tcp");
        if (m.client == nullptr) {
            m.shared.fw->waitFor("\x01", std::chrono::seconds(1));  // a second of its console
            continue;
        }
        static char device[] = "inst0";
        Create_LinkParms p{1, 0, 0, device};
        // The link's own copy: the client's calls all answer into the same
        // static records, the bare server's link too.
        const Create_LinkResp* link = create_link_1(&p, m.client);
        if (link != nullptr && link->error == 0) {
            m.lid = link->lid;
            return true;
        }
        clnt_destroy(m.client);
        m.client = nullptr;
        if (link != nullptr) return false;
    }
    return false;
}

Vxi11Meter* vxi11Meter() {
    static Vxi11Meter m;
    static const bool up = [] {
        const int offset = freeOffset();
        m.shared.fw = std::make_unique<Instrument>(m.shared.dir.string(), offset, true);
        if (!m.shared.fw->waitFor(kFreshReady, std::chrono::seconds(120)) || !linkTo(m)) return false;
        m.shared.socket = lanbench::connectTo(kRawSocketPort + offset);
        return m.shared.socket >= 0;
    }();
    return up ? &m : nullptr;
}

// Each iteration is one *IDN? of each of four in turns, each meeting the
// same load of the PC: the bare echo, the bare VXI-11 server, the raw
// socket and the meter's VXI-11 link; the time reported is the link's.
// "of raw socket" is the link's share of the raw socket's round trips, the
// figure the goal is set on; "bare of raw socket" the bare server's, the
// most the protocol's two round trips leave of the raw socket's one with a
// server that costs nothing; "of bare" the link's share of the bare
// server's, the fair baseline (the same calls answered from memory); "bare
// of echo" the bare server's share of the echo's.
void BM_Vxi11Idn(benchmark::State& state) {
    Vxi11Meter* m = vxi11Meter();
    benchsupport::BareVxi11 bare;
    if (m == nullptr) {
        state.SkipWithError("no VXI-11 link (does rpcbind answer on 127.0.0.1?)");
        return;
    }
    if (bare.client() == nullptr) {
        state.SkipWithError("no link to the bare VXI-11 server");
        return;
    }
    benchsupport::TcpEcho echo;
    Shared& fw = m->shared;
    std::array<double, 4> seconds{};   // echo, bare VXI-11, raw socket, meter's VXI-11
    auto rawIdn = [&] {
        return lanbench::sendAll(fw.socket, "*IDN?\n") &&
               lanbench::readUntil(fw.socket, fw.pending, "\n").rfind(kIdnStart, 0) == 0;
    };
    if (inTurnsEach<4>(state, &seconds,
                       {[&] { return echo.roundTrip("*IDN?\n"); }, [&] { return vxi11Idn(bare.client(), bare.lid()); },
                        rawIdn, [&] { return vxi11Idn(m->client, m->lid); }})) {
        double n = static_cast<double>(state.iterations());
        state.counters["queries/s"] = n / seconds[3];
        state.counters["raw queries/s"] = n / seconds[2];
        state.counters["of raw socket"] = seconds[2] / seconds[3];
        state.counters["bare of raw socket"] = seconds[2] / seconds[1];
        state.counters["of bare"] = seconds[1] / seconds[3];
        state.counters["bare of echo"] = seconds[0] / seconds[1];
        state.counters["goal"] = kVxi11Goal;
    }
}
// chosen: some 10,000 queries of each, a few seconds a repetition
BENCHMARK(BM_Vxi11Idn)->Apply([](benchmark::internal::Benchmark* b) { medianOf5Runs(b, 0.5); });

// Start-ups to ready and their stop, timed in processor seconds; the mean
// comes back.
double startUpCpu(benchmark::State& state, bool fresh) {
    std::filesystem::path dir = freshStateDir();
    if (!fresh) {   // a first start-up leaves the state behind
        Instrument first(dir.string(), freeOffset());
        if (!first.waitFor(kFreshReady, std::chrono::seconds(120)) || !first.stop(nullptr)) {
            state.SkipWithError("the first start-up failed");
            std::filesystem::remove_all(dir);
            return 0;
        }
    }
    double total = 0;
    for (auto _ : state) {
        if (fresh) {
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
        }
        Instrument fw(dir.string(), freeOffset());
        rusage usage{};
        if (!fw.waitFor(fresh ? kFreshReady : kKeptReady, std::chrono::seconds(120)) || !fw.stop(&usage)) {
            state.SkipWithError("the start-up failed");
            break;
        }
        state.SetIterationTime(cpuSeconds(usage));
        total += cpuSeconds(usage);
    }
    std::filesystem::remove_all(dir);
    double mean = state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0;
    state.counters["cpu s"] = mean;
    return mean;
}

void BM_StartUpStateKept(benchmark::State& state) { keptStartCpu = startUpCpu(state, false); }
BENCHMARK(BM_StartUpStateKept)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_StartUpFresh(benchmark::State& state) {
    double cpu = startUpCpu(state, true);
    if (keptStartCpu > 0) state.counters["of kept"] = cpu / keptStartCpu;
}
BENCHMARK(BM_StartUpFresh)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

// Nanoseconds every thread of a running process has spent on a processor so
// far, from the schedulers' own counts (the ticks of /proc/<pid>/stat are
// too coarse for a process that wakes for microseconds at a time); a
// negative value when they cannot be read.
double processCpuNs(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    double ns = 0;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::FILE* f = std::fopen((task.path() / "schedstat").c_str(), "r");
        if (f == nullptr) continue;   // a thread that ended meanwhile
        unsigned long long onCpu = 0;
        const bool read = std::fscanf(f, "%llu", &onCpu) == 1;
        std::fclose(f);
        if (read) ns += static_cast<double>(onCpu);
    }
    return ec ? -1 : ns;
}

// Processor seconds (user and system) a running process has taken so far,
// from /proc/<pid>/stat; a negative value when it cannot be read.
double processCpuSeconds(pid_t pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (f == nullptr) return -1;
    char line[4096] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    const char* end = read ? std::strrchr(line, ')') : nullptr;   // the name may hold spaces
    unsigned long utime = 0, stime = 0;
    if (end == nullptr || std::sscanf(end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

constexpr auto kIdleWindow = std::chrono::seconds(30);
double bareTickOnCpu = 0;   // on-CPU seconds of the bare tick's window in this run
double idleRealCpu = 0;     // processor seconds of the real clock's idle window in this run

// What a process took over the idle window, in both counts.
struct IdleSpent {
    double cpu = 0;     // user and system, /proc/<pid>/stat
    double onCpu = 0;   // time on a processor, schedstat
};

IdleSpent idleSpentSince(pid_t pid, const IdleSpent& before) {
    return {processCpuSeconds(pid) - before.cpu, processCpuNs(pid) * 1e-9 - before.onCpu};
}

IdleSpent idleSpentSoFar(pid_t pid) { return {processCpuSeconds(pid), processCpuNs(pid) * 1e-9}; }

void idleCounters(benchmark::State& state, const IdleSpent& spent) {
    const double window = std::chrono::duration<double>(kIdleWindow).count();
    state.counters["core share"] = spent.cpu / window;
    state.counters["on-CPU share"] = spent.onCpu / window;
    if (bareTickOnCpu > 0) state.counters["of bare tick"] = spent.onCpu / bareTickOnCpu;
}

// The bare baseline: a child process that does nothing but wake at each
// 10 ms of the host's clock, over the idle window.
void BM_IdleBareTick(benchmark::State& state) {
    IdleSpent spent;
    for (auto _ : state) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            timespec at{};
            ::clock_gettime(CLOCK_MONOTONIC, &at);
            for (;;) {
                at.tv_nsec += 10000000;
                if (at.tv_nsec >= 1000000000) {
                    at.tv_nsec -= 1000000000;
                    ++at.tv_sec;
                }
                ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
            }
        }
        if (pid < 0) {
            state.SkipWithError("fork failed");
            break;
        }
        const IdleSpent before = idleSpentSoFar(pid);
        ::poll(nullptr, 0, static_cast<int>(std::chrono::milliseconds(kIdleWindow).count()));
        spent = idleSpentSince(pid, before);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        state.SetIterationTime(spent.onCpu);
    }
    bareTickOnCpu = spent.onCpu;
    idleCounters(state, spent);
}
BENCHMARK(BM_IdleBareTick)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr const char* kNoHeads = "[A]\nhead = none\n[B]\nhead = none\n";
constexpr const char* kOneHead = "[A]\nhead = kesto\n[B]\nhead = none\n";
// Window 1 shows channel A, measuring continuously.
constexpr const char* kMeasureA = "CALC1:MATH \"(SENS1)\";:INIT1:CONT ON\n*OPC?\n";

// An instrument started on a fresh state folder with `sensors` plugged, left
// alone for the window once ready (after `setUp`, when given, over its raw
// socket, and the heads' first cycles): the processor seconds of that window.
double windowCpu(benchmark::State& state, std::vector<std::string> clock, const char* sensors = kNoHeads,
                 const char* setUp = nullptr) {
    IdleSpent spent;
    for (auto _ : state) {
        auto dir = freshStateDir();
        {
            std::FILE* conf = std::fopen((dir / "sensors.conf").c_str(), "w");
            if (conf == nullptr) {
                state.SkipWithError("sensors.conf cannot be written");
                std::filesystem::remove_all(dir);
                break;
            }
            std::fputs(sensors, conf);
            std::fclose(conf);
            const int offset = freeOffset();
            Instrument fw(dir.string(), offset, false, clock);
            if (!fw.waitFor(kFreshReady, std::chrono::seconds(120))) {
                state.SkipWithError("the instrument did not come up");
                break;
            }
            int socket = -1;
            if (setUp != nullptr) {
                std::string pending;
                socket = lanbench::connectTo(kRawSocketPort + offset);
                if (socket < 0 || !lanbench::sendAll(socket, setUp) ||
                    lanbench::readUntil(socket, pending, "\n").rfind("+1", 0) != 0) {
                    state.SkipWithError("the channel was not set up");
                    if (socket >= 0) ::close(socket);
                    break;
                }
                fw.waitFor("\x01never", std::chrono::seconds(5));   // the head found, its first cycles through
            }
            const IdleSpent before = idleSpentSoFar(fw.pid());
            fw.waitFor("\x01never", kIdleWindow);   // reads its console meanwhile
            spent = idleSpentSince(fw.pid(), before);
            if (socket >= 0) ::close(socket);
            fw.stop(nullptr);
        }
        std::filesystem::remove_all(dir);
        state.SetIterationTime(spent.cpu);
    }
    idleCounters(state, spent);
    return spent.cpu;
}

void BM_IdleRealClock(benchmark::State& state) { idleRealCpu = windowCpu(state, {"--clock", "real"}); }
BENCHMARK(BM_IdleRealClock)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IdleSimulatedClockAtPace1(benchmark::State& state) {
    const double spent = windowCpu(state, {"--clock", "simulated", "--clock-pace", "1"});
    if (idleRealCpu > 0) state.counters["of real clock"] = spent / idleRealCpu;
}
BENCHMARK(BM_IdleSimulatedClockAtPace1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// One head on A measuring continuously, shown in window 1, no client asking:
// the default clock's running cost ("core share", 0.02 wanted).
void BM_OneHeadMeasuringSimulatedClockAtPace1(benchmark::State& state) {
    windowCpu(state, {"--clock", "simulated", "--clock-pace", "1"}, kOneHead, kMeasureA);
}
BENCHMARK(BM_OneHeadMeasuringSimulatedClockAtPace1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
