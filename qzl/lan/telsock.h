// SCPI over plain TCP: the raw-socket server (port 5025), the telnet server
// (port 5024) and their connections.  Each accepted client becomes a
// Telsock_Handle: a driver-core handle (the LAN build of the core) whose
// transport fields follow the core's.  A reader thread per connection fills
// the input ring; a raw-socket connection may add a control connection for
// device clear and service-request notices; a telnet connection filters the
// telnet protocol and edits lines.
#pragma once

#include <atomic>
#include <cstdint>

#include "qzl/core/memmgr.h"
#include "qzl/drivers/drvr_core.h"

struct Semaphore;

constexpr std::int32_t TELSOCK_RAW_PORT = 5025;
constexpr std::int32_t TELSOCK_TELNET_PORT = 5024;
constexpr std::int32_t TELSOCK_DEFAULT_BUFSIZE = 32768;
constexpr std::int32_t TELSOCK_CONTROL_FIRST_PORT = 5000;
constexpr std::int32_t TELSOCK_CONTROL_LAST_PORT = 5100;
constexpr int TELSOCK_CONTROL_BUFSIZE = 25;
constexpr int TELSOCK_PROMPT_MAX = 25;
constexpr int TELNET_OPTIONS = 7;

// Driver types of the two connection kinds.
constexpr std::int32_t TELSOCK_DRIVER_SOCKETS = 2;
constexpr std::int32_t TELSOCK_DRIVER_TELNET = 3;

// Telnet input state; IAC_SB and IAC_SB_IAC: inside a subnegotiation, whose
// payload is dropped up to its IAC SE.
enum IACMode : std::int32_t {
    NO_IAC = 0, NO_IAC_CR_SEEN = 1, IAC_SEEN = 2, IAC_VERB_SEEN = 3, IAC_SB = 4, IAC_SB_IAC = 5,
};
enum TelnetOutputMode : std::int32_t { NO_CR_LF = 0, CR_SEEN = 1, LF_SEEN = 2 };

// Connections of one server alive at once, served or closing (chosen: twice
// the clients the framework serves on one port, so that each may have one
// connection still closing behind it).
constexpr int TELSOCK_MAX_ALIVE_CONNECTIONS = 4;

// TCP keep-alive of accepted clients (chosen): probes after 30 s without
// traffic, every 5 s, 6 unanswered ones end the connection; unacknowledged
// data ends it after as long.  A pulled cable frees its client's slot
// within a minute.
constexpr int TELSOCK_KEEPALIVE_IDLE_S = 30;
constexpr int TELSOCK_KEEPALIVE_INTERVAL_S = 5;
constexpr int TELSOCK_KEEPALIVE_PROBES = 6;
constexpr int TELSOCK_USER_TIMEOUT_MS = 60000;

// A client that the framework refuses while its predecessor from the same
// port has closed its end waits for that connection to be seen gone, at
// most this long (chosen), and is then served or refused.
constexpr int TELSOCK_RETURNING_CLIENT_WAIT_MS = 5000;

// A raw-socket client that has ended no message for this long (chosen: far
// longer than any user takes to type or send one) is closed when another
// client asks for the port, which is then served.
constexpr int TELSOCK_IDLE_CLIENT_MS = 120000;

struct Telsock_Handle;

struct Inet_Telnet_Sockets_Server_Handle {
    Qzl_Int32 isTelnet;
    Qzl_Int32 portNumber;  // the instrument's port (sysBindPort)
    Qzl_Int32 maxBufSize;
    Qzl_Int32 chk_clients_alive;
    MemoryHandle memMgrHandle;
    Drvr_ConnectNotify connectClbk;
    void* connectPtr;
    Qzl_Int32 listenSocket;
    Qzl_Int32 kill;
    long acceptThread;  // task id of the accept thread, 0 once it has ended
    // Connections alive (served or closing) are counted: at the limit the
    // accept thread stops accepting, so that new clients wait in the listen
    // backlog instead of costing threads.
    struct Semaphore* aliveMutex;     // guards the two fields below
    int aliveConnections;             // built and not yet closed
    int released;                     // closed: the last connection frees the record
    struct Semaphore* connectionGone;  // given when a connection has closed or its client has gone
    // The connections whose data socket is open, under aliveMutex: a client
    // the framework refuses may be one returning, whose predecessor among
    // these has closed its end and is still to be seen gone.
    struct Telsock_Handle* openConnections[TELSOCK_MAX_ALIVE_CONNECTIONS];
};


struct Telsock_Handle {
    Drvr_Core core;  // first: the record is a driver handle
    // Pending aborts set through the core's abort hooks (0 none); they end
    // the transport's waits.
    std::int32_t abortInput;
    std::int32_t abortOutput;

    int isTelnet;
    int dataSocket;
    char* hostName;
    char* ipAddress;
    // Flags and the activity count are read by the watchdog and control
    // threads while they wait on their sockets, beside the parser's task.
    std::atomic<int> clientDisconnected;
    // The client has ended its sending and still reads (a half close): what
    // it sent is parsed and answered, and the connection ends once the ring
    // is empty.
    std::atomic<int> inputEnded;
    int maxBufSize;
    std::uint8_t* outputBuffer;
    int outputLength;
    Semaphore* inputMutex;   // the input ring below (buffer and positions)
    std::atomic<int> inputActivityCount;
    std::uint8_t* inputBuffer;
    int inputGetPosition;
    int inputFillPosition;
    int inputSize;
    int inputGetBufferReleaseBufferCount;
    std::atomic<int> stopDriverThreads;
    // A thread's handle, -1 while it starts and 0 once it has ended: the
    // closing task waits on them while the threads clear them.
    std::atomic<long> handleTelsockWatchdogThread;
    std::atomic<long> handleSocketsControlThread;
    Inet_Telnet_Sockets_Server_Handle* serverHandle;
    int controlPortNumber;
    int listenControlSocket;
    int controlSocket;
    char controlBuffer[TELSOCK_CONTROL_BUFSIZE];
    int controlLength;
    // Interrupts received and not yet part of a clear: counted by whichever
    // thread receives (the parser or the reader), taken by the reader.
    std::atomic<int> telnetDeviceClearCount;
    // A clear the reader thread started has yet to end; interrupts typed
    // meanwhile are folded into it.
    std::atomic<int> telnetClearRunning;
    std::uint8_t local[TELNET_OPTIONS];
    std::uint8_t remote[TELNET_OPTIONS];
    IACMode iacMode;
    std::uint8_t iacVerb;
    TelnetOutputMode telnetOutputMode;
    int overrideLocalEcho;
    int lineInputSize;
    char promptBuffer[TELSOCK_PROMPT_MAX + 1];
    int promptLength;
    int peerLost;       // a send of the transport's own threads found the client gone
    bool peerQuick;     // the client's last message came within the receive's spin (drvr_receive.h)
    int lfSupplied;     // a block ended in CR and the filter supplied its LF
    // Line assembly state, kept between passes so that each received byte
    // is looked at once.
    int lineRawSize;        // bytes at the ring's end the line assembly has not seen yet
    int lineCrSeen;         // the last byte it saw was a CR
    int lineDropping;       // a line too long for the ring is being dropped up to its end
    int lineOverflowPending;  // the parser is still to learn of a dropped line
    // When the client last ended a message (or connected), in kernel ticks:
    // written by the reader thread, read by the accept thread.
    std::atomic<std::uint64_t> lastMessageTick;
};

inline Telsock_Handle* telsock(Drvr_Core* h) { return reinterpret_cast<Telsock_Handle*>(h); }
inline Telsock_Handle* telsock(Drvr_Handle* h) { return reinterpret_cast<Telsock_Handle*>(h); }

// ---- servers -------------------------------------------------------------------------------
// A port of -1 takes the default port, a buffer size of -1 32768 bytes.
Inet_Telnet_Sockets_Server_Handle* inet_open_telent_sockets_server(Qzl_Int32 isTelnet, Qzl_Int32 portNumber,
                                                                  Qzl_Int32 maxBufSize, Qzl_Int32 chk_clients_alive,
                                                                  MemoryHandle memMgrHandle,
                                                                  Drvr_ConnectNotify connectClbk, void* connectPtr,
                                                                  Qzl_Int32* start_error);
Inet_Telnet_Sockets_Server_Handle* inet_open_sockets_server(Qzl_Int32 portNumber, Qzl_Int32 maxBufSize,
                                                            Qzl_Int32 chk_clients_alive, MemoryHandle memMgrHandle,
                                                            Drvr_ConnectNotify connectClbk, void* connectPtr,
                                                            Qzl_Int32* start_error);
Inet_Telnet_Sockets_Server_Handle* inet_open_telnet_server(Qzl_Int32 portNumber, Qzl_Int32 maxBufSize,
                                                           Qzl_Int32 chk_clients_alive, MemoryHandle memMgrHandle,
                                                           Drvr_ConnectNotify connectClbk, void* connectPtr,
                                                           Qzl_Int32* start_error);
// Stops accepting and frees the record; open connections stay.
Qzl_Int32 inet_close_sockets_server(Inet_Telnet_Sockets_Server_Handle* serverHandle);
Qzl_Int32 inet_close_telnet_server(Inet_Telnet_Sockets_Server_Handle* serverHandle);

// ---- connections ----------------------------------------------------------------------------
Telsock_Handle* telsock_open_connection(MemoryHandle memMgrHandle, Drvr_ConnectNotify connectNotify,
                                        void* connectNotifyPtr, int isTelnet, int dataSocket, const char* hostName,
                                        const char* ipAddress, int maxBufSize,
                                        Inet_Telnet_Sockets_Server_Handle* serverHandle, std::int32_t* open_status);
std::int32_t telsock_closeDriver(Telsock_Handle* t, bool beginFlag, bool* handleLocked);
std::int32_t telsock_disconnect(Telsock_Handle* t, bool delayProcessing, bool* handleLocked);
std::int32_t telsock_resetDriverExt(Telsock_Handle* t, bool beginFlag, bool* handleLocked);
std::int32_t telsock_deviceClearExt(Telsock_Handle* t, bool beginFlag, bool* handleLocked);
std::int32_t telsock_deviceClear(Telsock_Handle* t);
int closeSocket(int sock);
int ioctlSocket(int sock, int cmd, int* argp);

// ---- transport (input ring, reader thread, output buffer) --------------------------------------
std::int32_t telsock_inputGetBuffer(Telsock_Handle* t, const void** buffer, std::int32_t* count, bool* byteSize,
                                    bool* EndOnLast, bool* handleLocked);
std::int32_t telsock_inputReleaseBuffer(Telsock_Handle* t, const void* buffer, std::int32_t count, bool byteSize,
                                        bool* handleLocked);
std::int32_t telsock_inputDiscard(Telsock_Handle* t, std::int32_t currentOp, bool* handleLocked);
std::int32_t telsock_inputBufCout(Telsock_Handle* t, std::int32_t* count, bool* handleLocked);
std::int32_t telsock_outputWord(Telsock_Handle* t, std::uint16_t word, bool* handleLocked);
std::int32_t telsock_outputBuff(Telsock_Handle* t, const std::uint8_t* buffer, std::int32_t count,
                                bool* handleLocked);
std::int32_t telsock_outputFlush(Telsock_Handle* t, bool EOMflag, bool* handleLocked);
std::int32_t telsock_outputDiscard(Telsock_Handle* t, std::int32_t currentOp, bool* handleLocked);
// The accepted data socket stays blocking; every call on it but the input
// wait passes MSG_DONTWAIT.  Gives it the input wait's receive time-out.
bool telsock_prepareDataSocket(int sock);
// One receive into the ring, input mutex held: 0 done, 1 nothing to read, 2
// client gone.  `wait`: waits (other tasks run) up to the receive time-out.
int telsockInputAddBlock(Telsock_Handle* t, bool* handleLocked, bool wait = false);
// Sends a whole block on the data or the control socket.
std::int32_t socket_write(Telsock_Handle* t, int sock, const void* buffer, int length, bool* handleLocked);
void telsockWatchdogThreadProcedure(void* handle);
// Waits up to `ms` for the socket to become readable (or writable): 1 ready,
// 0 time-out, -1 error in errno.  Other tasks run meanwhile.
int telsock_waitSocket(int sock, bool forWrite, int ms);

// ---- control connection and service requests ---------------------------------------------------
int socketsGetControlPortNumber(Telsock_Handle* t);
std::int32_t telsock_getSocketsPortno(Telsock_Handle* t, std::int32_t* portno, bool* handleLocked);
std::int32_t telsock_getHostname(Telsock_Handle* t, const char** hostname, bool* handleLocked);
std::int32_t telsock_getIPaddr(Telsock_Handle* t, const char** ipaddr, bool* handleLocked);
std::int32_t telsock_serviceRequest(Telsock_Handle* t, std::uint8_t spollValue, std::int32_t critSectState,
                                    bool* handleLocked);
std::int32_t telsock_requestSpoll(Telsock_Handle* t, std::uint8_t* spollValue, bool asyncCallFlag,
                                  bool* handleLocked);
void socketsControlThreadProcedure(void* handle);
// Bytes the control client sent (at most the room left in its line buffer):
// appended, and each completed line answered or, for "DCL", `clearWanted`
// set.  Returns the bytes taken.
int telsock_controlReceived(Telsock_Handle* t, const char* bytes, int n, bool& clearWanted);
// The next control port tried (an instrument port, 5000 to 5100); for tests.
void telsock_setNextControlPort(int port);

// ---- telnet ------------------------------------------------------------------------------------
int telnetInputPart1Process(Telsock_Handle* t, std::uint8_t* buffer, int count, int* deviceClearCount,
                            int* disconnectCount);
// Line assembly: edits the bytes received since the last pass and finds
// complete lines.  A line that with its line end does not fit in the ring is
// dropped up to its end; the parser then reads LEX_OVERFLOW in its place.
void telnetInputPart2Process(Telsock_Handle* t);
// Puts the connection's line assembly back to its start (empty ring).
void telnetLineReset(Telsock_Handle* t);
std::int32_t willopt(Telsock_Handle* t, int opt, bool* handleLocked);
std::int32_t wontopt(Telsock_Handle* t, int opt, bool* handleLocked);
std::int32_t doopt(Telsock_Handle* t, int opt, bool* handleLocked);
std::int32_t dontopt(Telsock_Handle* t, int opt, bool* handleLocked);
std::int32_t answer(Telsock_Handle* t, int ack, int opt, bool* handleLocked);
std::int32_t telnetSetEchoMode(Telsock_Handle* t, bool localEcho, bool* handleLocked);
std::int32_t telsock_telnetEchoMode(Telsock_Handle* t, Drvr_IoWord* io_data, bool* handleLocked);
std::int32_t telsock_getTelnetEchoMode(Telsock_Handle* t, std::int32_t* mode, bool* handleLocked);
std::int32_t telsock_telnetPrompt(Telsock_Handle* t, Drvr_IoWord* io_data, bool* handleLocked);
std::int32_t telsock_getTelnetPrompt(Telsock_Handle* t, const char** prompt, bool* handleLocked);
// Telnet meter echo: only complete lines go to the parser.
bool telsock_lineMode(const Telsock_Handle* t);
// Appends one data byte (or, above 255, an end of line) with telnet line-end
// translation; the caller makes room (3 bytes, 4 for an end of line).
void telnetOutputTranslate(Telsock_Handle* t, std::uint16_t word);
