// USB remote interface: the product data of the USBTMC/USB488 device, the
// driver and its one connection, the connection and speed states.
#include <cstring>

#include "bsp/nv_store.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "qzl/scpi/scpi.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/qzl/qzl_remote.h"
#include "src/qzl/qzl_remote_control.h"
#include "src/qzl/remote_drivers.h"
#include "src/utils/logging.h"

namespace {
// The last interface built, for the shell commands at the end; its destructor clears the pointer
// only if it is still its own.
QzlUsbRemote* usbRemote = nullptr;
// SpeedStatus uses the enum value itself as the index here, so the order must follow
// USB_SpeedStatus. The other two tables are picked by a comparison with one enum value.
const char* const speedTexts[] = {"Unknown", "Full", "High"};
const char* const connectionTexts[] = {"Not connected", "Connected"};
const char* const activityTexts[] = {"Resumed", "Suspended"};

// The serial number from the NV store; empty when it cannot be read.
void readSerial(char* buffer, const char* who) {
    // The buffer must have room for 33 bytes: up to 32 characters and the terminator. It is
    // cleared once more after a failed read, which may have left part of a number behind.
    std::memset(buffer, 0, 33);
    if (kmcbNvProductSerialNumberRead(buffer, 32) != 0) {
        std::memset(buffer, 0, 33);
        vantor1_printf(logLevelFault, "%s: kmcbNvProductSerialNumberRead() failed\n", who);
    }
    buffer[32] = 0;
}
}  // namespace

// One set of product data shared by all objects of the class. It is static because the driver's
// open receives its address, so it has to outlive that call.
Usb_ProductSpecific QzlUsbRemote::ms_usbProductData = {};

QzlUsbRemote::QzlUsbRemote(QzlManagerRef* manager)
    : QzlRemote(manager), m_remoteConnection(nullptr), m_productString{}, m_serialString{} {
    Usb_ProductSpecific& p = ms_usbProductData;
    // Reset first, because the product and serial pointers may still lead into the buffers of an
    // earlier object.
    p = Usb_ProductSpecific{};
    // The bcd fields are binary-coded decimal: 0x0200 reads as 2.00 and 0x0100 as 1.00.
    p.bcdUSB = 0x0200;
    p.idVendor = 0x2C7E;
    p.idProduct = 0x6B22;
    p.bcdDevice = 0x0100;
    p.iManufacturerString = "Corvane Technologies";
    p.selfPowered = ConfigSelfPowered;
    p.remoteWakeup = ConfigNotRemoteWakeup;
    p.bConfigurationValue = 1;
    p.bMaxPower = 0;
    // Class 0xFE, subclass 3 and protocol 1 together announce a USBTMC interface with the USB488
    // protocol; a host picks its driver by these three values, so they belong together.
    p.bInterfaceClass = 0xFE;
    p.bInterfaceSubClass = 3;
    p.bInterfaceProtocol = 1;
    p.dmaDirection = DMADirectionXmitHint;
    p.bcdUsbTmc = 0x0100;
    p.indicatorPulse = true;
    p.talkOnly = false;
    p.listenOnly = false;
    p.termChar = true;
    p.bcdUsb488 = 0x0100;
    p.is488_DOT_2 = p.acceptRemoteLocalCommands = p.acceptMsgIdTrigger = true;
    p.is488_SCPI = p.is488_SR1 = p.is488_RL1 = p.is488_DT1 = true;
    usbRemote = this;
}

QzlUsbRemote::~QzlUsbRemote() {
    Stop();
    if (usbRemote == this) usbRemote = nullptr;
}

// The result is the reverse of what the name suggests: true means that the text may be used. Null
// is refused and an empty text passes. "AB:12" is refused because of the colon.
bool QzlUsbRemote::CheckForIllegalCharacters(const char* text) {
    return text != nullptr && std::strpbrk(text, "\"*/:?<") == nullptr;
}

Qzl_Int32 QzlUsbRemote::Start(Qzl_Int32 inputSize, Qzl_Int32 outputSize) {
    // A running connection keeps its driver and product data; the new sizes are ignored and the
    // call reports success.
    if (m_remoteConnection != nullptr) return 0;
    std::memset(m_productString, 0, sizeof m_productString);
    std::strncpy(m_productString, "K2204A", sizeof m_productString - 1);
    readSerial(m_serialString, "QzlUsbRemote::Start()");
    // The product data holds pointers to these buffers, not copies. A recovery text written into a
    // buffer below is therefore seen by the driver without assigning the pointers again, and the
    // buffers have to live as long as the data is in use.
    ms_usbProductData.iProductString = m_productString;
    ms_usbProductData.iSerialNumberString = m_serialString;
    if (!CheckForIllegalCharacters(m_productString)) {
        vantor1_printf(logLevelFault, "QzlUsbRemote::Start(): Illegal ProductString->\"%s\". Using \"%s\" instead.\n",
                       m_productString, RECOVERY_PRODUCT_STRING);
        std::strncpy(m_productString, RECOVERY_PRODUCT_STRING, sizeof m_productString - 1);
    }
    if (!CheckForIllegalCharacters(m_serialString)) {
        vantor1_printf(logLevelFault, "QzlUsbRemote::Start(): Illegal SerialNumberString->\"%s\". Using \"%s\" instead.\n",
                       m_serialString, RECOVERY_SERIAL_NUMBER);
        std::memset(m_serialString, 0, sizeof m_serialString);
        std::strncpy(m_serialString, RECOVERY_SERIAL_NUMBER, sizeof m_serialString - 1);
    }
    Qzl_Int32 error = 0;
    const Remote_UsbOpen open = remote_driverOpens.usb;
    Drvr_Handle* h = open != nullptr
                         ? open(inputSize, outputSize, m_qzlManager->GetMemMgrHandle(), &ms_usbProductData, &error)
                         : nullptr;
    // A null handle and a non-zero error both count as failure. A handle that came with an error
    // is closed here, as no connection will own it. The caller gets -1, the driver's error goes to
    // the log only, and a later Start can try again.
    if (h == nullptr || error != 0) {
        vantor1_printf(logLevelFault, "QzlUsbRemote::Start(): Could not open USB driver. error = %d.\n", int(error));
        if (h != nullptr) h->stream.vectors->close(&h->stream);
        return -1;
    }
    m_remoteConnection = new QzlUsbRemoteConnection(h, m_qzlManager, this);
    return 0;
}

void QzlUsbRemote::ConnectionEnded(QzlRemoteConnection* c) {
    if (c == m_remoteConnection) m_remoteConnection = nullptr;
}

Qzl_Int32 QzlUsbRemote::Stop() {
    // The member is emptied as the connection is handed over, so GetInfo and GetStats return false
    // from then on. An error is only logged and the result is 0 either way.
    Qzl_Int32 r = QzlRemoteConnection::StopTaken([this] {
        QzlRemoteConnection* c = m_remoteConnection;
        m_remoteConnection = nullptr;
        return c;
    });
    if (r != 0) vantor1_printf(logLevelFault, "QzlUsbRemote::Stop(): Could not stop USB connection. error = %d.\n", int(r));
    return 0;
}

// Returns false and leaves *info untouched when there is no connection.
bool QzlUsbRemote::GetInfo(USB_Info* info) {
    if (info == nullptr || m_remoteConnection == nullptr) return false;
    info->vendorID = Qzl_Int16(ms_usbProductData.idVendor);
    info->productID = Qzl_Int16(ms_usbProductData.idProduct);
    // Read again from the NV store rather than copied from m_serialString, so the same check and
    // the same recovery number are applied here.
    readSerial(info->serialNumber, "QzlUsbRemote::GetInfo()");
    if (!CheckForIllegalCharacters(info->serialNumber)) std::strcpy(info->serialNumber, RECOVERY_SERIAL_NUMBER);
    std::memset(info->manufacturer, 0, sizeof info->manufacturer);
    std::strncpy(info->manufacturer, ms_usbProductData.iManufacturerString, sizeof info->manufacturer - 1);
    info->connectionStatus = ConnectionStatus();
    info->speedStatus = SpeedStatus();
    info->connectionActivityStatus = ConnectionActivityStatus();
    // The overloads without an argument read the state, and those with one turn it into text. The
    // texts come from the constant tables above, so they stay valid after info is gone and must
    // not be freed.
    info->connectionStatusString = ConnectionStatus(info->connectionStatus);
    info->speedStatusString = SpeedStatus(info->speedStatus);
    info->connectionActivityStatusString = ConnectionActivityStatus(info->connectionActivityStatus);
    return true;
}

namespace {
// Returns 0 when there is no driver or no status function, which a caller cannot tell from a real
// answer of 0. A non-zero io[1] takes precedence over the return value. The connection itself must
// not be null.
Drvr_IoWord usbStatus(QzlUsbRemoteConnection* c, Drvr_IoWord request) {
    Drvr_Handle* h = c->DrvrHandle();
    if (h == nullptr || h->stream.vectors->status == nullptr) return 0;
    Drvr_IoWord io[2] = {request, 0};
    Drvr_IoWord r = h->stream.vectors->status(&h->stream, io);
    return io[1] != 0 ? io[1] : r;
}
}  // namespace

bool QzlUsbRemote::GetStats(USB_Stats* stats) {
    if (stats == nullptr || m_remoteConnection == nullptr) return false;
    stats->total_in = Qzl_UInt32(usbStatus(m_remoteConnection, 31));
    stats->total_out = Qzl_UInt32(usbStatus(m_remoteConnection, 32));
    return true;
}

USB_SpeedStatus QzlUsbRemote::SpeedStatus() {
    // Speed is asked for only while connected. This also guarantees that m_remoteConnection is not
    // null in the call below.
    if (ConnectionStatus() != Connected) return Unknown;
    // The driver answers 1 at high speed and 0 otherwise.
    return usbStatus(m_remoteConnection, 33) == 1 ? HighSpeed : FullSpeed;
}
USB_ConnectionStatus QzlUsbRemote::ConnectionStatus() {
    return m_remoteConnection != nullptr && m_remoteConnection->IsConnected() ? Connected : NotConnected;
}
USB_ConnectionActivityStatus QzlUsbRemote::ConnectionActivityStatus() {
    // No connection is reported as Suspended, the same as a non-zero answer from the driver.
    if (m_remoteConnection == nullptr) return Suspended;
    return usbStatus(m_remoteConnection, 29) != 0 ? Suspended : Resumed;
}
// The unsigned cast turns a negative value into a large one, so both -1 and 5 fall back to index
// 0, "Unknown".
const char* QzlUsbRemote::SpeedStatus(USB_SpeedStatus v) { return speedTexts[unsigned(v) < 3 ? v : 0]; }
const char* QzlUsbRemote::ConnectionStatus(USB_ConnectionStatus v) { return connectionTexts[v == Connected ? 1 : 0]; }
const char* QzlUsbRemote::ConnectionActivityStatus(USB_ConnectionActivityStatus v) {
    return activityTexts[v == Suspended ? 1 : 0];
}

void QzlUsbRemote::ShowInfo() {
    USB_Info info;
    if (!GetInfo(&info)) return;
    vantor1_printf(logLevelInfo, "************************************\n");
    // The ID is stored as a signed 16-bit number. Without the inner cast a negative one would be
    // sign-extended: -2 would print as 0xFFFFFFFE instead of 0xFFFE.
    vantor1_printf(logLevelInfo, "Vendor ID:    0x%04X\n", unsigned(Qzl_UInt16(info.vendorID)));
    vantor1_printf(logLevelInfo, "Product ID:   0x%04X\n", unsigned(Qzl_UInt16(info.productID)));
    vantor1_printf(logLevelInfo, "Serial #:     %s\n", info.serialNumber);
    vantor1_printf(logLevelInfo, "Connection:   %s\n", info.connectionStatusString);
    vantor1_printf(logLevelInfo, "Speed:        %s\n", info.speedStatusString);
    vantor1_printf(logLevelInfo, "************************************\n");
}

void QzlUsbRemote::ShowStats() {
    USB_Stats s;
    if (!GetStats(&s)) return;
    vantor1_printf(logLevelInfo, "**************************\n");
    vantor1_printf(logLevelInfo, "Packets in:  %d\n", int(s.total_in));
    vantor1_printf(logLevelInfo, "Packets out: %d\n", int(s.total_out));
    vantor1_printf(logLevelInfo, "**************************\n");
}

void QzlUsbRemote::GoToLocal() {
    if (m_remoteConnection == nullptr) return;
    Drvr_Handle* h = m_remoteConnection->DrvrHandle();
    Drvr_IoWord io[2] = {Ioc_RETURN_TO_LOCAL, 0};
    // The driver is told only if there is a handle, but the connection's own remote flag is
    // cleared in either case.
    if (h != nullptr) h->stream.vectors->control(&h->stream, io);
    m_remoteConnection->ClearRemote();
}

bool QzlUsbRemote::IsRemote() { return m_remoteConnection != nullptr && m_remoteConnection->IsRemoteConnection(); }

// ---- the connection -------------------------------------------------------------------------
QzlUsbRemoteConnection::QzlUsbRemoteConnection(Drvr_Handle* handle, QzlManagerRef* manager, QzlRemote* owner)
    : QzlRemoteConnection(handle, manager, USB, "Usb", usbTeeHrIndex), m_connected(false) {
    // The owner must be known before the task starts, since the task may end at any moment after
    // that.
    SetOwner(owner);
    if (!SpawnTask("Usb"))
        vantor1_printf(logLevelFault, "QzlUsbRemoteConnection::QzlUsbRemoteConnection(): taskSpawn() call failed.\n");
}

void QzlUsbRemoteConnection::PreParse() {
    // The driver hands this back to the static functions below, which cast it to
    // QzlUsbRemoteConnection; a pointer of another type registered here would break those casts.
    m_handle->registerFunction(m_handle, "ErrorNotify", Error_Notify, this);
    m_handle->registerFunction(m_handle, "SuspendResumeNotify", SuspendResume_Notify, this);
    m_handle->registerFunction(m_handle, "ActivityNotify", Activity_Notify, this);
    RegisterParserPmt();
}

// Sorts driver errors for the log alone: no branch changes the connection or closes anything. For
// example, 5 is logged as non-critical, 33 at debug level, and 40, which is not listed, as
// critical. A null text is printed as empty.
void QzlUsbRemoteConnection::ErrorNotify(Qzl_Int32 errNo, Qzl_Int32 operation, const char* text, Qzl_Boolean) {
    const char* t = text != nullptr ? text : "";
    switch (errNo) {
    case 1: case 5: case 6: case 8: case 11: case 12: case 21: case 29: case 36:
        vantor1_printf(logLevelInfo, "QzlUsbRemoteConnection::ErrorNotify(): Non-critical error: (%s), (errNo=%d), (operation=%d)\n", t, int(errNo), int(operation));
        break;
    case 32: case 33: case 34: case 35:
        vantor1_printf(logLevelDebug, "QzlUsbRemoteConnection::ErrorNotify(): DCAS or MEPE error: (%s), (errNo=%d), (operation=%d)\n", t, int(errNo), int(operation));
        break;
    case 0:
        vantor1_printf(logLevelInfo, "QzlUsbRemoteConnection::ErrorNotify(): Unknown error: (%s), (errNo=%d), (operation=%d)\n", t, int(errNo), int(operation));
        break;
    default:
        vantor1_printf(logLevelInfo, "QzlUsbRemoteConnection::ErrorNotify(): Critical error: (%s), (errNo=%d), (operation=%d)\n", t, int(errNo), int(operation));
    }
}

void QzlUsbRemoteConnection::SuspendResumeNotify(Qzl_Boolean suspended) {
    // The flag starts as false and becomes true with the first resume. It is set before
    // SaveUsbStatusState, which reads the connection state back through the interface.
    m_connected = !suspended;
    vantor1_printf(logLevelDebug, suspended ? "QzlUsbRemoteConnection::SuspendResumeNotify(): Suspended.\n"
                                            : "QzlUsbRemoteConnection::SuspendResumeNotify(): Resumed.\n");
    SaveUsbStatusState();
}

void QzlUsbRemoteConnection::ActivityNotify(Qzl_Int32 flag) {
    vantor1_printf(logLevelDebug, "QzlUsbRemoteConnection::ActivityNotify(): flag=0x%X.\n", unsigned(flag));
}

// The USB states as texts in the state vector, for the screens and web pages.
void QzlUsbRemoteConnection::SaveUsbStatusState() {
    QzlUsbRemote* usb = m_qzlManager->GetUsbRemoteHandle();
    Is_Handle is = m_qzlManager->GetIStateHandle();
    USB_Info info;
    // GetInfo fails while the interface holds no connection, for instance once Stop has taken it;
    // the state vector then keeps its earlier texts.
    if (usb == nullptr || is == nullptr || !usb->GetInfo(&info)) return;
    is->safeWriteAtomic(is, IST_usbConnectionStatusStr, info.connectionStatusString, 0, QZL_TYPE_STRING);
    is->safeWriteAtomic(is, IST_usbConnectionSpeedStr, info.speedStatusString, 0, QZL_TYPE_STRING);
    is->safeWriteAtomic(is, IST_usbConnectionActivityStatusStr, info.connectionActivityStatusString, 0,
                        QZL_TYPE_STRING);
}

// Bridge from the driver's plain function pointer to the object: u is the this pointer that
// PreParse registered. The next two work the same way.
void QzlUsbRemoteConnection::Error_Notify(Qzl_Int32 e, Qzl_Int32 op, const char* t, Qzl_Boolean c, void* u) {
    static_cast<QzlUsbRemoteConnection*>(u)->ErrorNotify(e, op, t, c);
}
void QzlUsbRemoteConnection::SuspendResume_Notify(Qzl_Boolean s, void* u) {
    static_cast<QzlUsbRemoteConnection*>(u)->SuspendResumeNotify(s);
}
void QzlUsbRemoteConnection::Activity_Notify(const Qzl_Int32* f, void* u) {
    // The flag arrives by pointer and its value is read here, during the driver's call.
    static_cast<QzlUsbRemoteConnection*>(u)->ActivityNotify(*f);
}

// ---- shell commands -------------------------------------------------------------------------
void UsbRemoteGoToLocal() {
    // Does nothing until an interface has been built; the commands below test the pointer in the
    // same way.
    if (usbRemote != nullptr) usbRemote->GoToLocal();
}
void UsbRemoteIsRemote() {
    if (usbRemote != nullptr) vantor1_printf(logLevelFault, "UsbRemoteIsRemote(): remote=%d\n", int(usbRemote->IsRemote()));
}
void UsbRemoteShowInfo() {
    // Prints nothing when there is no USB connection, because GetInfo then returns false.
    if (usbRemote != nullptr) usbRemote->ShowInfo();
}
void UsbRemoteShowStats() {
    if (usbRemote != nullptr) usbRemote->ShowStats();
}
