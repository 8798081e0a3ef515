// The USB host stack over the simulated bus: nodes (the root hub, external
// hubs, devices), clients with their attach registrations, pipes with their
// queued requests, and the stack's task that enumerates devices, tells the
// clients and moves the requests.
#include "platform/usb/usbd.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/bus.h"
#include "platform/usb/usb_sim.h"

namespace {

constexpr int kTaskPriority = 50;
constexpr int kTaskStack = 16000;
constexpr uint32_t kPciMemBase = 0x40F00000;   // chosen address of BAR 0 on the PCI bus
constexpr uint32_t kPciToLocal = 0x40000000;   // the board's PCI memory window, seen by the processor
// The length comes from the device and could ask for up to 65535 bytes; longer configurations are
// cut here.
constexpr uint16_t kMaxConfigBytes = 4096;

// One interface as told to one registration. The node keeps it so that the removal notice can
// repeat the same values. `configuration` is the descriptor index, and `interface` counts
// interface descriptors from 0 within that configuration.
struct Announce {
    uint32_t registration;
    uint16_t configuration, interface, cls, sub, proto;
};

struct Node {
    UsbSimDevice* device = nullptr;   // null for the root hub and once unplugged
    USBD_NODE_ID parent = 0;
    int port = 0;
    bool hub = false;
    std::vector<Announce> announced;
};

// What a client wants to hear about. Each of the three class values may be USBD_NOTIFY_ALL, which
// fits any device value.
struct Registration {
    uint32_t id;
    USBD_CLIENT_HANDLE client;
    uint16_t cls, sub, proto;
    USBD_ATTACH_CALLBACK callback;
};

// An open endpoint of one device, owned by one client. The requests are the callers' own objects,
// oldest first, and must stay valid until they are completed.
struct Pipe {
    USBD_CLIENT_HANDLE client;
    USBD_NODE_ID node;
    uint8_t address;   // direction bit included
    uint16_t type;
    std::deque<USB_IRP*> irps;
};

// Carries everything a callback needs, so that the stack's task can call it after giving the lock
// back.
struct Notice {
    USBD_ATTACH_CALLBACK callback;
    USBD_NODE_ID node;
    uint16_t action;
    Announce what;
};

// Enumerate offers one node to every registration; NotifyExisting offers every node to one new
// registration.
enum class JobKind { Enumerate, NotifyExisting };
struct Job {
    JobKind kind;
    uint32_t id;   // node or registration
};

struct Stack {
    uint64_t session = 0;
    SEM_ID lock = nullptr;   // every member below (withLock); callbacks run without it
    SEM_ID work = nullptr;   // signal: wakes the stack's task for new jobs or transfers (kick)
    TASK_ID task = 0;
    bool attached = false;
    USBD_NODE_ID rootId = 0;
    // Nodes, clients, registrations and pipes all draw from this one counter. It starts above 0,
    // which leaves 0 free to mean no node.
    uint32_t nextId = 0x100;
    std::map<USBD_NODE_ID, Node> nodes;
    std::map<const UsbSimDevice*, USBD_NODE_ID> plugged;
    std::map<USBD_CLIENT_HANDLE, std::string> clients;
    std::vector<Registration> registrations;
    std::map<USBD_PIPE_HANDLE, Pipe> pipes;
    std::deque<Job> jobs;
    std::deque<Notice> notices;
    // Finished requests whose callbacks have not run yet; usbdTransfer still treats them as busy.
    std::deque<USB_IRP*> done;
};

Stack* stackState = nullptr;

// The stack of the running kernel session; a stack left from an earlier
// session is dropped (its objects died with the session).
Stack& st() {
    // While no kernel is running, an existing stack is kept whatever its session, so its state can
    // still be looked at.
    if (stackState == nullptr || (kernelRunning() && stackState->session != kernelSession())) {
        delete stackState;
        stackState = new Stack;
        stackState->session = kernelSession();
        stackState->lock = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
        stackState->work = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        // The root hub is a node without a device, present from the start so that devices can be
        // plugged in before a controller is attached.
        stackState->rootId = stackState->nextId++;
        Node root;
        root.hub = true;
        stackState->nodes[stackState->rootId] = root;
    }
    return *stackState;
}

// Runs f with the stack's lock held.  The lock is given by a plain call, not
// a destructor: a deleted task unwinds from the kernel's switch points.
template <class F>
auto withLock(F f) {
    // An early return inside f only leaves the lambda, so semGive is still reached. The result is
    // taken before the lock is given, and returned by value.
    Stack& s = st();
    semTake(s.lock, WAIT_FOREVER);
    auto result = f(s);
    semGive(s.lock);
    return result;
}

// The semaphore is binary, so several kicks before the task wakes count as one. That is enough,
// because each round of the task goes through all the queues.
void kick(Stack& s) {
    if (s.work != nullptr) semGive(s.work);
}

STATUS fail(int status) { return ossStatus(status); }

// The root hub counts as live although its device is null, so callers that want to talk to a
// device test that pointer too.
Node* liveNode(Stack& s, USBD_NODE_ID id) {
    auto it = s.nodes.find(id);
    if (it == s.nodes.end()) return nullptr;
    return it->second.device != nullptr || it->first == s.rootId ? &it->second : nullptr;
}

bool matches(uint16_t want, uint8_t have) { return want == USBD_NOTIFY_ALL || want == have; }

// A control request to a device, with the lock held: the bytes of the data
// stage, or -1 when it stalled.
int control(Node& node, uint32_t now, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint16_t length,
            uint8_t* data) {
    if (node.device == nullptr) return -1;
    UsbSetup setup{requestType, request, value, index, length};
    node.device->SetNow(now);
    // The device always works on a buffer of the full length, even when the caller passed no data
    // pointer.
    std::vector<uint8_t> buffer(length);
    if ((requestType & USB_RT_DEV_TO_HOST) == 0 && length > 0 && data != nullptr)
        std::memcpy(buffer.data(), data, length);
    int n = node.device->Control(setup, buffer.data());
    if (n < 0) return -1;
    // A device that claims more than was asked for must not make the copy below run past the
    // buffers.
    if (n > length) n = length;
    if ((requestType & USB_RT_DEV_TO_HOST) != 0 && data != nullptr) std::memcpy(data, buffer.data(), size_t(n));
    return n;
}

// Reads a configuration descriptor whole (as far as it fits and is sent).
std::vector<uint8_t> readConfiguration(Node& node, uint32_t now, uint8_t index) {
    uint8_t head[9] = {};
    const uint16_t value = uint16_t(USB_DESCR_CONFIGURATION << 8 | index);
    // Two reads: the nine-byte header tells the total length, and the second read fetches that
    // much.
    int n = control(node, now, USB_RT_DEV_TO_HOST, USB_REQ_GET_DESCRIPTOR, value, 0, sizeof head, head);
    // The total length sits in bytes 2 and 3, so fewer than four bytes are of no use.
    if (n < 4) return {};
    // Low byte first: 0x20 followed by 0x01 gives 0x0120, that is 288 bytes.
    uint16_t total = uint16_t(head[2] | head[3] << 8);
    if (total > kMaxConfigBytes) total = kMaxConfigBytes;
    std::vector<uint8_t> all(total);
    n = control(node, now, USB_RT_DEV_TO_HOST, USB_REQ_GET_DESCRIPTOR, value, 0, total, all.data());
    // Cut to what really came, so that the parser does not walk over the zeros behind a short
    // answer.
    all.resize(n < 0 ? 0 : size_t(n));
    return all;
}

// Enumerates a node: every interface of every configuration that a
// registration matches is announced.  Lock held.
void enumerate(Stack& s, USBD_NODE_ID id, const Registration* only, uint32_t now) {
    Node* node = liveNode(s, id);
    // Without a controller nothing is read; usbHostAttachOhci queues a job for each node that is
    // waiting.
    if (!s.attached || node == nullptr || node->device == nullptr) return;
    uint8_t dev[18] = {};
    int n = control(*node, now, USB_RT_DEV_TO_HOST, USB_REQ_GET_DESCRIPTOR, USB_DESCR_DEVICE << 8, 0, sizeof dev, dev);
    // All 18 bytes are needed, because the number of configurations is the last one. A device that
    // answers less stays plugged but unannounced.
    if (n < 18) return;
    // Byte 4 is the device class, and 9 is the USB class code for hubs. Until this has run, an
    // external hub passes for an ordinary device.
    node->hub = dev[4] == 9;
    for (uint8_t c = 0; c < dev[17]; ++c) {
        std::vector<uint8_t> config = readConfiguration(*node, now, c);
        uint8_t* p = config.data();
        uint32_t left = uint32_t(config.size());
        uint16_t interface = 0;
        // Each call moves p and left past the descriptor it returns, so the loop visits the
        // interfaces in order and skips the endpoints between them.
        while (auto* ifd = static_cast<USB_INTERFACE_DESCR*>(usbDescrParseSkip(&p, &left, USB_DESCR_INTERFACE))) {
            if (ifd->length >= sizeof(USB_INTERFACE_DESCR)) {
                for (const Registration& r : s.registrations) {
                    if (only != nullptr && r.id != only->id) continue;
                    if (!matches(r.cls, ifd->interfaceClass) || !matches(r.sub, ifd->interfaceSubClass) ||
                        !matches(r.proto, ifd->interfaceProtocol))
                        continue;
                    // The same pair can come up twice: when a device is plugged and a client
                    // registers before the task runs, both the Enumerate and the NotifyExisting
                    // job find it.
                    bool told = false;   // a registration hears of an interface once
                    for (const Announce& a : node->announced)
                        told = told || (a.registration == r.id && a.configuration == c && a.interface == interface);
                    if (told) continue;
                    Announce a{r.id, c, interface, ifd->interfaceClass, ifd->interfaceSubClass,
                               ifd->interfaceProtocol};
                    node->announced.push_back(a);
                    // Only queued here, because callbacks must run without the lock.
                    s.notices.push_back({r.callback, id, USBD_DYNA_ATTACH, a});
                }
            }
            // Counts every interface descriptor, matched or not, so the number does not depend on
            // who registered. Alternate settings have descriptors of their own and are counted
            // too.
            ++interface;
        }
    }
}

// Removes a node and everything behind it; the clients hear of each
// announced interface.  Lock held.
void removeNode(Stack& s, USBD_NODE_ID id) {
    auto it = s.nodes.find(id);
    if (it == s.nodes.end()) return;
    // The children are listed first, since the recursion erases from the map this loop walks over.
    std::vector<USBD_NODE_ID> children;
    for (const auto& [childId, child] : s.nodes)
        if (child.parent == id && childId != id) children.push_back(childId);
    // Children go before their hub, so the clients hear of the devices behind a hub before the hub
    // itself.
    for (USBD_NODE_ID c : children) removeNode(s, c);
    it = s.nodes.find(id);
    // The notice goes to registrations that still exist; one dropped since the attach hears
    // nothing.
    for (const Announce& a : it->second.announced)
        for (const Registration& r : s.registrations)
            if (r.id == a.registration) s.notices.push_back({r.callback, id, USBD_DYNA_REMOVE, a});
    // Pipes to the node are left alone. Their requests stay queued until the pipe is destroyed or
    // the request is aborted.
    s.plugged.erase(it->second.device);
    s.nodes.erase(it);
}

// Records the outcome and queues the request for its callback, which the stack's task runs later.
// The caller must take the request off its pipe, or drop the pipe.
void complete(Stack& s, USB_IRP* irp, int result, uint32_t actLen) {
    irp->result = result;
    irp->bfrList[0].actLen = actLen;
    s.done.push_back(irp);
}

// Moves the queued requests as far as the devices let them.  Lock held.
bool service(Stack& s, uint32_t now) {
    bool progress = false;
    for (auto& [handle, pipe] : s.pipes) {
        // Works from the front until the pipe is empty or the device refuses, so requests on one
        // pipe finish in the order they were queued.
        while (!pipe.irps.empty()) {
            Node* node = liveNode(s, pipe.node);
            // The device has gone; the requests wait for their pipe to be closed.
            if (node == nullptr || node->device == nullptr) break;
            USB_IRP* irp = pipe.irps.front();
            USB_BFR_LIST& b = irp->bfrList[0];
            uint32_t len = 0;
            UsbAnswer answer;
            node->device->SetNow(now);
            if ((pipe.address & USB_ENDPOINT_DIR_MASK) == 0) {
                answer = node->device->Out(pipe.address, b.pBfr, b.bfrLen);
                len = b.bfrLen;
            } else {
                answer = node->device->In(pipe.address, b.pBfr, b.bfrLen, &len);
                // The device reports the length itself, so it is held to the size of the buffer.
                if (len > b.bfrLen) len = b.bfrLen;
            }
            // The request stays at the front and is offered again whole. A refused pipe does not
            // hold up the others.
            if (answer == UsbAnswer::Nak) break;
            pipe.irps.pop_front();
            // A stall ends only this request, with length 0; the loop goes on with the next one.
            // An accepted OUT transfer counts as sent in full.
            complete(s, irp, answer == UsbAnswer::Ack ? OK : S_usbdLib_STALLED, answer == UsbAnswer::Ack ? len : 0);
            progress = true;
        }
    }
    return progress;
}

// Gives the wait in ticks: 1 while a live device has requests queued, else the time to the
// earliest wake tick, else for ever until a kick.
int nextWait(Stack& s, uint32_t now) {
    // A request a device naks is tried again every tick, as the controller
    // retries it every frame.
    for (const auto& [handle, pipe] : s.pipes)
        if (!pipe.irps.empty() && liveNode(s, pipe.node) != nullptr) return 1;
    uint32_t wake = 0;
    for (const auto& [id, node] : s.nodes) {
        if (node.device == nullptr) continue;
        uint32_t w = node.device->WakeTick();
        // Compared through a signed difference so that the order holds when the tick counter
        // wraps.
        if (w != 0 && (wake == 0 || int32_t(w - wake) < 0)) wake = w;
    }
    if (wake == 0) return WAIT_FOREVER;
    // With now at 0xFFFFFFFE and wake at 5 the difference is 7 ticks. A wake tick already past
    // gives 0, so the task goes round again at once.
    int32_t left = int32_t(wake - now);
    return left <= 0 ? 0 : left;
}

// Each round does the jobs, moves the transfers, takes over the queued results and picks the wait,
// all under the lock. It then gives the lock, runs the callbacks and sleeps.
int stackTask(long, long, long, long, long, long, long, long, long, long) {
    for (;;) {
        // These outlive the locked block, so the callbacks below can call back into the stack.
        std::deque<Notice> notices;
        std::deque<USB_IRP*> done;
        int wait;
        {
            Stack& s = st();
            semTake(s.lock, WAIT_FOREVER);
            const uint32_t now = tickGet();   // once a round: a second read would wait for the next tick
            // Jobs come before transfers, so a new device is read before any request is moved in
            // this round.
            while (!s.jobs.empty()) {
                Job job = s.jobs.front();
                s.jobs.pop_front();
                if (job.kind == JobKind::Enumerate) {
                    enumerate(s, job.id, nullptr, now);
                } else {
                    for (const Registration& r : s.registrations) {
                        // The registration is looked up by id because it may have been removed
                        // since the job was queued; then nothing happens.
                        if (r.id != job.id) continue;
                        std::vector<USBD_NODE_ID> ids;
                        for (const auto& [id, node] : s.nodes) ids.push_back(id);
                        Registration copy = r;
                        for (USBD_NODE_ID id : ids) enumerate(s, id, &copy, now);
                        break;
                    }
                }
            }
            // Repeated until a pass moves nothing, because a transfer on one pipe can make another
            // ready, as when an OUT command produces the data for an IN request.
            while (service(s, now)) {
            }
            // The swap empties the shared queues in one step; whatever is queued from now on
            // belongs to the next round.
            notices.swap(s.notices);
            done.swap(s.done);
            wait = nextWait(s, now);
            semGive(s.lock);
        }
        // Attach and removal notices go out before the completions of the same round.
        for (const Notice& n : notices)
            n.callback(n.node, n.action, n.what.configuration, n.what.interface, n.what.cls, n.what.sub,
                       n.what.proto);
        // The request is not touched after its callback, which may therefore free it or queue it
        // again. Without a callback the owner has only the result field to go by.
        for (USB_IRP* irp : done)
            if (irp->userCallback != nullptr) irp->userCallback(irp);
        if (!notices.empty() || !done.empty()) continue;   // callbacks may have queued more
        // A kick that came after the lock was given has left the semaphore full, so this take
        // returns at once and the work is not missed.
        semTake(st().work, wait);
    }
}

bool validClient(Stack& s, USBD_CLIENT_HANDLE client) { return s.clients.count(client) != 0; }

// The stack's task runs from the first client or controller on.
bool ensureTask(Stack& s) {
    // The callers hold the lock, so the task is started once.
    if (s.task != 0) return true;
    s.task = taskSpawn("tUsbdBus", kTaskPriority, 0, kTaskStack, stackTask);
    // A failed spawn is put back to 0 so that a later call can try again.
    if (s.task == TASK_ID(ERROR)) s.task = 0;
    return s.task != 0;
}

}  // namespace

// ---- simulation side -----------------------------------------------------------------------
struct UsbOhciFunction::Registers : BusDevice {
    uint8_t bytes[4096] = {};
    uint32_t read(uint32_t offset, int width) override {
        uint32_t v = 0;
        // Puts the byte at the lowest address on top. HcRevision 0x00000110 is stored as 10 01 00
        // 00, so a 32-bit read gives 0x10010000. Bytes beyond the registers read as 0xFF.
        for (int k = 0; k < width; ++k) v = v << 8 | (offset + uint32_t(k) < sizeof bytes ? bytes[offset + k] : 0xFF);
        return v;
    }
    void write(uint32_t offset, int width, uint32_t value) override {
        // HcRevision is read-only; the other registers keep what is written.
        for (int k = 0; k < width; ++k) {
            // Each byte is checked alone, so a write that starts below offset 4 still changes the
            // bytes from 4 on. The top byte of the value goes to the lowest address.
            uint32_t at = offset + uint32_t(k);
            if (at >= 4 && at < sizeof bytes) bytes[at] = uint8_t(value >> (8 * (width - 1 - k)));
        }
    }
};

UsbOhciFunction::UsbOhciFunction(uint32_t hcRevision)
    : PciFunction(kVendor, kDevice, 0x0C0310, 0x43), registers_(new Registers), hcRevision_(hcRevision) {
    for (int k = 0; k < 4; ++k) registers_->bytes[k] = uint8_t(hcRevision >> (8 * k));   // little-endian on PCI
    SetBar(0, 4096, false);
    SetInterruptPin(1);
    PciFunction::Write(0x10, 4, kPciMemBase);   // as the platform's configuration assigns it
    remap();
}

UsbOhciFunction::~UsbOhciFunction() {
    // The bus must let go of the registers before they are deleted.
    busUnmap(registers_);
    delete registers_;
}

void UsbOhciFunction::Write(int offset, int width, uint32_t value) {
    PciFunction::Write(offset, width, value);
    // True for any write that touches bytes 0x10 to 0x13, where BAR 0 lies, including a 2-byte
    // write at 0x12.
    if (offset < 0x14 && offset + width > 0x10) remap();
}

void UsbOhciFunction::remap() {
    busUnmap(registers_);
    // The low four bits of a memory BAR are flags, not address.
    const uint32_t bar = Read(0x10, 4) & ~0xFu;
    // 0x40F00000 on the PCI bus becomes 0x80F00000 for the processor. A BAR of 0 leaves the
    // registers unmapped.
    if (bar != 0) busMap(bar + kPciToLocal, 4096, registers_);
}

// Gives out two fixed descriptors, accepts each host-to-device request without acting on it, and
// stalls on the rest.
int UsbSimHub::Control(const UsbSetup& setup, uint8_t* data) {
    static const uint8_t device[18] = {18, 1, 0x10, 0x01, 9, 0, 0, 64, 0x34, 0x12, 0x01, 0x00, 0x00, 0x01, 0, 0, 0, 1};
    static const uint8_t config[25] = {9, 2, 25, 0, 1, 1, 0, 0xE0, 0,          // configuration
                                       9, 4, 0, 0, 1, 9, 0, 0, 0,              // interface: hub
                                       7, 5, 0x81, 3, 1, 0, 255};              // status change endpoint
    if (setup.requestType == USB_RT_DEV_TO_HOST && setup.request == USB_REQ_GET_DESCRIPTOR) {
        const uint8_t* src = nullptr;
        int size = 0;
        if (setup.value >> 8 == USB_DESCR_DEVICE) src = device, size = sizeof device;
        else if (setup.value == USB_DESCR_CONFIGURATION << 8) src = config, size = sizeof config;
        if (src == nullptr) return -1;
        // Sends no more than was asked for: the first read of the configuration gets 9 bytes,
        // which name the total of 25, and the second gets them all.
        int n = size < setup.length ? size : setup.length;
        std::memcpy(data, src, size_t(n));
        return n;
    }
    if ((setup.requestType & USB_RT_DEV_TO_HOST) == 0) return 0;   // configuration, features: accepted
    return -1;
}

bool usbSimPlug(UsbSimDevice* device, int port, UsbSimHub* hub) {
    if (device == nullptr || port < 1 || port > 4) return false;
    return withLock([&](Stack& s) {
        if (s.plugged.count(device) != 0) return false;
        USBD_NODE_ID parent = s.rootId;
        if (hub != nullptr) {
            auto it = s.plugged.find(hub);
            // A hub has to be plugged in itself before anything can go behind it.
            if (it == s.plugged.end()) return false;
            parent = it->second;
        }
        // A port is taken when another node has the same parent and port number; the root itself
        // is left out.
        for (const auto& [id, node] : s.nodes)
            if (node.parent == parent && node.port == port && id != s.rootId) return false;
        USBD_NODE_ID id = s.nextId++;
        Node node;
        node.device = device;
        node.parent = parent;
        node.port = port;
        s.nodes[id] = node;
        s.plugged[device] = id;
        if (s.attached) s.jobs.push_back({JobKind::Enumerate, id});   // else when the controller comes
        kick(s);
        return true;
    });
}

bool usbSimUnplug(UsbSimDevice* device) {
    return withLock([&](Stack& s) {
        auto it = s.plugged.find(device);
        if (it == s.plugged.end()) return false;
        // Takes everything behind a hub with it. The clients hear of it later, from the stack's
        // task.
        removeNode(s, it->second);
        kick(s);
        return true;
    });
}

bool usbSimPlugged(const UsbSimDevice* device) {
    return withLock([&](Stack& s) { return s.plugged.count(device) != 0; });
}

uint32_t usbSimNodeId(const UsbSimDevice* device) {
    return withLock([&](Stack& s) -> uint32_t {
        auto it = s.plugged.find(device);
        return it == s.plugged.end() ? 0 : it->second;
    });
}

void usbSimReset() {
    delete stackState;
    stackState = nullptr;
}

// ---- the controller ------------------------------------------------------------------------
STATUS usbHostAttachOhci() {
    int bus, dev, func;
    // The controller must be on the PCI bus before the stack can be attached.
    if (pciFindDevice(UsbOhciFunction::kVendor, UsbOhciFunction::kDevice, 0, &bus, &dev, &func) != OK)
        return fail(S_usbdLib_NOT_INITIALIZED);
    return withLock([&](Stack& s) {
        // A second attach succeeds and changes nothing, so the devices are not read again.
        if (s.attached) return OK;
        if (!ensureTask(s)) return fail(S_usbdLib_OUT_OF_RESOURCES);
        s.attached = true;
        // Devices plugged in earlier got no job at the time, so each one gets it now.
        for (const auto& [id, node] : s.nodes)
            if (id != s.rootId) s.jobs.push_back({JobKind::Enumerate, id});
        kick(s);
        return OK;
    });
}

STATUS usbHostAttachEhci() {
    // Starts nothing of its own: it succeeds only once usbHostAttachOhci has attached the stack.
    return withLock([&](Stack& s) { return s.attached ? OK : fail(S_usbdLib_NOT_INITIALIZED); });
}

// ---- clients --------------------------------------------------------------------------------
STATUS usbdClientRegister(const char* clientName, USBD_CLIENT_HANDLE* pClient) {
    if (pClient == nullptr) return fail(S_usbdLib_BAD_PARAM);
    return withLock([&](Stack& s) {
        // The task is there before the client gets a handle, so its callbacks have somewhere to
        // run.
        if (!ensureTask(s)) return fail(S_usbdLib_OUT_OF_RESOURCES);
        USBD_CLIENT_HANDLE h = s.nextId++;
        s.clients[h] = clientName != nullptr ? clientName : "";
        *pClient = h;
        return OK;
    });
}

STATUS usbdClientUnregister(USBD_CLIENT_HANDLE client) {
    return withLock([&](Stack& s) {
        if (!validClient(s, client)) return fail(S_usbdLib_BAD_HANDLE);
        for (auto it = s.pipes.begin(); it != s.pipes.end();) {
            if (it->second.client != client) {
                ++it;
                continue;
            }
            // Cancelled requests are still handed back through their callbacks, after the pipe
            // itself is gone.
            for (USB_IRP* irp : it->second.irps) complete(s, irp, S_usbdLib_IRP_CANCELED, 0);
            it = s.pipes.erase(it);
        }
        // With its registrations gone, the client gets no notice when a device is removed later.
        std::erase_if(s.registrations, [&](const Registration& r) { return r.client == client; });
        s.clients.erase(client);
        kick(s);
        return OK;
    });
}

STATUS usbdDynamicAttachRegister(USBD_CLIENT_HANDLE client, uint16_t deviceClass, uint16_t deviceSubClass,
                                 uint16_t deviceProtocol, bool, USBD_ATTACH_CALLBACK callback) {
    return withLock([&](Stack& s) {
        if (!validClient(s, client)) return fail(S_usbdLib_BAD_HANDLE);
        if (callback == nullptr) return fail(S_usbdLib_BAD_PARAM);
        uint32_t id = s.nextId++;
        s.registrations.push_back({id, client, deviceClass, deviceSubClass, deviceProtocol, callback});
        // Devices already plugged in are reported by the stack's task through the same callback,
        // not from within this call.
        s.jobs.push_back({JobKind::NotifyExisting, id});
        kick(s);
        return OK;
    });
}

STATUS usbdDynamicAttachUnRegister(USBD_CLIENT_HANDLE client, uint16_t deviceClass, uint16_t deviceSubClass,
                                   uint16_t deviceProtocol, USBD_ATTACH_CALLBACK callback) {
    return withLock([&](Stack& s) {
        auto it = std::find_if(s.registrations.begin(), s.registrations.end(), [&](const Registration& r) {
            // All five values must equal those registered; USBD_NOTIFY_ALL is compared here as a
            // plain value, not as a wildcard.
            return r.client == client && r.cls == deviceClass && r.sub == deviceSubClass && r.proto == deviceProtocol &&
                   r.callback == callback;
        });
        if (it == s.registrations.end()) return fail(S_usbdLib_BAD_PARAM);
        // The devices already announced get no removal notice.
        s.registrations.erase(it);
        return OK;
    });
}

// ---- control requests -------------------------------------------------------------------------
STATUS usbdVendorSpecific(USBD_CLIENT_HANDLE client, USBD_NODE_ID nodeId, uint8_t requestType, uint8_t request,
                          uint16_t value, uint16_t index, uint16_t length, uint8_t* pBfr, uint16_t* pActLen) {
    if (length > 0 && pBfr == nullptr) return fail(S_usbdLib_BAD_PARAM);
    return withLock([&](Stack& s) {
        if (!validClient(s, client)) return fail(S_usbdLib_BAD_HANDLE);
        Node* node = liveNode(s, nodeId);
        if (node == nullptr || node->device == nullptr) return fail(S_usbdLib_BAD_HANDLE);
        // Runs in the caller's task with the lock held, so the device's answer is complete on
        // return and the stack's own task waits meanwhile.
        int n = control(*node, tickGet(), requestType, request, value, index, length, pBfr);
        kick(s);   // the request may have given an IN endpoint something to send
        if (n < 0) return fail(S_usbdLib_STALLED);
        if (pActLen != nullptr) *pActLen = uint16_t(n);
        return OK;
    });
}

STATUS usbdDescriptorGet(USBD_CLIENT_HANDLE client, USBD_NODE_ID nodeId, uint8_t requestType, uint8_t descriptorType,
                         uint8_t descriptorIndex, uint16_t languageId, uint16_t bfrLen, uint8_t* pBfr,
                         uint16_t* pActLen) {
    // The value carries the type in its high byte and the index in the low one: type 2 with index
    // 1 gives 0x0201. The direction bit is added, so callers may leave it out.
    return usbdVendorSpecific(client, nodeId, uint8_t(requestType | USB_RT_DEV_TO_HOST), USB_REQ_GET_DESCRIPTOR,
                              uint16_t(descriptorType << 8 | descriptorIndex), languageId, bfrLen, pBfr, pActLen);
}

// Request type 0 is a standard request from the host to the device as a whole; it has no data
// stage.
STATUS usbdConfigurationSet(USBD_CLIENT_HANDLE client, USBD_NODE_ID nodeId, uint16_t configValue, uint32_t) {
    return usbdVendorSpecific(client, nodeId, 0, USB_REQ_SET_CONFIGURATION, configValue, 0, 0, nullptr, nullptr);
}

STATUS usbdInterfaceSet(USBD_CLIENT_HANDLE client, USBD_NODE_ID nodeId, uint16_t interfaceIndex,
                        uint16_t alternateSetting) {
    // The alternate setting travels in the value field and the interface in the index field, as
    // the USB standard lays the request down.
    return usbdVendorSpecific(client, nodeId, USB_RT_INTERFACE, USB_REQ_SET_INTERFACE, alternateSetting,
                              interfaceIndex, 0, nullptr, nullptr);
}

namespace {
// Set and clear share this path. A request for a hub's port is dealt with here, and any other goes
// to the device as a control request.
STATUS feature(USBD_CLIENT_HANDLE client, USBD_NODE_ID nodeId, uint8_t requestType, uint8_t request,
               uint16_t featureSel, uint16_t index) {
    return withLock([&](Stack& s) {
        if (!validClient(s, client)) return fail(S_usbdLib_BAD_HANDLE);
        Node* node = liveNode(s, nodeId);
        if (node == nullptr) return fail(S_usbdLib_BAD_HANDLE);
        // This also covers the root hub, which has no device to ask. An external hub qualifies
        // once enumeration has set its flag.
        if (node->hub && requestType == (USB_RT_CLASS | USB_RT_OTHER)) {
            // A hub's port: the stack is the hub driver.
            if (index < 1 || index > 4) return fail(S_usbdLib_BAD_PARAM);
            // Only a port reset has an effect, on the device at that port; other port features are
            // accepted and do nothing.
            if (request == USB_REQ_SET_FEATURE && featureSel == USB_HUB_FSEL_PORT_RESET) {
                for (auto& [id, child] : s.nodes)
                    if (child.parent == nodeId && child.port == index && id != s.rootId && child.device != nullptr)
                        child.device->PortReset();
            }
            kick(s);
            return OK;
        }
        // Only the root hub gets this far without a device, with a request that is not for a port.
        if (node->device == nullptr) return fail(S_usbdLib_BAD_HANDLE);
        int n = control(*node, tickGet(), requestType, request, featureSel, index, 0, nullptr);
        kick(s);
        return n < 0 ? fail(S_usbdLib_STALLED) : OK;
    });
}
}  // namespace

STATUS usbdFeatureSet(USBD_CLIENT_HANDLE client, USBD_NODE_ID nodeId, uint8_t requestType, uint16_t featureSel,
                      uint16_t index) {
    return feature(client, nodeId, requestType, USB_REQ_SET_FEATURE, featureSel, index);
}

STATUS usbdFeatureClear(USBD_CLIENT_HANDLE client, USBD_NODE_ID nodeId, uint8_t requestType, uint16_t featureSel,
                        uint16_t index) {
    return feature(client, nodeId, requestType, USB_REQ_CLEAR_FEATURE, featureSel, index);
}

STATUS usbdNodeInfoGet(USBD_CLIENT_HANDLE client, USBD_NODE_ID nodeId, USBD_NODE_INFO* pNodeInfo, uint16_t infoLen) {
    // The buffer must hold the whole structure; it is not filled in part.
    if (pNodeInfo == nullptr || infoLen < sizeof(USBD_NODE_INFO)) return fail(S_usbdLib_BAD_PARAM);
    return withLock([&](Stack& s) {
        if (!validClient(s, client)) return fail(S_usbdLib_BAD_HANDLE);
        Node* node = liveNode(s, nodeId);
        if (node == nullptr) return fail(S_usbdLib_BAD_HANDLE);
        pNodeInfo->nodeType = node->hub ? USB_NODETYPE_HUB : USB_NODETYPE_DEVICE;
        pNodeInfo->nodeSpeed = USB_SPEED_FULL;
        // For the root hub both parent and port are 0, a value no node id has at the start of the
        // count.
        pNodeInfo->parentHubId = node->parent;
        pNodeInfo->parentHubPort = uint16_t(node->port);
        pNodeInfo->rootId = s.rootId;
        return OK;
    });
}

// ---- pipes ------------------------------------------------------------------------------------
STATUS usbdPipeCreate(USBD_CLIENT_HANDLE client, USBD_NODE_ID nodeId, uint16_t endpoint, uint16_t, uint16_t,
                      uint16_t transferType, uint16_t direction, uint16_t, uint32_t, uint16_t,
                      USBD_PIPE_HANDLE* pPipe) {
    // Control transfers have no pipe; they go through usbdVendorSpecific.
    if (pPipe == nullptr || transferType == USB_XFRTYPE_CONTROL || transferType > USB_XFRTYPE_INTERRUPT)
        return fail(S_usbdLib_BAD_PARAM);
    return withLock([&](Stack& s) {
        if (!validClient(s, client)) return fail(S_usbdLib_BAD_HANDLE);
        Node* node = liveNode(s, nodeId);
        if (node == nullptr || node->device == nullptr) return fail(S_usbdLib_BAD_HANDLE);
        // Joins the endpoint number and direction as a descriptor does: endpoint 1 read by the
        // host becomes 0x81.
        uint8_t address = uint8_t((endpoint & 0x0F) | (direction == USB_DIR_IN ? USB_ENDPOINT_DIR_MASK : 0));
        USBD_PIPE_HANDLE h = s.nextId++;
        s.pipes[h] = Pipe{client, nodeId, address, transferType, {}};
        *pPipe = h;
        return OK;
    });
}

STATUS usbdPipeDestroy(USBD_CLIENT_HANDLE client, USBD_PIPE_HANDLE pipe) {
    return withLock([&](Stack& s) {
        auto it = s.pipes.find(pipe);
        // A pipe that belongs to another client is answered like one that does not exist.
        if (it == s.pipes.end() || it->second.client != client) return fail(S_usbdLib_BAD_HANDLE);
        for (USB_IRP* irp : it->second.irps) complete(s, irp, S_usbdLib_IRP_CANCELED, 0);
        s.pipes.erase(it);
        kick(s);
        return OK;
    });
}

STATUS usbdTransfer(USBD_CLIENT_HANDLE client, USBD_PIPE_HANDLE pipe, USB_IRP* irp) {
    // One request carries one buffer, and the buffer may be absent only when its length is 0.
    if (irp == nullptr || irp->bfrCount != 1 || (irp->bfrList[0].bfrLen > 0 && irp->bfrList[0].pBfr == nullptr))
        return fail(S_usbdLib_BAD_PARAM);
    return withLock([&](Stack& s) {
        auto it = s.pipes.find(pipe);
        if (it == s.pipes.end() || it->second.client != client) return fail(S_usbdLib_BAD_HANDLE);
        Pipe& p = it->second;
        const bool in = (p.address & USB_ENDPOINT_DIR_MASK) != 0;
        // The packet type in the request must agree with the direction the pipe was opened for.
        if ((irp->bfrList[0].pid == USB_PID_IN) != in) return fail(S_usbdLib_BAD_PARAM);
        Node* node = liveNode(s, p.node);
        if (node == nullptr || node->device == nullptr) return fail(S_usbdLib_DEVICE_GONE);
        // A request may be queued only once over all pipes, since its result and length fields can
        // hold one outcome. It is free again when the task takes it from `done`, so its own
        // callback may queue it anew.
        for (const auto& [h, other] : s.pipes)
            for (USB_IRP* queued : other.irps)
                if (queued == irp) return fail(S_usbdLib_IRP_BUSY);
        for (USB_IRP* queued : s.done)
            if (queued == irp) return fail(S_usbdLib_IRP_BUSY);
        // Reads as busy until complete() puts the real outcome in its place.
        irp->result = S_usbdLib_IRP_BUSY;
        irp->bfrList[0].actLen = 0;
        // Only the pointer is queued, so the request and its buffer must stay in place until it is
        // completed.
        p.irps.push_back(irp);
        kick(s);
        return OK;
    });
}

STATUS usbdTransferAbort(USBD_CLIENT_HANDLE client, USBD_PIPE_HANDLE pipe, USB_IRP* irp) {
    return withLock([&](Stack& s) {
        auto it = s.pipes.find(pipe);
        if (it == s.pipes.end() || it->second.client != client) return fail(S_usbdLib_BAD_HANDLE);
        auto& q = it->second.irps;
        auto at = std::find(q.begin(), q.end(), irp);
        // A request that has already finished is no longer on the pipe, so it cannot be aborted
        // and keeps its own result.
        if (at == q.end()) return fail(S_usbdLib_BAD_PARAM);
        q.erase(at);
        // The cancelled request still goes through its callback, on the stack's task.
        complete(s, irp, S_usbdLib_IRP_CANCELED, 0);
        kick(s);
        return OK;
    });
}
