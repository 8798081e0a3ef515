// Cost of the driver core's hot paths: one character read through getChar
// and one response byte written through putChar, on a transport that always
// has data and never blocks.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/kernel.h"
#include "qzl/drivers/drvr_core.h"
#include "qzl/drivers/drvr_os.h"

namespace {

// Benchmarks reading and writing one character on a stream of the driver core, over a transport
// whose callbacks do almost no work. Input comes from this one 4096-byte block, offered again
// whenever the core asks, and output is accepted and dropped. Each benchmark starts the kernel,
// opens a stream, runs its loop and passes the stream to closeStream, which also shuts the kernel
// down so that the next one can start it anew.
std::string block(4096, 'a');

// Like the other callbacks here, returns 0 and leaves its bool reference untouched.
std::int32_t none(Drvr_Core*, bool, bool&) { return 0; }
std::int32_t word(Drvr_Core*, std::uint16_t, bool&) { return 0; }
std::int32_t buff(Drvr_Core*, const std::uint8_t*, std::int32_t, bool&) { return 0; }
std::int32_t discard(Drvr_Core*, std::int32_t, bool&) { return 0; }
std::int32_t abortCode(Drvr_Core*, std::int32_t, bool&) { return 0; }
std::int32_t clear(Drvr_Core*, bool&) { return 0; }
// Lends the block without copying it, so input never runs dry, and giveBack has nothing to free.
// With eom false no end of message is signalled.
std::int32_t lend(Drvr_Core*, const void** buf, std::int32_t* count, bool* byteSized, bool* eom, bool&) {
    *buf = block.data();
    *count = static_cast<std::int32_t>(block.size());
    *byteSized = true;
    *eom = false;
    return 0;
}
std::int32_t giveBack(Drvr_Core*, const void*, std::int32_t, bool, bool&) { return 0; }

Drvr_Transport endless() {
    Drvr_Transport t{};
    t.build = DRVR_BUILD_LAN;
    t.closeDriver = none;
    t.deviceClearExt = none;
    t.resetDriverExt = none;
    t.outputWord = word;
    t.outputBuff = buff;
    t.outputFlush = none;
    t.outputDiscard = discard;
    t.outputAbort = abortCode;
    t.outputAbortClear = clear;
    t.inputGetBuffer = lend;
    t.inputReleaseBuffer = giveBack;
    t.inputDiscard = discard;
    t.inputAbort = abortCode;
    t.inputAbortClear = clear;
    return t;
}

// Lives at namespace scope because the core is given its address and the streams must not outlive
// it.
const Drvr_Transport transport = endless();

STREAM* openStream() {
    std::int32_t st = 0;
    Drvr_Core* h = drvr_coreOpenInit(nullptr, 2, &transport, sizeof(Drvr_Core), &st);
    drvr_coreOpenComplete(h, &st);
    return drvr_stream(h);
}

// Has the task entry signature of ten longs; the stream pointer travels in the first one, cast by
// closeStream.
int closer(long s, long, long, long, long, long, long, long, long, long) {
    drvr_coreCloseDrvr(reinterpret_cast<STREAM*>(s));
    return 0;
}

// Closes from a task (the close sleeps while the clock is driven here).
void closeStream(STREAM* s) {
    taskSpawn("tCloser", 100, 0, 64 * 1024, closer, reinterpret_cast<long>(s));
    // Must come before kernelShutdown: the close sleeps on the virtual clock, which moves only
    // when it is advanced, so the task needs this time to finish.
    kernelAdvance(100);
    kernelShutdown();
    inet_osLayerReset();
}

void BM_GetChar(benchmark::State& state) {
    kernelInit(KernelClock::Virtual);
    STREAM* s = openStream();
    for (auto _ : state) benchmark::DoNotOptimize(s->getChar(s));
    state.SetItemsProcessed(state.iterations());
    closeStream(s);
}
BENCHMARK(BM_GetChar);

void BM_PutChar(benchmark::State& state) {
    kernelInit(KernelClock::Virtual);
    STREAM* s = openStream();
    for (auto _ : state) s->vectors->putChar(s, 'x');
    state.SetItemsProcessed(state.iterations());
    closeStream(s);
}
BENCHMARK(BM_PutChar);

}  // namespace

BENCHMARK_MAIN();
