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
        const int r = s->cmd16(0x20001, v);
        *result = v;
        return r;
    });
}

int igpibatnctl(INST id, int atn) { return command16(id, 0x20002, atn); }
int igpibrenctl(INST id, int ren) { return command16(id, 0x20003, ren); }
int igpibpassctl(INST id, int ba) { return command32(id, 0x20004, ba); }
int igpibppollconfig(INST id, int val) { return command32(id, 0x20006, val); }
int igpibbusaddr(INST id, int ba) { return command32(id, 0x2000a, ba); }
int igpibppollresp(INST id, int resp) { return command32(id, 0x2000b, resp); }
int igpibllo(INST id) { return kvil_call(id, [&](isession* s) { return s->cmd(0x20008); }); }
int igpibpulseifc(INST id) { return kvil_call(id, [&](isession* s) { return s->cmd(0x2000f); }); }

int igpibppoll(INST id, unsigned int* val) {
    return kvil_call(id, [&](isession* s) {
        if (val == nullptr) return int(I_ERR_PARAM);
        std::int32_t v = 0;
        const int r = s->cmd32(0x20005, v);
        *val = unsigned(v);
        return r;
    });
}

int igpibgett1delay(INST id, int* delay) {
    return kvil_call(id, [&](isession* s) {
        if (delay == nullptr) return int(I_ERR_PARAM);
        std::uint16_t v = 0;
        const int r = s->cmd16(0x2000c, v);
        *delay = v;
        return r;
    });
}

int igpibsett1delay(INST id, int delay) {
    if (delay < 350) delay = 350;
    if (delay > 2400) delay = 2400;
    return command16(id, 0x2000d, delay);
}

// Pieces of at most 40 bytes, the session lock held between them.
int igpibsendcmd(INST id, const char* buf, int len) {
    return kvil_call(id, [&](isession* s) {
        if (buf == nullptr || len < 0) return int(I_ERR_PARAM);
        s->lock_session();
        int r = 0;
        for (int done = 0; done < len && r == 0; done += 40) {
            const int n = len - done < 40 ? len - done : 40;
            r = s->icmd(0x20000, n, 1, const_cast<char*>(buf + done));
        }
        s->unlock_session();
        return r;
    });
}
