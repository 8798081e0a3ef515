// The I/O library pmupgrade talks to meters through: the standard's resource
// manager, search, sessions, locks, attributes, reads and writes, for the
// resources TCPIP[n]::host::port::SOCKET (a TCP stream),
// TCPIP[n]::host[::device]::INSTR (VXI-11) and GPIB[n]::addr::INSTR (a GPIB
// controller endpoint).  Names, status values and attribute numbers are the
// standard's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace visa {

using ViStatus = int32_t;
using ViSession = uint32_t;
using ViObject = ViSession;
using ViFindList = ViSession;
using ViUInt32 = uint32_t;
using ViAttr = uint32_t;
using ViAttrState = uint64_t;
using ViAccessMode = uint32_t;

constexpr ViSession VI_NULL = 0;
constexpr ViAttrState VI_TRUE = 1;
constexpr ViAttrState VI_FALSE = 0;
constexpr ViUInt32 VI_TMO_INFINITE = 0xFFFFFFFFu;
constexpr ViAccessMode VI_NO_LOCK = 0;
constexpr ViAccessMode VI_EXCLUSIVE_LOCK = 1;
constexpr ViAccessMode VI_SHARED_LOCK = 2;
constexpr uint16_t VI_INTF_GPIB = 1;
constexpr uint16_t VI_INTF_TCPIP = 6;
constexpr uint16_t VI_INTF_USB = 7;

constexpr ViStatus status(uint32_t v) { return static_cast<ViStatus>(v); }

constexpr ViStatus VI_SUCCESS = 0;
constexpr ViStatus VI_SUCCESS_TERM_CHAR = status(0x3FFF0005);
constexpr ViStatus VI_SUCCESS_MAX_CNT = status(0x3FFF0006);
constexpr ViStatus VI_ERROR_SYSTEM_ERROR = status(0xBFFF0000);
constexpr ViStatus VI_ERROR_INV_OBJECT = status(0xBFFF000E);
constexpr ViStatus VI_ERROR_RSRC_LOCKED = status(0xBFFF000F);
constexpr ViStatus VI_ERROR_INV_EXPR = status(0xBFFF0010);
constexpr ViStatus VI_ERROR_RSRC_NFOUND = status(0xBFFF0011);
constexpr ViStatus VI_ERROR_INV_RSRC_NAME = status(0xBFFF0012);
constexpr ViStatus VI_ERROR_TMO = status(0xBFFF0015);
constexpr ViStatus VI_ERROR_NSUP_ATTR = status(0xBFFF001D);
constexpr ViStatus VI_ERROR_NSUP_ATTR_STATE = status(0xBFFF001E);
constexpr ViStatus VI_ERROR_INV_LOCK_TYPE = status(0xBFFF0020);
constexpr ViStatus VI_ERROR_ALLOC = status(0xBFFF003C);
constexpr ViStatus VI_ERROR_IO = status(0xBFFF003E);
constexpr ViStatus VI_ERROR_INV_SETUP = status(0xBFFF003A);
constexpr ViStatus VI_ERROR_SESN_NLOCKED = status(0xBFFF009C);
constexpr ViStatus VI_ERROR_CONN_LOST = status(0xBFFF00A6);

constexpr ViAttr VI_ATTR_SEND_END_EN = 0x3FFF0016;
constexpr ViAttr VI_ATTR_TERMCHAR = 0x3FFF0018;
constexpr ViAttr VI_ATTR_TMO_VALUE = 0x3FFF001A;
constexpr ViAttr VI_ATTR_TERMCHAR_EN = 0x3FFF0038;
constexpr ViAttr VI_ATTR_INTF_TYPE = 0x3FFF0171;
constexpr ViAttr VI_ATTR_INTF_NUM = 0x3FFF0176;

// The default time-out of a new session, ms.
constexpr ViUInt32 DEFAULT_TIMEOUT_MS = 2000;

// What the resource manager knows beyond the resource strings themselves:
// the instruments a search lists, and the controller endpoint of each GPIB
// board (board number, path of its Unix socket).
struct GpibBoard {
    int board;
    std::string path;
};
// A USB board's port: the path of the meter's cable socket.
struct UsbPort {
    int board;
    std::string path;
};
struct Configuration {
    std::vector<std::string> instruments;
    std::vector<GpibBoard> gpib_boards;
    // The folder of the SOCKET resources' lock files.
    std::string lock_folder;
    std::vector<UsbPort> usb_ports = {};
};

// Replaces what resource managers opened from now on know.
void configure(Configuration configuration);

ViStatus viOpenDefaultRM(ViSession* rm);
ViStatus viOpen(ViSession rm, const char* resource, ViAccessMode mode, ViUInt32 open_timeout, ViSession* vi);
ViStatus viClose(ViObject object);
ViStatus viFindRsrc(ViSession rm, const char* expression, ViFindList* list, ViUInt32* count, char* description);
ViStatus viFindNext(ViFindList list, char* description);
ViStatus viLock(ViSession vi, ViAccessMode mode, ViUInt32 timeout, const char* requested_key, char* access_key);
ViStatus viUnlock(ViSession vi);
ViStatus viGetAttribute(ViObject object, ViAttr attribute, void* value);
ViStatus viSetAttribute(ViObject object, ViAttr attribute, ViAttrState value);
ViStatus viWrite(ViSession vi, const void* buffer, ViUInt32 count, ViUInt32* written);
ViStatus viRead(ViSession vi, void* buffer, ViUInt32 count, ViUInt32* got);
ViStatus viStatusDesc(ViObject object, ViStatus status, char* description);

// The size of a resource description buffer (the standard's ViRsrc).
constexpr std::size_t FIND_BUFFER = 256;
// The size of viStatusDesc's buffer.
constexpr std::size_t STATUS_DESC_BUFFER = 256;

}  // namespace visa
