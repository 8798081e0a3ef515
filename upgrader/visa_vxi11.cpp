// TCPIP[n]::host[::device]::INSTR: a VXI-11 link on the host's core program,
// found through the host's port mapper.  END goes with the last piece of a
// write; the lock is the link's device_lock, not waited for.
#include <rpc/rpc.h>

#include <algorithm>
#include <cstring>

#include "upgrader/visa_session.h"
#include "vxi11.h"

namespace visa {
namespace {

// FLAG_ values are bits set in a request, REASON_ values are bits tested in a read reply, and
// ERROR_ values are whole codes compared for equality.
constexpr long FLAG_WAIT_LOCK = 1;
constexpr long FLAG_END = 8;
constexpr long FLAG_TERMCHAR_SET = 128;
constexpr long REASON_CHR = 2;
constexpr long REASON_END = 4;
constexpr long ERROR_LOCKED = 11;
constexpr long ERROR_NOT_LOCKED = 12;
constexpr long ERROR_IO_TIMEOUT = 15;
// Beyond the link's own I/O time-out, how long the RPC waits for its reply.
constexpr unsigned RPC_MARGIN_MS = 10000;
// The RPC reply's wait for the infinite time-out (and the link's I/O
// time-out then): a day.
constexpr unsigned LONGEST_MS = 86400000;

// Maps the error field of a reply. A null reply has no such field, so callers test for that first
// and report VI_ERROR_CONN_LOST.
ViStatus device_status(long error) {
    switch (error) {
        case 0: return VI_SUCCESS;
        case ERROR_LOCKED: return VI_ERROR_RSRC_LOCKED;
        case ERROR_NOT_LOCKED: return VI_ERROR_SESN_NLOCKED;
        case ERROR_IO_TIMEOUT: return VI_ERROR_TMO;
        default: return VI_ERROR_IO;
    }
}

// Owns both the RPC client and the link from construction on; the destructor gives both back.
class Vxi11Session final : public Session {
public:
    Vxi11Session(CLIENT* client, Device_Link link, unsigned long max_receive)
        : client_(client), link_(link), max_receive_(std::clamp<unsigned long>(max_receive, 1, VXI11_MAX_DATA)) {}

    ~Vxi11Session() override {
        // An earlier call may have left a wait of up to a day on the client; this cuts it to the
        // margin alone. The link goes before the client, since destroying it is itself a call
        // through that client.
        set_rpc_timeout(0);
        destroy_link_1(&link_, client_);
        clnt_destroy(client_);
    }

    uint16_t interface_type() const override { return VI_INTF_TCPIP; }

    ViStatus lock(ViUInt32 timeout_ms) override {
        // A zero time-out leaves the wait flag off, so a lock held elsewhere is reported at once,
        // still as VI_ERROR_TMO.
        Device_LockParms p{link_, timeout_ms ? FLAG_WAIT_LOCK : 0, io_timeout(timeout_ms)};
        set_rpc_timeout(p.lock_timeout);
        Device_Error* r = device_lock_1(&p, client_);
        if (r == nullptr) return VI_ERROR_CONN_LOST;
        // A lock another link holds, not freed within the lock's time-out.
        return r->error == ERROR_LOCKED ? VI_ERROR_TMO : device_status(r->error);
    }

    ViStatus unlock() override {
        set_rpc_timeout(0);
        Device_Error* r = device_unlock_1(&link_, client_);
        return r == nullptr ? VI_ERROR_CONN_LOST : device_status(r->error);
    }

    ViStatus write(const uint8_t* data, std::size_t count, std::size_t* written) override {
        *written = 0;
        // The body runs at least once, so a count of 0 still sends one empty write, with END if
        // send_end is set.
        do {
            std::size_t piece = std::min<std::size_t>(count - *written, max_receive_);
            // With a limit of 1024, 2500 bytes go as 1024, 1024 and 452, and just the 452 can
            // carry END. If the device accepts 400 of those, the remaining 52 go in another round,
            // again marked last.
            bool last = *written + piece == count;
            Device_WriteParms p{};
            p.lid = link_;
            p.io_timeout = io_timeout(io.timeout_ms);
            p.flags = last && io.send_end ? FLAG_END : 0;
            p.data.data_len = static_cast<u_int>(piece);
            p.data.data_val = const_cast<char*>(reinterpret_cast<const char*>(data + *written));
            set_rpc_timeout(p.io_timeout);
            Device_WriteResp* r = device_write_1(&p, client_);
            if (r == nullptr) return VI_ERROR_CONN_LOST;
            if (r->error != 0) return device_status(r->error);
            // An accepted size above the piece would push *written past count, and zero progress
            // on a non-empty piece would repeat forever.
            if (r->size > piece || (r->size == 0 && piece > 0)) return VI_ERROR_IO;
            *written += r->size;
        } while (*written < count);
        return VI_SUCCESS;
    }

    // Gathers replies until one ends the message, fails or fills the buffer. A count of 0 returns
    // VI_SUCCESS_MAX_CNT without any call.
    ViStatus read(uint8_t* data, std::size_t count, std::size_t* got) override {
        *got = 0;
        while (*got < count) {
            Device_ReadParms p{};
            p.lid = link_;
            p.requestSize = static_cast<u_long>(std::min<std::size_t>(count - *got, VXI11_MAX_DATA));
            p.io_timeout = io_timeout(io.timeout_ms);
            p.flags = io.termchar_enabled ? FLAG_TERMCHAR_SET : 0;
            p.termChar = static_cast<char>(io.termchar);
            set_rpc_timeout(p.io_timeout);
            Device_ReadResp* r = device_read_1(&p, client_);
            if (r == nullptr) return VI_ERROR_CONN_LOST;
            ViStatus s = take(*r, p.requestSize, data, got);
            // The reply's data buffer was allocated while decoding, so it is freed each round,
            // after take() has copied from it.
            xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char*>(r));
            if (s != VI_SUCCESS_MAX_CNT || *got == count) return s;
        }
        return VI_SUCCESS_MAX_CNT;
    }

private:
    // Copies a read reply's bytes; its status (MAX_CNT: read on).
    static ViStatus take(const Device_ReadResp& r, u_long asked, uint8_t* data, std::size_t* got) {
        // A reply larger than the request is a broken server, not data.
        if (r.data.data_len > asked) return VI_ERROR_IO;
        std::memcpy(data + *got, r.data.data_val, r.data.data_len);
        *got += r.data.data_len;
        // Checked after the copy, so bytes that arrive along with an error such as a time-out
        // still count in *got.
        if (r.error != 0) return device_status(r.error);
        // END outranks the termination character when a reply gives both reasons.
        if (r.reason & REASON_END) return VI_SUCCESS;
        if (r.reason & REASON_CHR) return VI_SUCCESS_TERM_CHAR;
        return VI_SUCCESS_MAX_CNT;
    }

    static u_long io_timeout(ViUInt32 ms) { return ms == VI_TMO_INFINITE ? LONGEST_MS : ms; }

    // The setting stays on the client until changed, so it is made before each call whose wait
    // matters. Capping before adding the margin keeps the sum small. For 2500 ms the total is
    // 12500, giving 12 s and 500000 us.
    void set_rpc_timeout(u_long ms) {
        u_long total = std::min<u_long>(ms, LONGEST_MS) + RPC_MARGIN_MS;
        timeval tv{static_cast<time_t>(total / 1000), static_cast<suseconds_t>(total % 1000 * 1000)};
        clnt_control(client_, CLSET_TIMEOUT, reinterpret_cast<char*>(&tv));
    }

    CLIENT* client_;
    Device_Link link_;
    unsigned long max_receive_;
};

}  // namespace

ViStatus open_vxi11_session(const Resource& resource, std::unique_ptr<Session>* out) {
    CLIENT* client = clnt_create(resource.host.c_str(), DEVICE_CORE, DEVICE_CORE_VERSION, "tcp");
    if (client == nullptr) return VI_ERROR_RSRC_NFOUND;
    Create_LinkParms p{};
    p.clientId = static_cast<long>(getpid());
    p.lockDevice = 0;
    p.lock_timeout = 0;
    p.device = const_cast<char*>(resource.device.c_str());
    Create_LinkResp* r = create_link_1(&p, client);
    // No session exists yet to own the client, so it is destroyed here; past this point the
    // session does that.
    if (r == nullptr || r->error != 0) {
        clnt_destroy(client);
        return VI_ERROR_RSRC_NFOUND;
    }
    *out = std::make_unique<Vxi11Session>(client, r->lid, r->maxRecvSize);
    return VI_SUCCESS;
}

}  // namespace visa
