// Program download into the front panel's processor: the image is checked
// as a whole before the first byte goes out, then sent record by record,
// each answered by the processor's loader.
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <new>

#include "platform/iolib.h"
#include "src/fpanel/keyboard/IntelHexFormatDefs.h"
#include "src/fpanel/keyboard/fpanelDrv_private.h"
#include "src/utils/logging.h"

namespace {

constexpr int kReplyTimeoutSec = 2;
constexpr int kMaxRefusals = 3;

int hexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte of the two hex digits at p (both checked by the caller).
int hexByte(const uint8_t* p) { return hexDigit(p[0]) * 16 + hexDigit(p[1]); }

// One line to the loader and its verdict; 0 or FP_DRV_NO_REPLY.
int fpanelDrv_fwUpdateSend(FPanelDrvInst_t* drv, const uint8_t* line, int length, uint8_t* reply, int timeoutSec) {
    return fpanelDrv_exchange(drv, reinterpret_cast<const char*>(line), size_t(length), RESP_UPD_READY, reply, 1,
                              timeoutSec);
}

int download(FPanelDrvInst_t* drv, const uint8_t* image, int length, FP_DRV_UPD_TYPE type) {
    uint8_t reply = 0;
    if (type == UPDATE_NORMAL) {
        static const uint8_t reqFWDownload[2] = {uint8_t(FUNC_FW_DOWNLOAD), '\n'};
        int r = fpanelDrv_fwUpdateSend(drv, reqFWDownload, 2, &reply, kReplyTimeoutSec);
        if (r != FP_DRV_OK || reply != RESP_UPD_READY) {
            vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_fwDownload(): FUNC_FW_DOWNLOAD failed.\n");
            return r != FP_DRV_OK ? FP_DRV_NO_REPLY : FP_DRV_UPDATE_FAILED;
        }
    }
    int refusals = 0;
    for (int pos = 0; pos < length;) {
        const int n = hexByte(image + pos + 1);
        const int sendLength = inhx8mRecordLength(n) - 1;   // up to the line feed that replaced the CR
        for (;;) {
            if (fpanelDrv_fwUpdateSend(drv, image + pos, sendLength, &reply, kReplyTimeoutSec) != FP_DRV_OK) {
                vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_fwDownload(): update error.\n");
                return FP_DRV_NO_REPLY;
            }
            if (reply == RESP_UPD_READY) break;
            if (reply == RESP_UPD_FINISHED) return FP_DRV_OK;
            if (++refusals >= kMaxRefusals) {
                vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_fwDownload(): update failure. Recovery needed.\n");
                return FP_DRV_RECOVERY_NEEDED;
            }
        }
        pos += inhx8mRecordLength(n);
    }
    return FP_DRV_OK;
}

// Holds the guard for the whole download: no other exchange interleaves.
int fpanelDrv_fwDownload(FPanelDrvInst_t* drv, const uint8_t* image, int length, FP_DRV_UPD_TYPE type) {
    fpanelDrv_take(drv);
    int r = download(drv, image, length, type);
    fpanelDrv_give(drv);
    return r;
}

struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// A record is touched only when it lies wholly inside the image: its count,
// address, type, data and checksum are hex digits and it ends in CR LF (or
// in LF LF, a record this check has converted before).
int fpanelDrv_validateImage(uint8_t* image, int length) {
    if (image == nullptr || length <= 0) {
        vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_validateImage() missing EOF record, wrong file format ?\n");
        return 1;
    }
    bool eofMet = false;
    for (int pos = 0; pos < length;) {
        uint8_t* rec = image + pos;
        const int left = length - pos;
        if (eofMet) {
            vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_validateImage() EOF record too early\n");
            return 1;
        }
        if (rec[0] != ':') {
            vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_validateImage() missing colon, wrong file format ?\n");
            return 1;
        }
        if (left < inhx8mRecordLength(0) || hexDigit(rec[1]) < 0 || hexDigit(rec[2]) < 0) {
            vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_validateImage() record truncated at offset %d\n", pos);
            return 1;
        }
        const int n = hexByte(rec + 1);
        const int recLength = inhx8mRecordLength(n);
        if (recLength > left) {
            vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_validateImage() record truncated at offset %d\n", pos);
            return 1;
        }
        const int csumAt = INHX8M_HDR_LEN + 2 * n;
        for (int i = 1; i < csumAt + 2; ++i) {
            if (hexDigit(rec[i]) < 0) {
                vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_validateImage() invalid hex digit at offset %d\n",
                               pos + i);
                return 1;
            }
        }
        if ((rec[csumAt + 2] != '\r' && rec[csumAt + 2] != '\n') || rec[csumAt + 3] != '\n') {
            vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_validateImage() missing CR LF at offset %d\n", pos);
            return 1;
        }
        int sum = 0;
        for (int i = 0; i < n + 4; ++i) sum += hexByte(rec + 1 + 2 * i);
        const int expected = (0x100 - (sum & 0xFF)) & 0xFF;
        const int csum = hexByte(rec + csumAt);
        if (csum != expected) {
            vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_validateImage() invalid csum (0x%X, 0x%X)\n",
                           unsigned(csum), unsigned(expected));
            return 1;
        }
        if (hexByte(rec + 7) == INHX8M_EOF_RECORD) eofMet = true;
        rec[csumAt + 2] = '\n';
        pos += recLength;
    }
    if (!eofMet) {
        vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_validateImage() missing EOF record, wrong file format ?\n");
        return 1;
    }
    return 0;
}

int fpanelDrv_fwUpdate(FPanelDrvInst_t* drv, uint8_t* image, int length, FP_DRV_UPD_TYPE type) {
    if (fpanelDrv_validateImage(image, length) != 0) return FP_DRV_UPDATE_FAILED;
    vantor1_printf(logLevelInfo, "FP_DRV: fpanelDrv_fwUpdate(): Starting FP image download\n");
    if (fpanelDrv_fwDownload(drv, image, length, type) != FP_DRV_OK) {
        vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_fwUpdate(): FP download failed.\n");
        return FP_DRV_UPDATE_FAILED;
    }
    vantor1_printf(logLevelInfo, "FP_DRV: fpanelDrv_fwUpdate(): FP download ok.\n");
    return FP_DRV_OK;
}

int fpanelDrv_fwUpdateFromFile(FPanelDrvInst_t* drv, const char* fileName, FP_DRV_UPD_TYPE type) {
    if (fileName == nullptr || fileName[0] == '\0') {
        vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_fwUpdateFromFile(): Invalid filename.\n");
        return FP_DRV_INVALID_ARG;
    }
    FileCloser file{ioOpen(fileName, O_RDONLY)};
    if (file.fd < 0) {
        vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_fwUpdateFromFile(): Failed to open file '%s'.\n", fileName);
        return FP_DRV_UPDATE_FAILED;
    }
    const off_t size = ::lseek(file.fd, 0, SEEK_END);
    if (size < 0 || size > 0x7FFFFFFF || ::lseek(file.fd, 0, SEEK_SET) != 0) {
        vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_fwUpdateFromFile(): Failed to get file size.\n");
        return FP_DRV_UPDATE_FAILED;
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(size) + 1]);
    if (!buffer) {
        vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_fwUpdateFromFile(): Failed to allocate buffer.\n");
        return FP_DRV_UPDATE_FAILED;
    }
    ssize_t got = 0;
    {
        KernelBlockingScope reading(HostCall::Bounded);
        got = ::read(file.fd, buffer.get(), size_t(size));
    }
    if (got != ssize_t(size)) {
        vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_fwUpdateFromFile(): Error reading file.\n");
        return FP_DRV_UPDATE_FAILED;
    }
    ::close(file.fd);
    file.fd = -1;
    if (fpanelDrv_validateImage(buffer.get(), int(size)) != 0) return FP_DRV_UPDATE_FAILED;
    vantor1_printf(logLevelInfo, "FP_DRV: fpanelDrv_fwUpdateFromFile(): Starting FP image download ('%s')\n",
                   fileName);
    if (fpanelDrv_fwDownload(drv, buffer.get(), int(size), type) != FP_DRV_OK) {
        vantor1_printf(logLevelFault, "FP_DRV: fpanelDrv_fwUpdateFromFile(): FP download failed.\n");
        return FP_DRV_UPDATE_FAILED;
    }
    vantor1_printf(logLevelInfo, "FP_DRV: fpanelDrv_fwUpdateFromFile(): FP download ok.\n");
    return FP_DRV_OK;
}
