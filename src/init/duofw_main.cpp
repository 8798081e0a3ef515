// duofw on a PC: the host kernel boots with a real or a simulated clock and runs the
// firmware's start-up hook as the operating system's configured start-up
// would; the instrument then runs until SIGINT or SIGTERM.
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bsp/board_support.h"
#include "bsp/tffs_socket.h"
#include "bsp/usb/usrUsbTmc488Init.h"
#include "platform/boot_code.h"
#include "platform/flash_amd.h"
#include "platform/dap_board.h"
#include "platform/fpga_host.h"
#include "platform/gpib_bus.h"
#include "platform/gpib_endpoint.h"
#include "platform/host_config.h"
#include "platform/host_file.h"
#include "platform/board_host.h"
#include "platform/kernel.h"
#include "platform/motherboard.h"
#include "platform/panel_sim.h"
#include "platform/sensor_inputs.h"
#include "platform/shell.h"
#include "platform/sys_lib.h"
#include "platform/usb/usb_host_board.h"
#include "platform/usbdev/sx2_chip.h"
#include "platform/usbdev/usb_cable_socket.h"
#include "src/common/language_state.h"
#include "src/init/shell_functions.h"
#include "src/utils/logging.h"
#include "src/utils/version.h"

void usrAppInit();

namespace {

bool simulatedClock = true;   // false: --clock real

// The options' list lives in duofw_options.txt, which scripts/run.sh prints
// too, before anything is built.
constexpr const char* kOptions =
#include "src/init/duofw_options.inc"
    ;

void usage(std::FILE* out, const char* program) {
    std::fprintf(out, "usage: %s [options]\n", program);
    std::fputs(kOptions, out);
}

bool parseNumber(const char* text, long min, long max, long* value) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || v < min || v > max) return false;
    *value = v;
    return true;
}

// Takes "--name value" or "--name=value"; advances i past what it used.
const char* optionValue(int argc, char** argv, int* i, const char* name) {
    size_t n = std::strlen(name);
    const char* arg = argv[*i];
    if (std::strncmp(arg, name, n) != 0) return nullptr;
    if (arg[n] == '=') return arg + n + 1;
    if (arg[n] != '\0') return nullptr;
    if (*i + 1 >= argc) return nullptr;
    return argv[++*i];
}

// 0: run; 1: stop with success (--help); 2: bad arguments.
int parseOptions(int argc, char** argv) {
    std::string stateDir = "state";
    long portOffset = 0, bootFlags = 0;
    bool portMapper = false, singleChannel = false;
    simulatedClock = true;
    double pace = 1;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = nullptr;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            usage(stdout, argv[0]);
            return 1;
        } else if (std::strcmp(arg, "--portmap") == 0) {
            portMapper = true;
        } else if (std::strcmp(arg, "--single-channel") == 0) {
            singleChannel = true;
        } else if ((value = optionValue(argc, argv, &i, "--state-dir")) != nullptr) {
            if (*value == '\0') {
                std::fprintf(stderr, "%s: --state-dir needs a folder\n", argv[0]);
                return 2;
            }
            stateDir = value;
        } else if ((value = optionValue(argc, argv, &i, "--port-offset")) != nullptr) {
            if (!parseNumber(value, 0, 65535, &portOffset)) {
                std::fprintf(stderr, "%s: bad port offset \"%s\" (0 to 65535)\n", argv[0], value);
                return 2;
            }
        } else if ((value = optionValue(argc, argv, &i, "--boot-flags")) != nullptr) {
            if (!parseNumber(value, 0, 0xffffffffL, &bootFlags)) {
                std::fprintf(stderr, "%s: bad boot flags \"%s\"\n", argv[0], value);
                return 2;
            }
        } else if ((value = optionValue(argc, argv, &i, "--clock")) != nullptr) {
            if (std::strcmp(value, "real") != 0 && std::strcmp(value, "simulated") != 0) {
                std::fprintf(stderr, "%s: bad clock \"%s\" (real or simulated)\n", argv[0], value);
                return 2;
            }
            simulatedClock = std::strcmp(value, "simulated") == 0;
        } else if ((value = optionValue(argc, argv, &i, "--clock-pace")) != nullptr) {
            char* end = nullptr;
            errno = 0;
            pace = std::strtod(value, &end);
            if (errno != 0 || end == value || *end != '\0' || !(pace > 0 && pace <= 1000)) {
                std::fprintf(stderr, "%s: bad clock pace \"%s\" (above 0, at most 1000)\n", argv[0], value);
                return 2;
            }
        } else {
            std::fprintf(stderr, "%s: unknown or incomplete option \"%s\"\n", argv[0], arg);
            usage(stderr, argv[0]);
            return 2;
        }
    }
    hostSetStateDir(stateDir);
    hostSetPortOffset(int(portOffset));
    hostSetPortMapper(portMapper || portOffset == 0);
    hostSetBootFlags(uint32_t(bootFlags));
    kernelSimulatedPaceSet(pace);
    language_configureSingleChannel(singleChannel);
    return 0;
}

char** programArgv = nullptr;

// A reboot, once its hooks have run: the NV RAM goes out, and the program
// starts again with the same arguments; of the descriptors only the
// standard ones go over.
void restartProgram(int) {
    std::fprintf(stdout, "duofw: restarting\n");
    os_nvRamFlush();
    std::fflush(nullptr);
    for (int fd = 3, last = int(sysconf(_SC_OPEN_MAX)); fd < last && fd < 65536; ++fd)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::execv("/proc/self/exe", programArgv);
    std::fprintf(stderr, "duofw: restart failed: %s\n", std::strerror(errno));
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    int parsed = parseOptions(argc, argv);
    if (parsed != 0) return parsed == 1 ? 0 : 2;
    // One instrument a state folder: a second one would share its files.
    if (std::string why; !hostLockStateDir(&why)) {
        std::fprintf(stderr, "%s: not started: %s\n", argv[0], why.c_str());
        return 4;
    }
    // The boot line (FTP login) and the web password are stored in the clear.
    hostKeepStatePrivate();

    // A save or an upload that a kill or a power loss cut short left its
    // temporary file beside the file it was to replace, which it did not touch.
    if (int stale = hostRemoveStaleReplacements(hostStateDir()); stale > 0)
        std::fprintf(stderr, "%s: removed %d unfinished file(s) from %s\n", argv[0], stale, hostStateDir().c_str());

    // One heap for all threads, as the instrument has one memory: the C
    // library's arena a thread kept each its own share of the freed blocks,
    // so that a soak on every port grew by some 25 kB a minute with no
    // block left live (chosen; the kernel runs one task at a time anyway).
    mallopt(M_ARENA_MAX, 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::signal(SIGPIPE, SIG_IGN);
    // Every thread of the kernel inherits the blocked stop signals; only the
    // root thread takes them, below.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    programArgv = argv;
    sysRebootActionSet(restartProgram);
    shellFunctionsRegister();
    kernelInit(simulatedClock ? KernelClock::Simulated : KernelClock::Real);
    // The board's two flashes (files of the state directory) and its FPGA;
    // the two acquisition boards with their flashes.
    hostFlashInstall();
    // The boot code picks the image to run; without one the board stays dark.
    char buildVersion[16] = {};
    version_getVersion(buildVersion);
    const BootChoice boot = bootCodeRun(buildVersion);
    if (!boot.started) {
        std::fprintf(stderr, "%s: nothing to start: %s\n", argv[0], boot.why.c_str());
        kernelShutdown();
        return 3;
    }
    std::fprintf(stdout, "duofw: boot code started the image at 0x%08X (%s)\n", unsigned(boot.address),
                 boot.version.c_str());
    hostFpgaInstall();
    // The GPIB port in the FPGA's window, and the bus behind it.
    gpibBusInstall();
    // Its controller-in-charge for a client of the state folder's socket.
    gpibEndpointStart(hostStatePath("gpib"));
    // The host board's USB device chip; the PC's end of its cable is the
    // host port (platform/usbdev/usb_port.h), served to a client of the
    // state folder's socket.
    sx2ChipInstall();
    usbCableSocketStart(hostStatePath("usb_port"));
    dapBoardsInstall(2);
    // The motherboard: its conditions in motherboard.conf; its power-off bit
    // ends the program as SIGTERM does.
    motherboardInstall(true);
    motherboardSetPowerOffRoutine([] { ::kill(::getpid(), SIGTERM); });
    // The sensor heads and inputs of the four channels, from sensors.conf.
    sensorInputsInstall(true);
    // The front panel's processor, and the FIFO through which its keys and
    // knob are worked.
    if (!panelSimStart() || !panelSimServeFifo(hostStatePath("panel")))
        std::fprintf(stderr, "%s: the front panel could not be started\n", argv[0]);
    // The USB host board with the sensors sensors.conf plugs in.
    boardHostEnsure();
    usbHostBoardInstall();
    // The operating system's own start-up: the board's two initialisation
    // steps, the flash file system's socket, then the application hook.
    sysHwInit();
    sysHwInit2();
    sysTffsInit();
    // On a PC the console is the instrument's only face: show warnings and
    // the start-up progress (the shell's messOff goes back to faults only).
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    // The USB sensors' device layer and class driver, before the application.
    usrUsbTmc488Init();
    usrAppInit();
    // The target shell reads its lines from the standard input; the end of
    // the input leaves the instrument running.
    shellStart(STDIN_FILENO);

    // The instrument's tasks run while tRoot waits for the stop signal.
    int sig = 0;
    {
        KernelBlockingScope waiting;
        sigwait(&stops, &sig);
        // The cable's thread may need the CPU to end a transfer under way.
        usbCableSocketStop();
    }
    // tRoot holds the CPU from here on: nothing changes the NV RAM while it
    // is flushed.
    std::fprintf(stdout, "duofw: stopping (%s)\n", sig == SIGINT ? "SIGINT" : "SIGTERM");
    os_nvRamFlush();
    ::unlink(hostStatePath("panel").c_str());   // the panel's FIFO is no stored state
    gpibEndpointStop();
    std::fflush(nullptr);
    kernelShutdown();
    std::fflush(nullptr);
    return 0;
}
