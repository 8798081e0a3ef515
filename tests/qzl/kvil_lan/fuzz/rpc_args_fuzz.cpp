// Fuzz target: the argument decoders of the RPC server (VXI-11 and the older
// LAN protocol).  The first byte picks the record, the rest is its XDR
// form.  A decoded record must keep within the server's maxima (data up to
// 131072 bytes, device names up to 255, callback handles up to 40), and
// freeing it must release all it allocated.
#include <rpc/rpc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lan_rpc.h"
#include "vxi11.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Inclusive limits: 131072 data bytes pass, 131073 would abort the run.
constexpr u_int MAX_DATA = 131072, MAX_DEVICE = 255, MAX_HANDLE = 40;

template <class T, class F>
void decode(const std::uint8_t* data, std::size_t size, F xdrFn, void (*verify)(const T&)) {
    // A copy of exactly the input's size, since xdrmem_create wants a writable pointer; under a
    // memory checker, a read beyond the input leaves the allocation and shows.
    std::vector<char> buf(data, data + size);
    XDR x;
    xdrmem_create(&x, buf.data(), u_int(buf.size()), XDR_DECODE);
    // Must start zeroed: the XDR filters allocate only where they find a null pointer, and
    // xdr_free skips pointers that a failed decode never reached.
    T rec{};
    // Only a complete record is checked. xdr_bytes stores the length before comparing it with the
    // maximum, so a refused record may still hold one that is too large.
    if (xdrFn(&x, &rec)) verify(rec);
    // Runs after a failed decode too, since fields before the failing one may already own memory.
    xdr_free(reinterpret_cast<xdrproc_t>(xdrFn), reinterpret_cast<char*>(&rec));
    xdr_destroy(&x);
}

// strlen stops at the first zero byte, so a name with one inside counts only up to it.
void deviceName(const char* s) { check(s != nullptr && std::strlen(s) <= MAX_DEVICE); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t pick = data[0];
    ++data;
    --size;
    // Every byte value lands on a case: 200 % 14 is 4, Device_EnableSrqParms. A new case needs a
    // larger modulus, which changes the record that a saved input picks.
    switch (pick % 14) {
    case 0:
        decode<Create_LinkParms>(data, size, xdr_Create_LinkParms, [](const Create_LinkParms& r) { deviceName(r.device); });
        break;
    case 1:
        decode<Device_WriteParms>(data, size, xdr_Device_WriteParms,
                                  [](const Device_WriteParms& r) { check(r.data.data_len <= MAX_DATA); });
        break;
    case 2:
        // No length to verify here; the run still exercises decoding and freeing.
        decode<Device_ReadParms>(data, size, xdr_Device_ReadParms, [](const Device_ReadParms&) {});
        break;
    case 3:
        decode<Device_GenericParms>(data, size, xdr_Device_GenericParms, [](const Device_GenericParms&) {});
        break;
    case 4:
        decode<Device_EnableSrqParms>(data, size, xdr_Device_EnableSrqParms,
                                      [](const Device_EnableSrqParms& r) { check(r.handle.handle_len <= MAX_HANDLE); });
        break;
    case 5:
        decode<Device_DocmdParms>(data, size, xdr_Device_DocmdParms,
                                  [](const Device_DocmdParms& r) { check(r.data_in.data_in_len <= MAX_DATA); });
        break;
    case 6:
        decode<Device_RemoteFunc>(data, size, xdr_Device_RemoteFunc, [](const Device_RemoteFunc&) {});
        break;
    case 7:
        decode<Device_LockParms>(data, size, xdr_Device_LockParms, [](const Device_LockParms&) {});
        break;
    case 8:
        decode<Lan_ConnectParms>(data, size, xdr_Lan_ConnectParms, [](const Lan_ConnectParms& r) { deviceName(r.device); });
        break;
    case 9:
        decode<Lan_WriteParms>(data, size, xdr_Lan_WriteParms,
                               [](const Lan_WriteParms& r) { check(r.data.data_len <= MAX_DATA); });
        break;
    case 10:
        decode<Lan_ReadParms>(data, size, xdr_Lan_ReadParms, [](const Lan_ReadParms&) {});
        break;
    case 11:
        decode<Lan_DocmdParms>(data, size, xdr_Lan_DocmdParms,
                               [](const Lan_DocmdParms& r) { check(r.data.data_len <= MAX_DATA); });
        break;
    case 12:
        decode<Lan_CbParms>(data, size, xdr_Lan_CbParms,
                            [](const Lan_CbParms& r) { check(r.handle.handle_len <= MAX_HANDLE); });
        break;
    case 13:
        decode<Lan_SetIntrParms>(data, size, xdr_Lan_SetIntrParms, [](const Lan_SetIntrParms&) {});
        break;
    }
    return 0;
}
