// LAN remote interfaces: the raw-socket and telnet servers with one
// connection a client, and the VXI-11 server with one connection for all links.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "qzl/lan/telsock.h"
#include "qzl/scpi/scpi.h"
#include "src/qzl/qzl_remote.h"
#include "src/qzl/qzl_remote_control.h"
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"
#include "src/qzl/remote_drivers.h"
#include "src/utils/logging.h"

namespace {
// The last object built of each kind, for the shell commands at the end. Constructors set these
// pointers, and a destructor resets its own only if no newer object has taken it over.
QzlSocketsRemote* socketsRemote = nullptr;
QzlTelnetRemote* telnetRemote = nullptr;
QzlVxi11Remote* vxi11Remote = nullptr;

// Text of the client's address for the log, or "?" when there is no handle, no status function or
// no answer. The driver may answer in io[1] or in the return value; a non-zero io[1] wins. The
// text is not copied here.
const char* peerOf(Drvr_Handle* h) {
    if (h == nullptr || h->stream.vectors->status == nullptr) return "?";
    Drvr_IoWord io[2] = {Ios_IPADDR, 0};
    Drvr_IoWord r = h->stream.vectors->status(&h->stream, io);
    const char* text = reinterpret_cast<const char*>(io[1] != 0 ? io[1] : r);
    return text != nullptr ? text : "?";
}
}  // namespace

// ---- connections ------------------------------------------------------------------------------
QzlLanRemoteConnection::QzlLanRemoteConnection(Drvr_Handle* handle, QzlManagerRef* manager, ConnType type,
                                               const char* name, Qzl_Int32 teeIndex)
    : QzlRemoteConnection(handle, manager, type, name, teeIndex) {}

void QzlLanRemoteConnection::PreParse() {
    RegisterParserPmt();
    // Ties the driver handle to this object: at disconnection connectNotify reads the user pointer
    // back to find the connection that belongs to the handle.
    Control(Ioc_SET_USERPTR, reinterpret_cast<Drvr_IoWord>(this));
}

QzlSocketsRemoteConnection::QzlSocketsRemoteConnection(Drvr_Handle* handle, QzlManagerRef* manager, QzlRemote* owner)
    : QzlLanRemoteConnection(handle, manager, SOCKETS, "Sockets", socketTeeHrIndex) {
    // Set before the task exists, because the task may end and need its owner at any time after
    // the spawn.
    SetOwner(owner);
    if (!SpawnTask("Sockets"))
        vantor1_printf(logLevelFault, "QzlSocketsRemoteConnection::QzlSocketsRemoteConnection(): taskSpawn() call failed.\n");
}

QzlTelnetRemoteConnection::QzlTelnetRemoteConnection(Drvr_Handle* handle, QzlManagerRef* manager, QzlRemote* owner)
    : QzlLanRemoteConnection(handle, manager, TELNET, "Telnet", telnetTeeHrIndex) {
    SetOwner(owner);
    if (!SpawnTask("Telnet"))
        vantor1_printf(logLevelFault, "QzlTelnetRemoteConnection::QzlTelnetRemoteConnection(): taskSpawn() call failed.\n");
}

void QzlTelnetRemoteConnection::PreParse() {
    QzlLanRemoteConnection::PreParse();
    char host[256] = "";
    // A name that is too long may come back without a terminator, so one byte is held back and set
    // to zero below. If the call fails, the initial empty text is used.
    gethostname(host, sizeof host - 1);
    host[255] = 0;
    char welcome[400];
    const char* product = nullptr;
    HostProcessorAssembly* assembly = remote_hostAssembly();
    // A failed lookup resets the pointer, so the greeting drops both the name and the space after
    // it. For a host h1 it then reads "Welcome to h1 - SCPI parser.", and with a product P
    // "Welcome to h1 - P SCPI parser.".
    if (assembly == nullptr || !assembly->GetProductName(product)) product = nullptr;
    std::snprintf(welcome, sizeof welcome, "\nWelcome to %s - %s%sSCPI parser.\n", host, product ? product : "",
                  product ? " " : "");
    if (m_handle->stream.vectors->putBlock != nullptr)
        m_handle->stream.vectors->putBlock(&m_handle->stream, reinterpret_cast<const Qzl_UInt8*>(welcome),
                                           Qzl_Int32(std::strlen(welcome)));
    Control(Ioc_TELNET_PROMPT, reinterpret_cast<Drvr_IoWord>("SCPI> "));
    if (m_handle->stream.vectors->putChar != nullptr) m_handle->stream.vectors->putChar(&m_handle->stream, 257);
    Control(Ioc_EOM_PARSED);
}

QzlVxi11RemoteConnection::QzlVxi11RemoteConnection(Drvr_Handle* handle, QzlManagerRef* manager, QzlRemote* owner)
    : QzlLanRemoteConnection(handle, manager, VXI11, "Vxi11", vxi11TeeHrIndex) {
    SetOwner(owner);
    if (!SpawnTask("Vxi11"))
        vantor1_printf(logLevelFault, "QzlVxi11RemoteConnection::QzlVxi11RemoteConnection(): taskSpawn() call failed.\n");
}

// Leaves out the user pointer that the other LAN connections set: one connection serves all links
// here, and this server's connectNotify does not look one up.
void QzlVxi11RemoteConnection::PreParse() { RegisterParserPmt(); }

// ---- socket and telnet ---------------------------------------------------------------------
QzlTelSockRemote::QzlTelSockRemote(QzlManagerRef* manager, bool telnet)
    : QzlRemote(manager),
      m_telnet(telnet),
      m_handle(nullptr),
      m_maxConnections(0),
      m_connections(0),
      m_remoteConnection{},
      m_slotHandle{},
      m_stickyRemoteFlag(false) {}

QzlTelSockRemote::~QzlTelSockRemote() { Stop(); }

QzlSocketsRemote::QzlSocketsRemote(QzlManagerRef* manager) : QzlTelSockRemote(manager, false) { socketsRemote = this; }
QzlSocketsRemote::~QzlSocketsRemote() {
    // Stops while the object is still a complete QzlSocketsRemote, as ending tasks may call back
    // into it. The base destructor calls Stop again, finds m_handle null and returns at once.
    Stop();
    if (socketsRemote == this) socketsRemote = nullptr;
}
QzlTelnetRemote::QzlTelnetRemote(QzlManagerRef* manager) : QzlTelSockRemote(manager, true) { telnetRemote = this; }
QzlTelnetRemote::~QzlTelnetRemote() {
    Stop();
    if (telnetRemote == this) telnetRemote = nullptr;
}

// With the server already open this returns 0 and ignores the new port and limits. A failed open
// returns the driver's error, or -1 if the driver left it at 0, so a failure is never mistaken for
// success.
Qzl_Int32 QzlTelSockRemote::Start(Qzl_Int32 keepAlive, Qzl_Int32 port, Qzl_UInt16 maxConnections,
                                  Qzl_Int32 maxBufSize) {
    if (m_handle != nullptr) return 0;
    Qzl_Int32 error = 0;
    // The cast fixes the callback's signature; this one carries no client count, unlike the one
    // for VXI-11.
    auto clbk = static_cast<Qzl_Int32 (*)(Drvr_Handle*, Qzl_Boolean, void*)>(Connect_Notify);
    MemoryHandle mem = m_qzlManager->GetMemMgrHandle();
    if (m_telnet)
        m_handle = inet_open_telnet_server(port, maxBufSize, keepAlive, mem, clbk, this, &error);
    else
        m_handle = inet_open_sockets_server(port, maxBufSize, keepAlive, mem, clbk, this, &error);
    if (m_handle == nullptr) {
        if (m_telnet)
            vantor1_printf(logLevelFault, "QzlTelnetRemote::Start(): inet_open_telnet_server() call failed.  error = %d.\n", int(error));
        else
            vantor1_printf(logLevelFault, "QzlSocketsRemote::Start(): inet_open_sockets_server() call failed.  error = %d.\n", int(error));
        return error != 0 ? error : -1;
    }
    m_connections = 0;
    // Until this line the maximum is 0, so a client that connects right after the open is refused.
    // A larger request is cut to MAX_CONNECTIONS_LIMIT because the slot loops go no further.
    m_maxConnections = maxConnections > MAX_CONNECTIONS_LIMIT ? MAX_CONNECTIONS_LIMIT : maxConnections;
    return 0;
}

// Called by the driver for each client that comes or goes. A full server answers 9 and changes
// nothing: with a maximum of 2, the third client finds 2 >= 2. Other outcomes return 0.
Qzl_Int32 QzlTelSockRemote::connectNotify(Drvr_Handle* handle, Qzl_Boolean connect) {
    if (connect) {
        if (m_connections >= m_maxConnections) return 9;
        ++m_connections;
        vantor1_printf(logLevelInfo, m_telnet ? "Telnet: Connection from %s.\n" : "Sockets: connection from %s.\n",
                       peerOf(handle));
        for (int i = 0; i < MAX_CONNECTIONS_LIMIT; ++i) {
            // A slot counts as taken by its handle, not by its connection pointer, and the first
            // free one is used.
            if (m_slotHandle[i] != nullptr) continue;
            m_slotHandle[i] = handle;
            QzlRemoteConnection* c;
            if (m_telnet)
                c = new QzlTelnetRemoteConnection(handle, m_qzlManager, this);
            else
                c = new QzlSocketsRemoteConnection(handle, m_qzlManager, this);
            m_remoteConnection[i] = c;
            // Also listed here because the slot is freed at disconnection while the connection's
            // task may still be running. Stop, GoToLocal and IsRemote go through m_live and so
            // still reach it.
            m_live.push_back(c);
            break;
        }
        return 0;
    }
    vantor1_printf(logLevelInfo, m_telnet ? "Telnet: Disconnection from %s.\n" : "Sockets: disconnection from %s.\n",
                   peerOf(handle));
    for (int i = 0; i < MAX_CONNECTIONS_LIMIT; ++i) {
        if (m_slotHandle[i] != handle) continue;
        // the connection is the stream's user pointer once it parses
        Drvr_IoWord io[2] = {Ios_GET_USERPTR, 0};
        Drvr_IoWord r = handle->stream.vectors->status ? handle->stream.vectors->status(&handle->stream, io) : 0;
        auto* c = reinterpret_cast<QzlRemoteConnection*>(io[1] != 0 ? io[1] : r);
        // The user pointer is null if the client left before PreParse had run, and it is used only
        // if it matches the slot's own connection. The device clear is given before FreeSlot,
        // which forgets the pointer.
        if (c != nullptr && c == m_remoteConnection[i]) c->DcasNotify();
        FreeSlot(i);
    }
    return 0;
}

// The client slot is free again; the connection stays live until its task ends.
void QzlTelSockRemote::FreeSlot(int i) {
    // A client that leaves while remote would take that state with it; the sticky flag keeps
    // IsRemote true until GoToLocal.
    if (m_remoteConnection[i] != nullptr && m_remoteConnection[i]->IsRemoteConnection()) m_stickyRemoteFlag = true;
    m_remoteConnection[i] = nullptr;
    m_slotHandle[i] = nullptr;
    if (m_connections > 0) --m_connections;
}

// Reached when a connection's task ends and also from Stop. If the disconnection has already freed
// the slot, the loop finds no match and the client count is not lowered twice. The connection is
// only read here, not deleted.
void QzlTelSockRemote::ConnectionEnded(QzlRemoteConnection* c) {
    for (int i = 0; i < MAX_CONNECTIONS_LIMIT; ++i)
        if (c != nullptr && m_remoteConnection[i] == c) FreeSlot(i);
    std::erase(m_live, c);
    if (c != nullptr && c->IsRemoteConnection()) m_stickyRemoteFlag = true;
}

Qzl_Int32 QzlTelSockRemote::Stop() {
    if (m_handle == nullptr) return 0;
    // No client is taken on while the live ones are ended: one accepted
    // meanwhile would be told to end before its task had started.
    if (m_telnet)
        inet_close_telnet_server(m_handle);
    else
        inet_close_sockets_server(m_handle);
    m_handle = nullptr;
    // Each round takes the last live connection. ConnectionEnded removes it from m_live, and that
    // is what brings the loop to its end.
    while (!m_live.empty()) {
        Qzl_Int32 r = QzlRemoteConnection::StopTaken([this]() -> QzlRemoteConnection* {
            // Tested again because a task may have ended by itself between the loop's test and
            // this call; back() on an empty list is undefined.
            if (m_live.empty()) return nullptr;
            QzlRemoteConnection* c = m_live.back();
            ConnectionEnded(c);
            return c;
        });
        if (r != 0)
            vantor1_printf(logLevelFault, m_telnet ? "QzlTelnetRemote::Stop(): Could not stop telnet connection handler.  error = %d.\n"
                                                   : "QzlSocketsRemote::Stop(): Could not stop sockets connection handler.  error = %d.\n",
                           int(r));
    }
    m_connections = 0;
    // With a maximum of 0, connectNotify refuses every client until the next Start.
    m_maxConnections = 0;
    return 0;
}

void QzlTelSockRemote::GoToLocal() {
    // Covers connections whose client has gone but whose task still runs, since they too are in
    // m_live. Without that, the next IsRemote would set the sticky flag again.
    for (QzlRemoteConnection* c : m_live) c->ClearRemote();
    m_stickyRemoteFlag = false;
}

// Not a pure query: once a live connection is found remote, the result is stored in the sticky
// flag and stays true after that connection has ended, until GoToLocal.
bool QzlTelSockRemote::IsRemote() {
    bool remote = m_stickyRemoteFlag;
    for (QzlRemoteConnection* c : m_live)
        if (c->IsRemoteConnection()) remote = true;
    m_stickyRemoteFlag = remote;
    return remote;
}

// Asks the stream passed in, not this object's server handle. If the driver answers 0 in both
// places, the port is stored as 0 and the result is still true.
bool QzlSocketsRemote::GetControlPort(STREAM* stream, Qzl_Int32* port) {
    Drvr_IoWord io[2] = {Ios_SOCKETS_PORTNO, 0};
    Drvr_IoWord r = stream->vectors->status(stream, io);
    *port = Qzl_Int32(io[1] != 0 ? io[1] : r);
    return true;
}

// ---- VXI-11 ---------------------------------------------------------------------------------
QzlVxi11Remote::QzlVxi11Remote(QzlManagerRef* manager)
    : QzlRemote(manager), m_handle(nullptr), m_remoteConnection(nullptr) {
    vxi11Remote = this;
}

QzlVxi11Remote::~QzlVxi11Remote() {
    Stop();
    if (vxi11Remote == this) vxi11Remote = nullptr;
}

// Opens the link, then starts the server, and creates the connection last, so a failure on the way
// has no task to end. A call while the link is open returns 0 and changes nothing.
Qzl_Int32 QzlVxi11Remote::Start(const char* instName, Qzl_Int32 instLu, const char* busName, Qzl_Int32 busLu,
                                Qzl_Int32 busAddress, Qzl_Int32 inputSize, Qzl_Int32 outputSize,
                                Qzl_Int32 maxConnections, Qzl_Int32 keepAlive, Qzl_Int32 timeout,
                                Qzl_Int32 maxBufSize) {
    if (m_handle != nullptr) return 0;
    Qzl_Int32 error = 0;
    auto clbk = static_cast<Qzl_Int32 (*)(Drvr_Handle*, Qzl_Int32, Qzl_Boolean, void*)>(Connect_Notify);
    m_handle = inet_open(instName, instLu, busName, busLu, busAddress, inputSize, outputSize, maxConnections,
                         m_qzlManager->GetMemMgrHandle(), clbk, this, &error);
    if (m_handle == nullptr) {
        vantor1_printf(logLevelFault, "QzlVxi11Remote::Start(): inet_open() call failed.  error = %d.\n", int(error));
        return error != 0 ? error : -1;
    }
    error = inet_start_VXI11_server(timeout, maxConnections, maxBufSize, -1, keepAlive);
    if (error != 0) {
        vantor1_printf(logLevelFault, "QzlVxi11Remote::Start(): inet_start_VXI11_server() call failed.  error = %d.\n",
                       int(error));
        // No connection exists yet that could close the link, so it is closed here. Setting the
        // handle to null lets a later Start try again.
        m_handle->stream.vectors->close(&m_handle->stream);
        m_handle = nullptr;
        return error;
    }
    m_remoteConnection = new QzlVxi11RemoteConnection(m_handle, m_qzlManager, this);
    return 0;
}

// Only logs: one connection serves all links, so a client that comes or goes neither creates nor
// ends one.
Qzl_Int32 QzlVxi11Remote::connectNotify(Drvr_Handle*, Qzl_Int32 count, Qzl_Boolean connect) {
    vantor1_printf(logLevelInfo, connect ? "Vxi11: new connection, %d clients connected.\n"
                                         : "Vxi11: disconnection, %d clients connected.\n",
                   int(count));
    return 0;
}

void QzlVxi11Remote::ConnectionEnded(QzlRemoteConnection* c) {
    if (c == m_remoteConnection) m_remoteConnection = nullptr;
}

Qzl_Int32 QzlVxi11Remote::Stop() {
    if (m_handle == nullptr) return 0;
    // Records whether a connection was handed over. If so, its task does the closing and the close
    // below is skipped.
    bool stopped = false;
    Qzl_Int32 r = QzlRemoteConnection::StopTaken([&] {
        QzlRemoteConnection* c = m_remoteConnection;
        m_remoteConnection = nullptr;
        stopped = c != nullptr;
        return c;
    });  // the connection's task closes the link
    if (r != 0) vantor1_printf(logLevelFault, "QzlVxi11Remote::Stop(): Could not stop VXI-11 connection handler.  error = %d.\n", int(r));
    if (!stopped) m_handle->stream.vectors->close(&m_handle->stream);
    m_handle = nullptr;
    inet_shutdown_VXI11_server();
    return 0;
}

void QzlVxi11Remote::GoToLocal() {
    if (m_remoteConnection == nullptr) return;
    Drvr_IoWord io[2] = {Ioc_RETURN_TO_LOCAL, 0};
    // m_handle needs no test of its own: Start creates the connection only after the handle, and
    // Stop takes the connection away before it clears the handle.
    m_handle->stream.vectors->control(&m_handle->stream, io);
    m_remoteConnection->ClearRemote();
}

bool QzlVxi11Remote::IsRemote() { return m_remoteConnection != nullptr && m_remoteConnection->IsRemoteConnection(); }

// ---- shell commands ---------------------------------------------------------------------------
void SocketsRemoteGoToLocal() {
    // The pointer is null until an interface has been built, and then the command does nothing;
    // the same holds for the telnet and VXI-11 commands below.
    if (socketsRemote != nullptr) socketsRemote->GoToLocal();
}
void SocketsRemoteIsRemote() {
    if (socketsRemote != nullptr) vantor1_printf(logLevelFault, "SocketsRemoteIsRemote(): remote=%d\n", int(socketsRemote->IsRemote()));
}
void TelnetRemoteGoToLocal() {
    if (telnetRemote != nullptr) telnetRemote->GoToLocal();
}
void TelnetRemoteIsRemote() {
    if (telnetRemote != nullptr) vantor1_printf(logLevelFault, "TelnetRemoteIsRemote(): remote=%d\n", int(telnetRemote->IsRemote()));
}
void Vxi11RemoteGoToLocal() {
    if (vxi11Remote != nullptr) vxi11Remote->GoToLocal();
}
void Vxi11RemoteIsRemote() {
    if (vxi11Remote != nullptr) vantor1_printf(logLevelFault, "Vxi11RemoteIsRemote(): remote=%d\n", int(vxi11Remote->IsRemote()));
}
