// The GPIB interface calls: driver commands on a session.
#include "qzl/m_kvil/m_isess.h"

namespace {
int command16(INST id, long cmd, int value) {
    return kvil_call(id, [&](isession* s) {
        std::uint16_t v = std::uint16_t(value);
        return s->cmd16(cmd, v);
    });
}
int command32(INST id, long cmd, int value) {
    return kvil_call(id, [&](isession* s) {
        std::int32_t v = value;
        return s->cmd32(cmd, v);
    });
}
}  // namespace

int igpibbusstatus(INST id, int request, int* result) {
    return kvil_call(id, [&](isession* s) {
        if (result == nullptr) return int(I_ERR_PARAM);
        std::uint16_t v = std::uint16_t(request);
        const int r = s->cmd16(KVIL_GPIB_BUS_STATUS, v);
        *result = v;
        return r;
    });
}

int igpibatnctl(INST id, int atn) { return command16(id, KVIL_GPIB_ATN_CTL, atn); }
int igpibrenctl(INST id, int ren) { return command16(id, KVIL_GPIB_REN_CTL, ren); }
int igpibpassctl(INST id, int ba) { return command32(id, KVIL_GPIB_PASS_CTL, ba); }
int igpibppollconfig(INST id, int val) { return command32(id, KVIL_GPIB_PPOLL_CONFIG, val); }
int igpibbusaddr(INST id, int ba) { return command32(id, KVIL_GPIB_BUS_ADDR, ba); }
int igpibppollresp(INST id, int resp) { return command32(id, KVIL_GPIB_PPOLL_RESP, resp); }
int igpibllo(INST id) { return kvil_call(id, [&](isession* s) { return s->cmd(KVIL_GPIB_LLO); }); }
int igpibpulseifc(INST id) { return kvil_call(id, [&](isession* s) { return s->cmd(KVIL_GPIB_PULSE_IFC); }); }

int igpibppoll(INST id, unsigned int* val) {
    return kvil_call(id, [&](isession* s) {
        if (val == nullptr) return int(I_ERR_PARAM);
        std::int32_t v = 0;
        const int r = s->cmd32(KVIL_GPIB_PPOLL, v);
        *val = unsigned(v);
        return r;
    });
}

int igpibgett1delay(INST id, int* delay) {
    return kvil_call(id, [&](isession* s) {
        if (delay == nullptr) return int(I_ERR_PARAM);
        std::uint16_t v = 0;
        const int r = s->cmd16(KVIL_GPIB_GET_T1DELAY, v);
        *delay = v;
        return r;
    });
}

int igpibsett1delay(INST id, int delay) {
    if (delay < 350) delay = 350;
    if (delay > 2400) delay = 2400;
    return command16(id, KVIL_GPIB_SET_T1DELAY, delay);
}

// Pieces of at most 40 bytes, the session lock held between them.
int igpibsendcmd(INST id, const char* buf, int len) {
    return kvil_call(id, [&](isession* s) {
        if (buf == nullptr || len < 0) return int(I_ERR_PARAM);
        s->lock_session();
        int r = 0;
        for (int done = 0; done < len && r == 0; done += 40) {
            const int n = len - done < 40 ? len - done : 40;
            r = s->icmd(KVIL_GPIB_SEND_CMD, n, 1, const_cast<char*>(buf + done));
        }
        s->unlock_session();
        return r;
    });
}
