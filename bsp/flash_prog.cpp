/*
 * Programs an image into the boot flash from a separate task, so a sender deals with queues and
 * not with slow erases. Starting creates a command queue, a response queue and the task; the send
 * helpers pack commands, and the task's loop passes them to a start step and then to data steps
 * that erase each sector on first touch before writing. One record on the task's stack carries the
 * range and the erased flags from command to command. The order is start, data, finish; a command
 * out of order or a flash failure is answered and ends the task.
 */
#include "bsp/flash_prog.h"

#include <algorithm>
#include <cstring>

#include "bsp/bsp_log.h"
#include "bsp/flash_amd.h"
#include "bsp/image_loader.h"
#include "platform/bus.h"

namespace {

constexpr int kCmdMsgs = 32;
constexpr int kRspMsgs = 48;
constexpr unsigned kCmdBytes = 4 * sizeof(ProgWord);
constexpr unsigned kRspBytes = 3 * sizeof(ProgWord);
constexpr int kStack = 2048;

// State for one image. imageBase and imageEnd are sector-aligned, and imageEnd is the first
// address past the range.
struct Prog {
    MSG_Q_ID cmd, rsp;
    int state = 0;   // 0 idle, 1 programming
    uint32_t imageBase = 0, imageEnd = 0;
    // Indexed by boot flash sector number. A set flag keeps a later piece from erasing data
    // already written to the same sector.
    bool erased[256] = {};
};

// Blocks while the response queue is full, so a sender that streams much data must also keep
// receiving. False means that the send itself failed.
bool respond(Prog& p, ProgWord code, ProgWord a = 0, ProgWord b = 0) {
    ProgWord msg[3] = {code, a, b};
    return msgQSend(p.rsp, reinterpret_cast<const char*>(msg), kRspBytes, WAIT_FOREVER, MSG_PRI_NORMAL) == OK;
}

bool eraseSector(Prog& p, uint32_t address) {
    int sector = flashSectorNumGet(address);
    if (sector < 0) return false;
    if (!p.erased[sector]) {
        if (flashSectorErase(sector, 1) != 0) return false;
        p.erased[sector] = true;
    }
    return true;
}

// false: the task ends (the response is sent).
bool start(Prog& p, uint32_t address, uint32_t size) {
    p.imageBase = address & ~(FLW_SECTOR_SIZE - 1);
    // Rounded up to a sector in 64 bits, so that a large size cannot wrap past 4 GiB and look
    // valid. Address 0xFF812345 with size 0x100 gives base 0xFF810000 and end 0xFF820000.
    uint64_t end = (static_cast<uint64_t>(address) + size + FLW_SECTOR_SIZE - 1) & ~uint64_t(FLW_SECTOR_SIZE - 1);
    std::memset(p.erased, 0, sizeof p.erased);
    if (p.imageBase < APP_AREA_START || end > BOOT_SECTOR || size == 0) {
        BSP_PRINT_ERR("Address not in flash.  Address = 0x%x\n", address);
        respond(p, PROG_RSP_RANGE, address, size);
        return false;
    }
    p.imageEnd = static_cast<uint32_t>(end);
    // The first sector is erased here, including what lies before the address, so an erase failure
    // shows before data arrives. Success sends no response.
    if (!eraseSector(p, p.imageBase)) {
        BSP_PRINT_ERR("Flash erase failed.  Address = 0x%x\n", address);
        respond(p, PROG_RSP_ERASE, address, size);
        return false;
    }
    p.state = 1;
    return true;
}

// Writes in pieces that stay within one sector. When the data runs past imageEnd, the bytes before
// it are already in flash by the time the overrun is reported.
bool data(Prog& p, uint32_t address, const uint8_t* buffer, uint32_t count) {
    if (address < p.imageBase || address >= p.imageEnd) {
        BSP_PRINT_ERR("Address 0x%x out of programming range\n", address);
        respond(p, PROG_RSP_RANGE, address);
        return false;
    }
    uint32_t done = 0;
    while (done < count) {
        uint32_t at = address + done;
        if (at >= p.imageEnd) {
            BSP_PRINT_ERR("Flash write overrun\n");
            respond(p, PROG_RSP_OVERRUN);
            return false;
        }
        // Cannot wrap to zero, because at is below imageEnd and that is at most BOOT_SECTOR.
        uint32_t sectorEnd = (at | (FLW_SECTOR_SIZE - 1)) + 1;
        uint32_t piece = std::min(count - done, sectorEnd - at);
        if (!eraseSector(p, at)) {
            BSP_PRINT_ERR("Flash erase failed.  Address = 0x%x\n", at);
            respond(p, PROG_RSP_ERASE, at);
            return false;
        }
        // Flash takes 16-bit words, so an odd start or a last single byte goes through the byte
        // path. Four bytes from an odd address go as 1, 2 and 1.
        uint32_t n = ((at & 1) || piece == 1) ? 1 : (piece & ~1u);
        int r = n == 1 ? flashLoadWriteByte(at, buffer[done]) : flashWrite(at, buffer + done, n);
        if (r != 0) {
            BSP_PRINT_ERR("Flash write failed.  Address = 0x%x,  Count = 0x%x\n", at, n);
            respond(p, PROG_RSP_WRITE, at, n);
            return false;
        }
        done += n;
    }
    // The task reads the sender's memory directly, so the sender must leave the buffer alone until
    // this response names it.
    return respond(p, PROG_RSP_DATA_DONE, reinterpret_cast<ProgWord>(buffer), count);
}

int flashLoadProc(long cmdQueue, long respQueue, long, long, long, long, long, long, long, long) {
    Prog p;
    p.cmd = reinterpret_cast<MSG_Q_ID>(cmdQueue);
    p.rsp = reinterpret_cast<MSG_Q_ID>(respQueue);
    for (;;) {
        ProgWord msg[4] = {};
        int n = msgQReceive(p.cmd, reinterpret_cast<char*>(msg), kCmdBytes, WAIT_FOREVER);
        // A failed receive, as when the queue is deleted, ends the task without a response.
        if (n == ERROR) return 0;
        unsigned words = static_cast<unsigned>(n) / sizeof(ProgWord);
        // Words needed by the command. An empty message leaves msg[0] at zero and needs 1, so it
        // is answered as short; a short command does not end the task.
        unsigned need = msg[0] == PROG_CMD_DATA ? 4 : msg[0] == PROG_CMD_START ? 3 : 1;
        if (words < need) {
            if (!respond(p, PROG_RSP_SHORT, static_cast<ProgWord>(p.state))) return 0;
            continue;
        }
        if (msg[0] == PROG_CMD_FINISH) {
            respond(p, PROG_RSP_FINISHED);
            return 0;
        }
        bool goOn;
        // The state never returns to 0, so one task programs one image and a second start command
        // is unexpected.
        if (p.state == 0 && msg[0] == PROG_CMD_START) {
            goOn = start(p, static_cast<uint32_t>(msg[1]), static_cast<uint32_t>(msg[2]));
        } else if (p.state == 1 && msg[0] == PROG_CMD_DATA) {
            goOn = data(p, static_cast<uint32_t>(msg[1]), reinterpret_cast<const uint8_t*>(msg[2]),
                        static_cast<uint32_t>(msg[3]));
        } else if (p.state == 0 || p.state == 1) {
            respond(p, PROG_RSP_UNEXPECTED, static_cast<ProgWord>(p.state));
            goOn = false;
        } else {
            BSP_PRINT_ERR("FlashLoadProc state error: state = 0x%x\n", p.state);
            goOn = false;
        }
        if (!goOn) return 0;
    }
}

STATUS send(MSG_Q_ID q, const ProgWord* words, unsigned n, int timeout, int priority) {
    return msgQSend(q, reinterpret_cast<const char*>(words), n * sizeof(ProgWord), timeout, priority);
}

}  // namespace

int flashProgStart(TASK_ID* ptaskId, MSG_Q_ID* pcmdQueue, MSG_Q_ID* prespQueue) {
    MSG_Q_ID cmd = msgQCreate(kCmdMsgs, static_cast<int>(kCmdBytes), MSG_Q_FIFO);
    // Each step runs only if the one before it succeeded, so the clean-up below deletes just what
    // exists.
    MSG_Q_ID rsp = cmd ? msgQCreate(kRspMsgs, static_cast<int>(kRspBytes), MSG_Q_FIFO) : nullptr;
    int priority = 100;
    // Task 0 is the caller: the new task runs at its creator's priority, or at 100 if the query
    // fails.
    taskPriorityGet(0, &priority);
    TASK_ID tid = rsp ? taskSpawn("tProg", priority, 0, kStack, flashLoadProc, reinterpret_cast<long>(cmd),
                                  reinterpret_cast<long>(rsp))
                      : TASK_ID(ERROR);
    if (tid == TASK_ID(ERROR)) {
        if (rsp) msgQDelete(rsp);
        if (cmd) msgQDelete(cmd);
        return -1;
    }
    *ptaskId = tid;
    *pcmdQueue = cmd;
    *prespQueue = rsp;
    return 0;
}

STATUS flashProgSendStart(MSG_Q_ID q, uint32_t flashAddress, uint32_t size, int timeout) {
    ProgWord m[3] = {PROG_CMD_START, flashAddress, size};
    return send(q, m, 3, timeout, MSG_PRI_NORMAL);
}

STATUS flashProgSendData(MSG_Q_ID q, uint32_t flashAddress, const void* buffer, uint32_t size, int timeout) {
    ProgWord m[4] = {PROG_CMD_DATA, flashAddress, reinterpret_cast<ProgWord>(buffer), size};
    return send(q, m, 4, timeout, MSG_PRI_NORMAL);
}

STATUS flashProgSendFinish(MSG_Q_ID q, int timeout) {
    ProgWord m[1] = {PROG_CMD_FINISH};
    return send(q, m, 1, timeout, MSG_PRI_NORMAL);
}

// The same command as a normal finish, but urgent, so it goes ahead of queued data. A command in
// progress still completes, and the data commands it overtakes get no response.
STATUS flashProgSendAbort(MSG_Q_ID q, int timeout) {
    ProgWord m[1] = {PROG_CMD_FINISH};
    return send(q, m, 1, timeout, MSG_PRI_URGENT);
}

// Returns the byte count or ERROR. The message starts as zeros, so after a timeout the outputs
// read 0; each output pointer may be null.
int flashProgReceive(MSG_Q_ID q, ProgWord* presponse, ProgWord* pparam1, ProgWord* pparam2, int timeout) {
    ProgWord m[3] = {};
    int r = msgQReceive(q, reinterpret_cast<char*>(m), kRspBytes, timeout);
    if (presponse) *presponse = m[0];
    if (pparam1) *pparam1 = m[1];
    if (pparam2) *pparam2 = m[2];
    return r;
}

int flashProgDelete(TASK_ID taskId, MSG_Q_ID cmdQueue, MSG_Q_ID respQueue) {
    // The task may have ended by itself, so its ID is checked first. It goes before the queues it
    // may be waiting on.
    if (taskIdVerify(taskId) == OK) taskDelete(taskId);
    msgQDelete(cmdQueue);
    msgQDelete(respQueue);
    return 0;
}

int flashLoadWriteByte(uint32_t flashAddress, uint8_t flashData) {
    // The flash is written by words, so the neighbouring byte is read and written back unchanged.
    // The even address is the high byte: word 0xFFFF with 0x12 for the odd address becomes 0xFF12.
    uint32_t wordAddr = flashAddress & ~1u;
    uint16_t word = busRead16(wordAddr);
    uint8_t bytes[2] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    bytes[flashAddress & 1] = flashData;
    return flashWrite(wordAddr, bytes, 2);
}
