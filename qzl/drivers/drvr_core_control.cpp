// Control and status requests: an array whose word 0 is the request code.
#include "qzl/drivers/drvr_assert.h"
#include "qzl/drivers/drvr_core.h"
#include "qzl/drivers/mepe.h"

namespace {

// Runs `work` inside the driver with the given operation locks.
template <typename Work>
std::int32_t inDriver(Drvr_Core* h, std::int32_t locks, std::int32_t op, Work work) {
    // Passing true asks drvr_coreEnterDriver to come back still holding the handle lock. `work`
    // gets the flag by reference, because a handler may drop and retake that lock while it runs.
    bool locked = true;
    // A failed entry has already undone its own use count and operation locks, so
    // drvr_coreExitDriver must not follow it here.
    std::int32_t first = drvr_coreEnterDriver(h, locks, op, locked);
    if (first) return first;
    std::int32_t err = work(locked);
    if (err) first = err;
    // Exit runs whether or not `work` failed; skipping it would leave the operation locks owned
    // and the use count raised. An error met while leaving is merged with the work's error through
    // `first`.
    drvr_coreExitDriver(h, locks, op, &first, locked);
    return first;
}

// The error is reported here under the request's own operation. drvr_coreReportError negates a
// code once it is sent, so the closing report in drvr_coreControl or drvr_coreStatus does not send
// it twice.
std::int32_t notServed(Drvr_Core* h, std::int32_t op, const char* routine) {
    std::int32_t err = DRVR_ERR_NOT_SUPPORTED, first = 0;
    return DRVR_REPORT(h, &err, op, &first, routine);
}

// Reports a handler's own error for its operation.
std::int32_t reportFor(Drvr_Core* h, std::int32_t err, std::int32_t op, const char* routine) {
    // "Nothing to do" is an outcome rather than a failure, so it goes back unreported and the
    // callers leave their result standing.
    if (err == DRVR_ERR_NONE || err == DRVR_ERR_NOTHING_TO_DO) return err;
    std::int32_t first = 0;
    return DRVR_REPORT(h, &err, op, &first, routine);
}

// The USB build's release of the condition the parser was handed
// (savedRelChar), in the order device clear, interrupted, unterminated,
// deadlock.
std::int32_t releaseError(Drvr_Core* h, bool& locked) {
    const std::uint32_t s = h->driverState;
    const LEX_CHAR rel = h->savedRelChar;
    // The lambda handles one message exchange condition: `alone` must be the single
    // DRVRSTATE_MEPECOND bit set. The saved character is forgotten before the transport is called,
    // and a transport without the hook counts as success.
    auto release = [&](std::uint32_t alone, std::int32_t error) {
        DRVR_ASSERT((s & DRVRSTATE_MEPECOND) == alone);
        h->savedRelChar = LEX_INVALID_CHAR;
        return h->transport->releaseMepeCond ? h->transport->releaseMepeCond(h, error, locked)
                                             : static_cast<std::int32_t>(DRVR_ERR_NONE);
    };
    // Device clear comes first and does not depend on USB. It is accepted with its own saved
    // character or with none; a different saved character falls through to the tests below.
    if ((s & DRVRSTATE_DCAS) && (rel == LEX_INVALID_CHAR || rel == LEX_DCAS)) {
        h->savedRelChar = LEX_INVALID_CHAR;
        return drvr_coreDevclrRelease(h, locked);
    }
    if (!drvr_coreIsUsb(h)) return static_cast<std::int32_t>(DRVR_ERR_NONE);
    if ((s & DRVRSTATE_INTERRUPTED) && rel == LEX_INTERRUPT) return release(DRVRSTATE_INTERRUPTED, DRVR_ERR_INTERRUPTED);
    if ((s & DRVRSTATE_UNTERM) && rel == LEX_UNTERM) return release(DRVRSTATE_UNTERM, DRVR_ERR_UNTERMINATED);
    if (s & DRVRSTATE_DEADLOCK) {
        // Deadlock has no saved character of its own, so one found here means that state and
        // parser disagree.
        DRVR_ASSERT(rel == LEX_INVALID_CHAR);
        return release(DRVRSTATE_DEADLOCK, DRVR_ERR_DEADLOCK);
    }
    // Any other pairing of state and saved character: nothing to release.
    if (s & (DRVRSTATE_DCAS | DRVRSTATE_MEPECOND)) h->savedRelChar = LEX_INVALID_CHAR;
    return static_cast<std::int32_t>(DRVR_ERR_NONE);
}

// The USB build's end of a parsed message: the message exchange's event,
// and the happening the parser reports.
std::int32_t eomParsed(Drvr_Core* h, Drvr_IoWord* happening, bool& locked) {
    std::int32_t err = h->transport->mepeSignal(h, MEPE_EOM_PARSED_SI, locked);
    // The switch goes through DRVR_ERR_NUM because a code that was already reported comes back
    // negated.
    switch (DRVR_ERR_NUM(err)) {
        case DRVR_ERR_NONE: return err;
        case DRVR_ERR_DEADLOCK:
        case DRVR_ERR_INTERRUPTED:
            *happening = DRVR_ERR_NUM(err) == DRVR_ERR_DEADLOCK ? hap_deadlocked : hap_interrupted;
            h->transport->releaseMepeCond(h, DRVR_ERR_NUM(err), locked);
            // The condition reaches the parser through `happening` alone. Returning the error as
            // well would make drvr_coreControl report a condition that has just been released.
            return static_cast<std::int32_t>(DRVR_ERR_NONE);
        // Other failures are also turned into a happening, so the error number itself ends here.
        default: *happening = hap_systemError; return static_cast<std::int32_t>(DRVR_ERR_NONE);
    }
}

// An extension's answer at begin time: 0 goes on, 36 ends the request.
bool extensionEnds(Drvr_Core* h, std::int32_t (*ext)(Drvr_Core*, Drvr_IoWord*, Drvr_IoWord*, bool),
                   Drvr_IoWord* io_data, Drvr_IoWord* answer, std::int32_t* err) {
    if (!ext) return false;
    // The last argument tells the extension which of its two calls this is: true before the core
    // looks at the code, false from extensionAfter when the core has no case for it.
    std::int32_t e = ext(h, io_data, answer, true);
    if (e == DRVR_ERR_NONE) return false;
    *err = DRVR_ERR_NUM(e) == DRVR_ERR_NOTHING_TO_DO ? DRVR_ERR_NONE : e;
    // With "nothing to do" `err` is now none, and the caller returns what the extension put in
    // `answer`.
    return true;
}

// A code above the core's own: the extension asked again, or not served.
std::int32_t extensionAfter(Drvr_Core* h, std::int32_t (*ext)(Drvr_Core*, Drvr_IoWord*, Drvr_IoWord*, bool),
                            Drvr_IoWord* io_data, Drvr_IoWord* answer, std::int32_t op, const char* routine) {
    if (!ext) return notServed(h, op, routine);
    std::int32_t e = ext(h, io_data, answer, false);
    return DRVR_ERR_NUM(e) == DRVR_ERR_NOTHING_TO_DO ? DRVR_ERR_NONE : e;
}

}  // namespace

// Serves one request: the extension may end it first, then the switch picks a handler, and a
// common tail reports and settles the result. Handlers that touch shared state mostly go through
// inDriver with the locks they need.
Drvr_IoWord drvr_coreControl(STREAM* s, Drvr_IoWord* io_data) {
    Drvr_Core* h = drvr_core(s);
    const char* routine = "MODULE_CONTROL";
    std::int32_t first = DRVR_ERR_NONE;
    if (!drvr_coreValidHandle(h) || !io_data) {
        // A null array wins over a bad handle: with both wrong, the parameter error is the one
        // reported.
        std::int32_t err = io_data ? DRVR_ERR_INVALID_HANDLE : DRVR_ERR_PARAMETER;
        // An invalid handle is passed on as null so that the report neither changes its state nor
        // uses its callback.
        DRVR_REPORT(drvr_coreValidHandle(h) ? h : nullptr, &err, DRVROP_CONTROL, &first, routine);
        return 0;
    }
    const std::int32_t code = static_cast<std::int32_t>(io_data[0]);
    // Known codes map to an operation number of their own, so code 0 gives DRVROP_IOC_FIRST, while
    // -1 or a code past Ioc_FLUSH_OUTPUT gives DRVROP_CONTROL. The number also marks the owner of
    // the operation locks, so entry and exit must use the same one.
    const std::int32_t op = (code >= 0 && code <= Ioc_FLUSH_OUTPUT) ? DRVROP_IOC_FIRST + code : DRVROP_CONTROL;
    Drvr_IoWord result = 0;
    std::int32_t err = DRVR_ERR_NONE;
    const Drvr_Transport* t = h->transport;
    const bool usb = drvr_coreIsUsb(h);
    // The extension sees the request before an operation lock is taken here, and it can take over
    // codes that the switch would serve.
    if (extensionEnds(h, t->controlExtension, io_data, &result, &err)) {
        if (err) DRVR_REPORT(h, &err, DRVROP_CONTROL, &first, routine);
        return result;
    }
    switch (code) {
    case Ioc_CLEAR_INPUT:
        err = inDriver(h, DRVRLOCK_READ | DRVRLOCK_STATCTRL, op, [&](bool& locked) {
            return reportFor(h, drvr_coreDiscardInput(h, op, locked), op, "ioc_clear_input");
        });
        break;
    case Ioc_CLEAR_OUTPUT:
        err = inDriver(h, DRVRLOCK_WRITE | DRVRLOCK_STATCTRL, op, [&](bool& locked) {
            return reportFor(h, drvr_coreDiscardOutput(h, op, locked), op, "ioc_clear_output");
        });
        break;
    case Ioc_RETURN_TO_LOCAL:
        // The hook is tested before entering, so an unsupported request neither waits for a lock
        // nor raises the use count.
        if (!t->returnToLocal) {
            err = notServed(h, op, routine);
            break;
        }
        err = inDriver(h, DRVRLOCK_STATCTRL, op, [&](bool& locked) {
            return reportFor(h, t->returnToLocal(h, locked), op, "ioc_return_to_local");
        });
        break;
    case Ioc_SET_ADDRESS:
    case Ioc_SET_INPUT_DWELL:
    case Ioc_SET_OUTPUT_DWELL:
        err = notServed(h, op, routine);
        break;
    case Ioc_RELEASE_ERROR:
        err = inDriver(h, DRVRLOCK_ALL, op, [&](bool& locked) { return releaseError(h, locked); });
        break;
    case Ioc_EOM_PARSED:
        // The answer to this request is a happening, so it starts as hap_OK and eomParsed replaces
        // it only when the exchange signals an error.
        result = hap_OK;
        err = inDriver(h, DRVRLOCK_ALL, op, [&](bool& locked) {
            if (usb && t->mepeSignal) return eomParsed(h, &result, locked);
            // Without the message exchange, the end of the message is just recorded as a state
            // bit.
            h->driverState |= DRVRSTATE_EOM_PARSED;
            return static_cast<std::int32_t>(DRVR_ERR_NONE);
        });
        break;
    case Ioc_VALID_QUERY:
        err = inDriver(h, DRVRLOCK_ALL, op, [&](bool& locked) {
            return usb && t->mepeSignal ? t->mepeSignal(h, MEPE_VALID_QUERY_SI, locked)
                                        : static_cast<std::int32_t>(DRVR_ERR_NONE);
        });
        break;
    case Ioc_MEPE_OFF:
        err = inDriver(h, DRVRLOCK_ALL, op, [&](bool& locked) {
            return usb && t->mepeOff ? t->mepeOff(h, locked) : static_cast<std::int32_t>(DRVR_ERR_NONE);
        });
        break;
    case Ioc_EOF_TERMINATE:
        // This runs outside inDriver, so drvr_coreEOFterminate is entered with no operation lock
        // or use count taken by this request.
        err = drvr_coreEOFterminate(h);
        break;
    case Ioc_SET_USERPTR:
        err = inDriver(h, DRVRLOCK_STATCTRL, op, [&](bool&) {
            // Word 1 is the pointer itself. It is stored as given and handed back by
            // Ios_GET_USERPTR; nothing here reads or frees what it points to.
            h->userPointer = reinterpret_cast<void*>(io_data[1]);
            return static_cast<std::int32_t>(DRVR_ERR_NONE);
        });
        break;
    case Ioc_RESET_DRIVER:
        // The low 16 bits are taken as a signed number: a word of 0xFFFF arrives as -1.
        err = drvr_coreResetDriver(h, static_cast<std::int16_t>(io_data[1] & 0xFFFF));
        break;
    case Ioc_TELNET_PROMPT:
    case Ioc_TELNET_ECHO_MODE: {
        bool prompt = code == Ioc_TELNET_PROMPT;
        const char* name = prompt ? "ioc_telnet_prompt" : "ioc_telnet_echo_mode";
        auto fn = prompt ? h->transport->telnetPrompt : h->transport->telnetEchoMode;
        std::int32_t locks = prompt ? (DRVRLOCK_WRITE | DRVRLOCK_STATCTRL) : DRVRLOCK_ALL;
        if (!fn) {
            err = notServed(h, op, name);
            break;
        }
        err = inDriver(h, locks, op, [&](bool& locked) {
            // The state is tested inside the driver, under the handle lock, so a disconnect that
            // came while waiting for the locks is seen before the transport is called.
            std::int32_t e = (h->driverState & DRVRSTATE_DISCONNECT) ? drvr_coreDriverStateError(h, false)
                                                                      : fn(h, io_data, locked);
            return reportFor(h, e, op, name);
        });
        break;
    }
    case Ioc_DEVICE_CLEAR:
        err = drvr_coreDevclrReport(h, true);
        break;
    case Ioc_FLUSH_OUTPUT:
        err = inDriver(h, DRVRLOCK_WRITE | DRVRLOCK_STATCTRL, op, [&](bool& locked) {
            return reportFor(h, drvr_corePutFlush(h, op, io_data[1] != 0, locked), op, "ioc_flush_output");
        });
        break;
    default:
        // The second call to the extension is for USB and for codes above the core's range; a
        // negative code is refused at once.
        err = code > Ioc_FLUSH_OUTPUT && usb
                  ? extensionAfter(h, t->controlExtension, io_data, &result, DRVROP_CONTROL, routine)
                  : notServed(h, DRVROP_CONTROL, routine);
        break;
    }
    // An error already sent is negative and passes through the report silently; one still
    // positive, such as from releaseError, is sent now under DRVROP_CONTROL.
    if (err && DRVR_ERR_NUM(err) != DRVR_ERR_NOTHING_TO_DO) {
        DRVR_REPORT(h, &err, DRVROP_CONTROL, &first, routine);
        // Zero stands for failure in the other requests, but Ioc_EOM_PARSED keeps its happening.
        if (code != Ioc_EOM_PARSED) result = 0;
    }
    return result;
}

// Works like drvr_coreControl, but the handlers fill `answer` and return their error separately.
// Three local helpers cover the usual shapes: a text, a number and a plain field of the handle.
Drvr_IoWord drvr_coreStatus(STREAM* s, Drvr_IoWord* io_data) {
    Drvr_Core* h = drvr_core(s);
    const char* routine = "MODULE_STATUS";
    std::int32_t first = DRVR_ERR_NONE;
    if (!drvr_coreValidHandle(h) || !io_data) {
        std::int32_t err = io_data ? DRVR_ERR_INVALID_HANDLE : DRVR_ERR_PARAMETER;
        DRVR_REPORT(drvr_coreValidHandle(h) ? h : nullptr, &err, DRVROP_STATUS, &first, routine);
        return 0;
    }
    const std::int32_t code = static_cast<std::int32_t>(io_data[0]);
    const std::int32_t op = (code >= 0 && code <= Ios_TELNET_ECHO_MODE) ? DRVROP_IOS_FIRST + code : DRVROP_STATUS;
    Drvr_IoWord answer = 0;
    std::int32_t err = DRVR_ERR_NONE;
    const Drvr_Transport* t = h->transport;
    if (extensionEnds(h, t->statusExtension, io_data, &answer, &err)) {
        if (err) DRVR_REPORT(h, &err, DRVROP_STATUS, &first, routine);
        return answer;
    }
    auto textRequest = [&](std::int32_t (*fn)(Drvr_Core*, const char**, bool&), const char* name) {
        if (!fn) return notServed(h, op, name);
        return inDriver(h, DRVRLOCK_STATCTRL, op, [&](bool& locked) {
            const char* text = nullptr;
            std::int32_t e = reportFor(h, fn(h, &text, locked), op, name);
            // The answer is the address the transport gave, cast to a word. It is set only on
            // success, so "nothing to do" leaves 0.
            if (!e) answer = reinterpret_cast<Drvr_IoWord>(text);
            return e;
        });
    };
    // The locks are a parameter because the echo mode query takes all three, while the other
    // number requests need just status/control.
    auto numberRequest = [&](std::int32_t (*fn)(Drvr_Core*, std::int32_t*, bool&), std::int32_t locks,
                             const char* name) {
        if (!fn) return notServed(h, op, name);
        return inDriver(h, locks, op, [&](bool& locked) {
            std::int32_t n = 0;
            std::int32_t e = reportFor(h, fn(h, &n, locked), op, name);
            if (!e) answer = n;
            return e;
        });
    };
    // Connection type and user pointer stay readable after an end-of-file termination.
    auto fieldRequest = [&](auto read) {
        // The field is read directly, without locks, only if end-of-file is the sole blocking bit.
        // If another blocking bit is set too, entry decides whether to wait or refuse.
        if ((h->driverState & DRVRSTATE_BLOCK_MASK) == DRVRSTATE_EOF) {
            answer = read();
            return static_cast<std::int32_t>(DRVR_ERR_NONE);
        }
        return inDriver(h, DRVRLOCK_STATCTRL, op, [&](bool&) {
            answer = read();
            return static_cast<std::int32_t>(DRVR_ERR_NONE);
        });
    };
    switch (code) {
    case Ios_INBUFF_COUNT:
        err = inDriver(h, DRVRLOCK_READ | DRVRLOCK_STATCTRL, op, [&](bool& locked) {
            std::int32_t n = 0;
            std::int32_t e = drvr_coreInputCount(h, &n, locked);
            // The count is stored before the error is looked at, so it survives a "nothing to do";
            // after a real error the tail sets it to 0.
            answer = n;
            return e;
        });
        break;
    case Ios_GET_INPUT_DWELL:
    case Ios_GET_OUTPUT_DWELL:
    case Ios_GET_ADDRESS:
        err = notServed(h, op, routine);
        break;
    case Ios_ADDRESS_STATUS:
        err = numberRequest(t->getAddressStatus, DRVRLOCK_STATCTRL, "ios_address_status");
        break;
    case Ios_CONNECTION_TYPE:
        err = fieldRequest([&]() { return static_cast<Drvr_IoWord>(h->driverType); });
        break;
    case Ios_GET_USERPTR:
        err = fieldRequest([&]() { return reinterpret_cast<Drvr_IoWord>(h->userPointer); });
        break;
    case Ios_DRIVER_STATUS: {
        std::uint32_t st = 0;
        // No operation lock is taken, so the status can be asked for while another operation is
        // running. A nonzero word 1 asks for the handle lock and for clearing the activity bits.
        err = drvr_coreDriverStatus(h, io_data[1] != 0, &st);
        answer = static_cast<Drvr_IoWord>(st);
        break;
    }
    case Ios_HOSTNAME: err = textRequest(t->getHostname, "ios_hostname"); break;
    case Ios_IPADDR: err = textRequest(t->getIPaddr, "ios_ipaddr"); break;
    case Ios_SOCKETS_PORTNO:
        err = numberRequest(t->getSocketsPortno, DRVRLOCK_STATCTRL, "ios_sockets_portno");
        break;
    case Ios_TELNET_PROMPT: err = textRequest(t->getTelnetPrompt, "ios_telnet_prompt"); break;
    case Ios_TELNET_ECHO_MODE:
        err = numberRequest(t->getTelnetEchoMode, DRVRLOCK_ALL, "ios_telnet_echo_mode");
        break;
    default:
        err = code > Ios_TELNET_ECHO_MODE && drvr_coreIsUsb(h)
                  ? extensionAfter(h, t->statusExtension, io_data, &answer, DRVROP_STATUS, routine)
                  : notServed(h, DRVROP_STATUS, routine);
        break;
    }
    if (err && DRVR_ERR_NUM(err) != DRVR_ERR_NOTHING_TO_DO) {
        DRVR_REPORT(h, &err, DRVROP_STATUS, &first, routine);
        answer = 0;
    }
    return answer;
}
