// Telnet on a connection: the input filter (commands, option negotiation,
// Ctrl-C and Ctrl-D, backspace, echo), line assembly while the meter echoes,
// line-end translation of output, and the echo-mode and prompt settings.
#include <cstring>

#include "qzl/lan/telsock.h"

namespace {

enum : std::uint8_t {
    T_SE = 240, T_NOP = 241, T_DM = 242, T_BRK = 243, T_IP = 244, T_AO = 245, T_AYT = 246, T_EC = 247,
    T_EL = 248, T_GA = 249, T_SB = 250, T_WILL = 251, T_WONT = 252, T_DO = 253, T_DONT = 254, T_IAC = 255,
};
enum : int { OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3 };

constexpr std::uint8_t CTRL_C = 3, CTRL_D = 4, BS = 8, LF = 10, CR = 13;

bool negotiable(int opt) { return opt == OPT_BINARY || opt == OPT_ECHO || opt == OPT_SGA; }
bool kept(int opt) { return opt >= 0 && opt < TELNET_OPTIONS; }

void put(Telsock_Handle* t, std::uint8_t c) { t->outputBuffer[t->outputLength++] = c; }

// The byte after an IAC.  Whatever it is, it ends the command unless it is
// a negotiation verb (its option byte follows) or SB (the payload follows).
void iacCommand(Telsock_Handle* t, std::uint8_t c, std::uint8_t* buffer, int& out, int* deviceClearCount) {
    if (c == T_BRK || c == T_IP || c == T_AO || c == T_EL) {
        (*deviceClearCount)++;
    } else if (c >= T_WILL && c <= T_DONT) {
        t->iacVerb = c;
        t->iacMode = IAC_VERB_SEEN;
    } else if (c == T_SB) {
        t->iacMode = IAC_SB;
    } else if (c == T_IAC) {
        buffer[out++] = c;
    }
    // SE, NOP, data mark, are-you-there, erase character, go-ahead and bytes
    // that are no command at all are dropped.
}

}  // namespace

int telnetInputPart1Process(Telsock_Handle* t, std::uint8_t* buffer, int count, int* deviceClearCount,
                            int* disconnectCount) {
    int out = 0;
    bool extraLf = false, supplied = false;
    for (int i = 0; i < count || extraLf; ++i) {
        std::uint8_t c;
        if (i < count) {
            c = buffer[i];
        } else {
            c = LF;  // the line end behind a CR that ended the block
            extraLf = false;
            supplied = true;
        }
        if (t->lfSupplied && i < count) {
            // The line end the filter supplied arrives after all: drop it.
            t->lfSupplied = 0;
            if (t->iacMode == NO_IAC && (c == LF || c == 0)) continue;
        }
        switch (t->iacMode) {
        case NO_IAC:
        case NO_IAC_CR_SEEN:
            if (c == T_IAC) {
                t->iacMode = IAC_SEEN;
                break;
            }
            if (t->iacMode == NO_IAC_CR_SEEN) {
                t->iacMode = NO_IAC;
                if (c == 0) c = LF;
            }
            if (c == CTRL_C) {
                (*deviceClearCount)++;
            } else if (c == CTRL_D) {
                (*disconnectCount)++;
            } else if (c == CR) {
                t->iacMode = NO_IAC_CR_SEEN;
                if (i == count - 1) extraLf = true;  // a line end never waits for the next block
                if (t->local[OPT_ECHO]) buffer[out++] = c;
            } else if (c == BS && out > 0 && buffer[out - 1] != BS && buffer[out - 1] != LF) {
                // A line end is never erased: two commands would become
                // one.  Behind one the backspace is kept, and the line
                // assembly drops it at the start of the next line.
                out--;
            } else {
                buffer[out++] = c;
            }
            break;
        case IAC_SEEN:
            t->iacMode = NO_IAC;
            iacCommand(t, c, buffer, out, deviceClearCount);
            break;
        case IAC_SB:
            // Subnegotiation payload is no input: dropped up to IAC SE.
            if (c == T_IAC) t->iacMode = IAC_SB_IAC;
            break;
        case IAC_SB_IAC:
            if (c == T_SE) {
                t->iacMode = NO_IAC;
            } else if (c == T_IAC) {
                t->iacMode = IAC_SB;  // a doubled 255 inside the payload
            } else {
                // A command where IAC SE belongs: the subnegotiation was cut
                // short, and this command counts as sent.
                t->iacMode = NO_IAC;
                iacCommand(t, c, buffer, out, deviceClearCount);
            }
            break;
        case IAC_VERB_SEEN:
            t->iacMode = NO_IAC;
            switch (t->iacVerb) {
            case T_WILL: willopt(t, c, nullptr); break;
            case T_WONT: wontopt(t, c, nullptr); break;
            case T_DO: doopt(t, c, nullptr); break;
            default: dontopt(t, c, nullptr); break;
            }
            break;
        }
    }
    if (supplied) t->lfSupplied = 1;
    // A line being dropped for its length is not echoed either: the echo
    // starts behind its line end.
    int echoFrom = 0;
    if (t->lineDropping) {
        echoFrom = out;
        for (int i = 0; i + 1 < out; ++i) {
            if (buffer[i] == CR && buffer[i + 1] == LF) {
                echoFrom = i + 2;
                break;
            }
        }
    }
    if (out > echoFrom && t->local[OPT_ECHO] && !t->overrideLocalEcho)
        socket_write(t, t->dataSocket, buffer + echoFrom, out - echoFrom, nullptr);
    return out;
}

void telnetLineReset(Telsock_Handle* t) {
    t->lineRawSize = 0;
    t->lineCrSeen = 0;
    t->lineDropping = 0;
    t->lineOverflowPending = 0;
}

void telnetInputPart2Process(Telsock_Handle* t) {
    const int size = t->maxBufSize;
    int raw = t->lineRawSize < t->inputSize ? t->lineRawSize : t->inputSize;
    int kept = t->inputSize - raw;          // edited already
    int pending = kept - t->lineInputSize;  // of those, the line not yet complete
    int wr = (t->inputGetPosition + kept) % size;
    int rd = wr;
    for (int n = 0; n < raw; ++n, rd = (rd + 1) % size) {
        std::uint8_t c = t->inputBuffer[rd];
        if (t->lineCrSeen) {
            t->lineCrSeen = 0;
            if (c == 0 || c == LF) {
                if (t->lineDropping) {
                    // The dropped line ends: the parser reads the overflow
                    // mark and then this line end, as an empty line.
                    t->lineDropping = 0;
                    t->lineOverflowPending = 1;
                }
                t->inputBuffer[wr] = LF;
                wr = (wr + 1) % size;
                kept++;
                t->lineInputSize = kept;
                pending = 0;
                continue;
            }
        }
        if (c == CR) {
            t->lineCrSeen = 1;  // not kept: the LF that follows ends the line
            continue;
        }
        if (t->lineDropping) continue;
        if (c == BS) {
            // A backspace never reaches back into a complete line.
            if (pending > 0) {
                wr = (wr - 1 + size) % size;
                kept--;
                pending--;
            }
            continue;
        }
        t->inputBuffer[wr] = c;
        wr = (wr + 1) % size;
        kept++;
        pending++;
    }
    t->inputSize = kept;
    t->inputFillPosition = wr;
    t->lineRawSize = 0;
    if (t->lineInputSize == 0 && t->inputSize >= size - 1) {
        // A line that with its line end cannot fit: drop what there is of
        // it and the rest up to its end, so that it costs no more than its
        // bytes once and never reaches the parser.
        t->inputSize = 0;
        t->inputGetPosition = t->inputFillPosition = 0;
        t->lineDropping = 1;
    }
}

std::int32_t answer(Telsock_Handle* t, int ack, int opt, bool* handleLocked) {
    std::uint8_t msg[3] = {T_IAC, static_cast<std::uint8_t>(ack), static_cast<std::uint8_t>(opt)};
    return socket_write(t, t->dataSocket, msg, 3, handleLocked);
}

std::int32_t willopt(Telsock_Handle* t, int opt, bool* handleLocked) {
    if (!negotiable(opt)) return answer(t, T_DONT, opt, handleLocked);
    if (t->remote[opt]) return 0;
    t->remote[opt] = 1;
    if (opt == OPT_ECHO) t->local[OPT_ECHO] = 0;
    return answer(t, T_DO, opt, handleLocked);
}

std::int32_t wontopt(Telsock_Handle* t, int opt, bool* handleLocked) {
    if (kept(opt) && t->remote[opt]) {
        t->remote[opt] = 0;
        if (opt == OPT_ECHO) t->local[OPT_ECHO] = 1;
        return answer(t, T_DONT, opt, handleLocked);
    }
    return 0;  // off already: nothing to acknowledge
}

std::int32_t doopt(Telsock_Handle* t, int opt, bool* handleLocked) {
    if (opt == OPT_ECHO || opt == OPT_SGA) {
        if (t->local[opt]) return 0;
        t->local[opt] = 1;
        if (opt == OPT_ECHO) t->remote[OPT_ECHO] = 0;
        return answer(t, T_WILL, opt, handleLocked);
    }
    return answer(t, T_WONT, opt, handleLocked);
}

std::int32_t dontopt(Telsock_Handle* t, int opt, bool* handleLocked) {
    if (kept(opt) && t->local[opt]) {
        t->local[opt] = 0;
        return answer(t, T_WONT, opt, handleLocked);
    }
    return 0;  // off already: nothing to acknowledge
}

std::int32_t telnetSetEchoMode(Telsock_Handle* t, bool localEcho, bool* handleLocked) {
    std::int32_t first = localEcho ? doopt(t, OPT_ECHO, handleLocked) : dontopt(t, OPT_ECHO, handleLocked);
    std::int32_t second = localEcho ? doopt(t, OPT_SGA, handleLocked) : dontopt(t, OPT_SGA, handleLocked);
    return first ? first : second;
}

std::int32_t telsock_telnetEchoMode(Telsock_Handle* t, Drvr_IoWord* io_data, bool* handleLocked) {
    if (!t->isTelnet) return DRVR_ERR_NOT_SUPPORTED;
    switch (io_data[1]) {
    case 0: t->overrideLocalEcho = 0; return telnetSetEchoMode(t, true, handleLocked);
    case 1: t->overrideLocalEcho = 0; return telnetSetEchoMode(t, false, handleLocked);
    case 2: t->overrideLocalEcho = 1; return telnetSetEchoMode(t, true, handleLocked);
    default: return DRVR_ERR_PARAMETER;
    }
}

std::int32_t telsock_getTelnetEchoMode(Telsock_Handle* t, std::int32_t* mode, bool*) {
    if (!t->isTelnet) {
        *mode = 0;
        return DRVR_ERR_NOT_SUPPORTED;
    }
    *mode = !t->local[OPT_ECHO] ? 1 : (t->overrideLocalEcho ? 2 : 0);
    return DRVR_ERR_NONE;
}

std::int32_t telsock_telnetPrompt(Telsock_Handle* t, Drvr_IoWord* io_data, bool*) {
    if (!t->isTelnet) return DRVR_ERR_NOT_SUPPORTED;
    const char* text = reinterpret_cast<const char*>(io_data[1]);
    if (!text) return DRVR_ERR_PARAMETER;
    std::size_t n = std::strlen(text);
    if (n > static_cast<std::size_t>(TELSOCK_PROMPT_MAX)) return DRVR_ERR_PARAMETER;
    std::memcpy(t->promptBuffer, text, n + 1);
    t->promptLength = static_cast<int>(n);
    return DRVR_ERR_NONE;
}

std::int32_t telsock_getTelnetPrompt(Telsock_Handle* t, const char** prompt, bool*) {
    if (!t->isTelnet) {
        *prompt = nullptr;
        return DRVR_ERR_NOT_SUPPORTED;
    }
    *prompt = t->promptBuffer;
    return DRVR_ERR_NONE;
}

void telnetOutputTranslate(Telsock_Handle* t, std::uint16_t word) {
    if (word > 255) {
        if (t->telnetOutputMode == CR_SEEN) {
            put(t, CR);
            put(t, 0);
        }
        put(t, CR);
        put(t, LF);
        t->telnetOutputMode = NO_CR_LF;
        return;
    }
    std::uint8_t c = static_cast<std::uint8_t>(word);
    switch (t->telnetOutputMode) {
    case NO_CR_LF:
        if (c == CR)
            t->telnetOutputMode = CR_SEEN;
        else if (c == LF)
            t->telnetOutputMode = LF_SEEN;
        else
            put(t, c);
        break;
    case CR_SEEN:
        if (c == CR) {
            put(t, CR);
            put(t, 0);
        } else if (c == LF) {
            put(t, CR);
            put(t, LF);
            t->telnetOutputMode = NO_CR_LF;
        } else {
            put(t, CR);
            put(t, 0);
            put(t, c);
            t->telnetOutputMode = NO_CR_LF;
        }
        break;
    case LF_SEEN:
        put(t, CR);
        put(t, LF);
        if (c == LF) break;
        if (c != CR) put(t, c);
        t->telnetOutputMode = NO_CR_LF;
        break;
    }
}
