// Remote interfaces and their connections.  A remote-interface object owns an
// interface's driver or server, answers whether the interface holds the
// instrument in remote state and returns it to local.  A connection stands
// for one open stream on that interface: its task parses the stream with the
// connection's own module set, and it receives the driver's notifications.
#pragma once

#include <atomic>
#include <vector>

#include "qzl/core/qzl_types.h"
#include "qzl/drivers/stream.h"
#include "platform/kernel.h"

struct Scpi_OpInfo;

class QzlRemoteControl;
class QzlRemoteConnection;
using QzlManagerRef = QzlRemoteControl;  // the manager's remote side, as the connections use it

constexpr Qzl_Int32 gpibTeeHrIndex = 0;
constexpr Qzl_Int32 usbTeeHrIndex = 1;
constexpr Qzl_Int32 vxi11TeeHrIndex = 2;
constexpr Qzl_Int32 telnetTeeHrIndex = 3;
constexpr Qzl_Int32 socketTeeHrIndex = 4;

constexpr int REMOTE_TASK_PRIORITY = 130;
constexpr int REMOTE_TASK_STACK = 90000;

// Type of the connection whose task most recently started parsing.
extern volatile Qzl_Int32 m_connTypeBak;

// Start-up holds the commands of every interface until the objects they
// reach are all made: from remoteCommandsHold on, a connection's task waits
// before it parses (or takes a device clear or trigger) until
// remoteCommandsAdmit; a connection stopped meanwhile ends unparsed.  With
// neither called (a test without start-up) the commands run at once.
void remoteCommandsHold();
void remoteCommandsAdmit();

class QzlRemote {
public:
    explicit QzlRemote(QzlManagerRef* manager) : m_qzlManager(manager) {}
    virtual ~QzlRemote() = default;
    virtual void GoToLocal();
    virtual bool IsRemote();
    virtual Qzl_Int32 connectNotify(Drvr_Handle* handle, Qzl_Boolean connect);
    virtual Qzl_Int32 connectNotify(Drvr_Handle* handle, Qzl_Int32 count, Qzl_Boolean connect);
    // A connection of this interface ended by itself (client gone, no module set).
    virtual void ConnectionEnded(QzlRemoteConnection*) {}

    static Qzl_Int32 Connect_Notify(Drvr_Handle* handle, Qzl_Boolean connect, void* user);
    static Qzl_Int32 Connect_Notify(Drvr_Handle* handle, Qzl_Int32 count, Qzl_Boolean connect, void* user);

protected:
    QzlManagerRef* m_qzlManager;
};

// Ownership: the connection's creator owns it until its task is spawned; from
// then on the task owns it.  The task's entry (RunTask) runs HandleConnection,
// which ends with Finish, and then frees the connection and releases a stop
// waiting for it.  An interface only refers to its connections, and a stopper
// holds one only until its task has ended.
class QzlRemoteConnection {
public:
    enum ConnType { GPIB = 0, USB = 1, VXI11 = 2, SOCKETS = 3, TELNET = 4 };

    QzlRemoteConnection(Drvr_Handle* handle, QzlManagerRef* manager, ConnType type, const char* name,
                        Qzl_Int32 teeIndex);
    virtual ~QzlRemoteConnection() = default;
    virtual void DcasNotify();
    virtual void MacNotify(Qzl_Int32 addressStatus);
    virtual void RlcNotify(Qzl_Int32 addressStatus);
    virtual void GetNotify();
    virtual void SrqcNotify(Qzl_Int32 rsvValue);
    virtual void UntermNotify();
    virtual void InterrNotify();
    virtual void DeadlockNotify();
    virtual void PreParse() {}
    virtual void PostParse() {}
    virtual Qzl_Int32 Stop();
    virtual Qzl_Int32 HandleConnection();

    // Stops the connection `take` removes from its interface's records.  The
    // semaphore is made first; `take` then runs with no task switch before the
    // connection is told of it, so a task ending meanwhile is seen by `take`
    // (null: nothing left to stop).
    template <class Take>
    static Qzl_Int32 StopTaken(Take take) {
        SEM_ID done = StopSemaphore();
        QzlRemoteConnection* c = take();
        if (c == nullptr) {
            if (done != nullptr) semDelete(done);
            return 0;
        }
        return c->StopWith(done);
    }

    Drvr_Handle* DrvrHandle() const { return m_handle; }
    QzlManagerRef* QzlManagerHandle() const { return m_qzlManager; }
    const char* ConnectionName() const { return m_connName; }
    ConnType GetConnType() const { return m_connType; }
    bool IsRemoteConnection() const { return m_remote; }
    void ClearRemote() { m_remote = false; }
    // The interface told when the task ends by itself; null once the interface stops it.
    void SetOwner(QzlRemote* owner) { m_owner = owner; }

    // The connection task's body: serves `c`, then frees it (see Ownership).
    static int RunTask(QzlRemoteConnection* c);
    static void DCAS_Notify(void* user);
    static void MAC_Notify(Qzl_Int32 status, void* user);
    static void RLC_Notify(Qzl_Int32 status, void* user);
    static void GET_Notify(void* user);
    static void SRQC_Notify(Qzl_Int32 value, void* user);
    static void Unterm_Notify(void* user);
    static void Interr_Notify(void* user);
    static void Deadlock_Notify(void* user);
    static Qzl_Happening PMT_Notify(Scpi_OpInfo* opInfo, Qzl_Happening hap, void* user);
    virtual Qzl_Happening PmtNotify(void* opInfo, Qzl_Happening hap);

    const Qzl_Int32 teeHrIndex;

protected:
    static SEM_ID StopSemaphore();
    Qzl_Int32 StopWith(SEM_ID done);
    // Spawns the connection's task; false (logged by the caller) on failure.
    bool SpawnTask(const char* taskName);
    Drvr_IoWord Control(Drvr_IoWord request, Drvr_IoWord argument = 0);
    Drvr_IoWord Status(Drvr_IoWord request);
    // Ends the task's work: closes the driver and tells the interface.  The
    // task's entry then frees the connection and releases a waiting stop.
    Qzl_Int32 Finish(Qzl_Int32 result);
    void RegisterParserPmt();
    // Waits while start-up holds the commands; false when told to stop first.
    bool AwaitCommands();
    void WakeFromHold();   // a stop ends the wait

    bool m_remote;
    Drvr_Handle* m_handle;
    QzlManagerRef* m_qzlManager;
    SEM_ID m_stopDoneSem;             // signal: the stop waiting for this connection's end
    SEM_ID m_releaseAtEnd = nullptr;  // the stop to release once freed, taken by Finish
    const char* m_connName;
    ConnType m_connType;
    QzlRemote* m_owner = nullptr;
    std::atomic<bool> m_stopAsked{false};   // StopWith has begun
    SEM_ID m_holdWake = nullptr;            // its wake-up while it waits for the commands (under the hold's lock)
};

// ---- GPIB -------------------------------------------------------------------------------
class QzlGpibRemoteConnection : public QzlRemoteConnection {
public:
    QzlGpibRemoteConnection(QzlManagerRef* manager, Qzl_UInt32 chipAddress, Qzl_Int32 busAddress,
                            Qzl_Int32 inputSize, Qzl_Int32 outputSize);
    ~QzlGpibRemoteConnection() override;
    Qzl_Int32 HandleConnection() override;
    // False when the task could not be spawned: then nothing but the creator holds the connection.
    bool HasTask() const { return m_taskSpawned; }
    // Lets the task go on, told of `owner`: it serves the driver, or ends at once without one.
    void Run(QzlRemote* owner);

private:
    SEM_ID m_syncSem;   // signal: Run lets the connection's task go on
    bool m_taskSpawned = false;
};

class QzlGpibRemoteConnection65x : public QzlRemoteConnection {
public:
    QzlGpibRemoteConnection65x(QzlManagerRef* manager, Qzl_UInt32 chipAddress, Qzl_Int32 busAddress,
                               Qzl_Int32 inputSize, Qzl_Int32 outputSize);
};

class QzlGpibRemote : public QzlRemote {
public:
    QzlGpibRemote(QzlManagerRef* manager, Qzl_UInt32 chipAddress);
    ~QzlGpibRemote() override;
    Qzl_Int32 Start(Qzl_Int32 busAddress, Qzl_Int32 inputSize, Qzl_Int32 outputSize);
    Qzl_Int32 Stop();
    void GoToLocal() override;
    bool IsRemote() override;
    // The controller holds the meter remote under local lock-out: the
    // panel's Local key does nothing.
    bool LockedOut();
    QzlRemoteConnection* GetGpibRemoteConnection() const { return m_remoteConnection; }
    void ConnectionEnded(QzlRemoteConnection* c) override;

private:
    QzlGpibRemoteConnection* m_remoteConnection;
    Qzl_UInt32 m_startAddress;
};

class QzlGpibRemote65x : public QzlRemote {
public:
    QzlGpibRemote65x(QzlManagerRef* manager, Qzl_UInt32 chipAddress);
    ~QzlGpibRemote65x() override;
    Qzl_Int32 Start65x(Qzl_Int32 busAddress, Qzl_Int32 inputSize, Qzl_Int32 outputSize);
    Qzl_Int32 Stop65x();
    virtual void GoToLocal65x();
    bool LockedOut65x();

private:
    QzlGpibRemoteConnection65x* m_remoteConnection65x;
    Qzl_UInt32 m_startAddress;
};

// ---- LAN ----------------------------------------------------------------------------------
struct Inet_Telnet_Sockets_Server_Handle;
struct Inet_Handle;

class QzlLanRemoteConnection : public QzlRemoteConnection {
public:
    QzlLanRemoteConnection(Drvr_Handle* handle, QzlManagerRef* manager, QzlRemoteConnection::ConnType type, const char* name,
                           Qzl_Int32 teeIndex);
    void PreParse() override;
};

class QzlSocketsRemoteConnection : public QzlLanRemoteConnection {
public:
    QzlSocketsRemoteConnection(Drvr_Handle* handle, QzlManagerRef* manager, QzlRemote* owner);
};

class QzlTelnetRemoteConnection : public QzlLanRemoteConnection {
public:
    QzlTelnetRemoteConnection(Drvr_Handle* handle, QzlManagerRef* manager, QzlRemote* owner);
    void PreParse() override;
};

class QzlVxi11RemoteConnection : public QzlLanRemoteConnection {
public:
    QzlVxi11RemoteConnection(Drvr_Handle* handle, QzlManagerRef* manager, QzlRemote* owner);
    void PreParse() override;
};

constexpr Qzl_UInt16 MAX_CONNECTIONS_LIMIT = 2;

// The raw-socket and telnet interfaces: one server, one connection a client.
class QzlTelSockRemote : public QzlRemote {
public:
    QzlTelSockRemote(QzlManagerRef* manager, bool telnet);
    ~QzlTelSockRemote() override;
    Qzl_Int32 Start(Qzl_Int32 keepAlive, Qzl_Int32 port, Qzl_UInt16 maxConnections, Qzl_Int32 maxBufSize);
    Qzl_Int32 Stop();
    void GoToLocal() override;
    bool IsRemote() override;
    Qzl_Int32 connectNotify(Drvr_Handle* handle, Qzl_Boolean connect) override;
    using QzlRemote::connectNotify;
    void ConnectionEnded(QzlRemoteConnection* c) override;
    bool Running() const { return m_handle != nullptr; }
    Qzl_UInt16 Connections() const { return m_connections; }

protected:
    void FreeSlot(int i);
    bool m_telnet;
    Inet_Telnet_Sockets_Server_Handle* m_handle;
    Qzl_UInt16 m_maxConnections;
    Qzl_UInt16 m_connections;
    QzlRemoteConnection* m_remoteConnection[MAX_CONNECTIONS_LIMIT];
    Drvr_Handle* m_slotHandle[MAX_CONNECTIONS_LIMIT];
    bool m_stickyRemoteFlag;
    // Connections whose task still runs, their client gone or not.
    std::vector<QzlRemoteConnection*> m_live;
};

class QzlSocketsRemote : public QzlTelSockRemote {
public:
    explicit QzlSocketsRemote(QzlManagerRef* manager);
    ~QzlSocketsRemote() override;
    static bool GetControlPort(STREAM* stream, Qzl_Int32* port);
};

class QzlTelnetRemote : public QzlTelSockRemote {
public:
    explicit QzlTelnetRemote(QzlManagerRef* manager);
    ~QzlTelnetRemote() override;
};

class QzlVxi11Remote : public QzlRemote {
public:
    explicit QzlVxi11Remote(QzlManagerRef* manager);
    ~QzlVxi11Remote() override;
    Qzl_Int32 Start(const char* instName, Qzl_Int32 instLu, const char* busName, Qzl_Int32 busLu,
                    Qzl_Int32 busAddress, Qzl_Int32 inputSize, Qzl_Int32 outputSize, Qzl_Int32 maxConnections,
                    Qzl_Int32 keepAlive, Qzl_Int32 timeout, Qzl_Int32 maxBufSize);
    Qzl_Int32 Stop();
    void GoToLocal() override;
    bool IsRemote() override;
    Qzl_Int32 connectNotify(Drvr_Handle* handle, Qzl_Int32 count, Qzl_Boolean connect) override;
    using QzlRemote::connectNotify;
    void ConnectionEnded(QzlRemoteConnection* c) override;
    bool Running() const { return m_handle != nullptr; }

private:
    Drvr_Handle* m_handle;
    QzlRemoteConnection* m_remoteConnection;
};

// ---- USB ----------------------------------------------------------------------------------
enum USB_ConnectionStatus { NotConnected = 0, Connected = 1 };
enum USB_SpeedStatus { Unknown = 0, FullSpeed = 1, HighSpeed = 2 };
enum USB_ConnectionActivityStatus { Resumed = 0, Suspended = 1 };

struct USB_Info {
    Qzl_Int16 vendorID;
    Qzl_Int16 productID;
    char serialNumber[33];
    char manufacturer[33];
    const char* connectionStatusString;
    const char* speedStatusString;
    const char* connectionActivityStatusString;
    USB_ConnectionStatus connectionStatus;
    USB_SpeedStatus speedStatus;
    USB_ConnectionActivityStatus connectionActivityStatus;
};

struct USB_Stats {
    Qzl_UInt32 total_in;
    Qzl_UInt32 total_out;
};

struct Usb_ProductSpecific;

class QzlUsbRemoteConnection : public QzlRemoteConnection {
public:
    QzlUsbRemoteConnection(Drvr_Handle* handle, QzlManagerRef* manager, QzlRemote* owner);
    void PreParse() override;
    virtual void ErrorNotify(Qzl_Int32 errNo, Qzl_Int32 operation, const char* text, Qzl_Boolean fromInterrupt);
    virtual void SuspendResumeNotify(Qzl_Boolean suspended);
    virtual void ActivityNotify(Qzl_Int32 flag);
    bool IsConnected() const { return m_connected; }

    static void Error_Notify(Qzl_Int32 errNo, Qzl_Int32 operation, const char* text, Qzl_Boolean critical,
                             void* user);
    static void SuspendResume_Notify(Qzl_Boolean suspended, void* user);
    static void Activity_Notify(const Qzl_Int32* flag, void* user);

private:
    void SaveUsbStatusState();
    bool m_connected;
};

class QzlUsbRemote : public QzlRemote {
public:
    static constexpr const char* RECOVERY_PRODUCT_STRING = "K2202A";
    static constexpr const char* RECOVERY_SERIAL_NUMBER = "1234567890";

    explicit QzlUsbRemote(QzlManagerRef* manager);
    ~QzlUsbRemote() override;
    Qzl_Int32 Start(Qzl_Int32 inputSize, Qzl_Int32 outputSize);
    Qzl_Int32 Stop();
    bool GetInfo(USB_Info* info);
    bool GetStats(USB_Stats* stats);
    USB_SpeedStatus SpeedStatus();
    USB_ConnectionStatus ConnectionStatus();
    USB_ConnectionActivityStatus ConnectionActivityStatus();
    static const char* SpeedStatus(USB_SpeedStatus value);
    static const char* ConnectionStatus(USB_ConnectionStatus value);
    static const char* ConnectionActivityStatus(USB_ConnectionActivityStatus value);
    void ShowInfo();
    void ShowStats();
    static bool CheckForIllegalCharacters(const char* text);
    void GoToLocal() override;
    bool IsRemote() override;
    void ConnectionEnded(QzlRemoteConnection* c) override;
    QzlUsbRemoteConnection* Connection() const { return m_remoteConnection; }
    static Usb_ProductSpecific ms_usbProductData;

private:
    QzlUsbRemoteConnection* m_remoteConnection;
    char m_productString[41];
    char m_serialString[33];
};

// Shell commands: act on the most recently created object of each kind.
void GpibRemoteGoToLocal();
void GpibRemoteIsRemote();
void SocketsRemoteGoToLocal();
void SocketsRemoteIsRemote();
void TelnetRemoteGoToLocal();
void TelnetRemoteIsRemote();
void Vxi11RemoteGoToLocal();
void Vxi11RemoteIsRemote();
void UsbRemoteGoToLocal();
void UsbRemoteIsRemote();
void UsbRemoteShowInfo();
void UsbRemoteShowStats();
