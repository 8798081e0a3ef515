// The input a command-language switch carries over: what the controller
// wrote behind the message that selects an old-model language, which the
// SCPI handle had received and not parsed when the switch stopped it.  The
// old-model handle takes it before any byte of the chip's, so a message in
// the same write as the switch runs in the new language, as one written
// after it does; the chip holds its next byte off meanwhile.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "qzl/qvib/qvib_internal.h"
#include "src/utils/logging.h"

namespace qvib {

namespace {

// A carried byte and whether END came with it.
struct CarriedByte {
    Qzl_UInt8 byte;
    bool end;
};

// Guards the carried bytes and the feed's state below; held only to read
// or change them, never across a call out of this file (the bus layer fed
// a byte sends its message to a task and releases the holdoff).
std::mutex carryLock;
std::vector<CarriedByte> carried;
std::size_t nextCarried = 0;
Qvib_Handle* feedingHandle = nullptr;   // while it is fed
bool released = false;                  // the bus layer has asked for the next byte
// From the switch until the bus layer releases the holdoff of the last
// carried byte: what the chip brings waits behind the carried bytes.  Read
// by the interrupt service without the lock.
std::atomic<bool> active{false};

std::size_t left() { return carried.size() - nextCarried; }

void forget() {
    carried.clear();
    nextCarried = 0;
    active = false;
}

// The bytes left, for a log line: printable ones as they are, others \xNN.
void logDropped(const char* why) {
    char shown[4 * 24 + 1] = {};
    std::size_t at = 0;
    for (std::size_t i = nextCarried; i < carried.size() && at + 4 < sizeof shown; ++i) {
        const Qzl_UInt8 c = carried[i].byte;
        at += std::size_t(c >= 0x20 && c < 0x7F ? std::snprintf(shown + at, sizeof shown - at, "%c", c)
                                               : std::snprintf(shown + at, sizeof shown - at, "\\x%02X", c));
    }
    vantor1_printf(logLevelFault, "GPIB: %zu bytes written behind the language switch dropped, %s: \"%s\"\n", left(),
                   why, shown);
}

void dropLocked(const char* why) {
    if (left() > 0) logDropped(why);
    forget();
}

// One byte into the 652/653 bus layer as its input routine hands it on
// (qvbi_buff_65X); a line feed with END and no message begun is ignored.
void byteTo65x(Qvib_Handle* h, const CarriedByte& b) {
    if (!b.end) return lang().byteIn65x(h, b.byte);
    if (b.byte == '\n' && !lang().receivingData()) {
        std::lock_guard<std::mutex> guard(carryLock);
        released = true;
        return;
    }
    lang().lastByteIn65x(h, b.byte);
}

// The service once more for what the chip brought while the carried bytes
// were taken.
void serveHeldByte(Qvib_Handle* h) {
    int key = intLock();
    if (lang().currentLang() == 1)
        KMCB_srvc_651(reinterpret_cast<long>(h));
    else
        KMCB_srvc_65x(reinterpret_cast<long>(h));
    intUnlock(key);
}

// Feeds carried bytes, with the chip masked, for as long as the bus layer
// takes them: all of them in the 651, which holds nothing off; in the
// 652/653 up to a byte it holds off (a message's end), the rest at its
// release.  Once none is left and the bus layer takes more, the chip's
// bytes follow.
void feed(Qvib_Handle* h) {
    const bool in651 = lang().currentLang() == 1;
    maskChip(h);
    {
        std::lock_guard<std::mutex> guard(carryLock);
        feedingHandle = h;
        released = true;
    }
    for (;;) {
        CarriedByte b{};
        {
            std::lock_guard<std::mutex> guard(carryLock);
            if (!active || left() == 0 || !(in651 || released)) break;
            released = false;
            b = carried[nextCarried++];
        }
        // As the service takes a byte of the chip's (byteIn65): a response
        // not taken goes first.
        if (!in651) {
            lang().outputClear65x();
            byteTo65x(h, b);
        } else if (b.byte != 0 || !b.end) {
            lang().outputClear651();
            lang().byteIn651(h, b.byte);
        }
    }
    bool done;
    {
        std::lock_guard<std::mutex> guard(carryLock);
        feedingHandle = nullptr;
        done = left() == 0 && (in651 || released);
        if (done) forget();
    }
    unmaskChip(h);
    if (done) serveHeldByte(h);
}

}  // namespace

void carryUnparsedInput(Qvib_Handle* h) {
    std::vector<CarriedByte> bytes;
    auto take = [&](const Qzl_UInt16* from, const Qzl_UInt16* to) {
        for (const Qzl_UInt16* p = from; p < to; ++p) {
            if (lex_isData(*p)) bytes.push_back({Qzl_UInt8(*p), false});
            else if (*p == LEX_NL_END) bytes.push_back({'\n', true});
            else if (*p == LEX_END && !bytes.empty()) bytes.back().end = true;
        }
    };
    take(h->getChPtr, h->getChPtr + (h->getChCount > 0 ? h->getChCount : 0));
    take(h->biStruct->buffer, h->biStruct->ptr);
    std::lock_guard<std::mutex> guard(carryLock);
    forget();
    carried = std::move(bytes);
    active = !carried.empty();
}

bool carryingInput() { return active; }

bool carriedRelease(Qvib_Handle* h) {
    if (!active || intContext()) return false;
    std::unique_lock<std::mutex> guard(carryLock);
    if (feedingHandle == h) {
        released = true;
        return true;
    }
    if (left() > 0) {
        guard.unlock();
        feed(h);
        return true;
    }
    // The last carried message is parsed: the chip's bytes follow.
    forget();
    guard.unlock();
    aux(h, AUX_RHDF);
    serveHeldByte(h);
    return true;
}

void dropCarriedInput(const char* why) {
    std::lock_guard<std::mutex> guard(carryLock);
    dropLocked(why);
}

}  // namespace qvib

void qvib_serveCarriedInput(Qvib_Handle* h) {
    if (qvib_isOpen(h) && qvib::active) qvib::feed(h);
}
