// State-vector access on every command's path: scalar reads and writes (plain
// and under the vector's lock) and the save of the whole NV region.
#include <benchmark/benchmark.h>

#include "platform/kernel.h"
#include "qzl/core/istate.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/savrcl.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// Times scalar and array-element access to the state vector, through the plain and the Atomic
// calls, and the saving of its regions into a byte buffer. main starts the kernel, builds one
// State and shares it through a global pointer, so the benchmarks work on the same vector and see
// values left by earlier ones. A save is bracketed by startSave and endSave on the shared save
// handle.
struct State {
    MemoryHandle mm;
    Is_Handle is;
    SavRcl_Handle s;
    State() {
        mm = os_memMgrOpen(nullptr, nullptr, 0, 0);
        is = is_open(mm, &inst_istate);
        for (const char* name : {"scumMemoryHandle", "nvramFPHandle", "nvramNonFPHandle", "ramFPHandle",
                                 "ramNonFPHandle"})
            is->registerHandle(is, name, mm);
        is->start(is);
        is->init(is, nullptr, ISV_BY_GROUP);
        s = savRcl_open(mm);
    }
    ~State() {
        // Handles close in the reverse of their opening; the memory manager goes last because the
        // others were opened on it.
        s->close(s);
        is->close(is);
        mm->close(mm);
    }
};

// Set in main once the kernel is up and deleted before the kernel shuts down. A static object
// instead of a pointer would open its handles before main had run.
State* state;

void BM_SafeReadScalar(benchmark::State& st) {
    Is_Handle is = state->is;
    Qzl_Float64 v;
    for (auto _ : st) {
        is->safeRead(is, IST_editTableFreq, &v, 0, 10);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_SafeReadScalar);

void BM_SafeWriteScalar(benchmark::State& st) {
    Is_Handle is = state->is;
    Qzl_Float64 v = 0;
    for (auto _ : st) {
        v += 1;  // a real change every time
        is->safeWrite(is, IST_editTableFreq, &v, 0, 10);
    }
}
BENCHMARK(BM_SafeWriteScalar);

void BM_SafeReadArrayElementAtomic(benchmark::State& st) {
    Is_Handle is = state->is;
    Qzl_Float64 v;
    for (auto _ : st) {
        // The 3 selects the array element; the scalar benchmarks pass 0 in that place.
        is->safeReadAtomic(is, IST_calc_lim_upp, &v, 3, 10);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_SafeReadArrayElementAtomic);

void BM_SafeWriteScalarAtomic(benchmark::State& st) {
    Is_Handle is = state->is;
    Qzl_Int32 v = 0;
    for (auto _ : st) {
        ++v;
        is->safeWriteAtomic(is, IST_qvibAddress, &v, 0, 2);
    }
}
BENCHMARK(BM_SafeWriteScalarAtomic);

void BM_RegionSaveNvram(benchmark::State& st) {
    static uint8_t image[8192];
    Is_Handle is = state->is;
    SavRcl_Handle s = state->s;
    for (auto _ : st) {
        // Each pass hands over the whole image again, so output does not pile up from one pass to
        // the next.
        s->startSave(s, image, sizeof image);
        is->regionSave(is, REG_nvramRegion, s, ISV_BY_GROUP);
        benchmark::DoNotOptimize(s->endSave(s));
    }
    // Counts 2536 + 1256 = 3792 bytes per pass. The figure is fixed and not taken from the save,
    // so a change in the region's size does not reach the reported rate by itself.
    st.SetBytesProcessed(st.iterations() * (2536 + 1256));
}
BENCHMARK(BM_RegionSaveNvram);

void BM_XorRegionSaveAll(benchmark::State& st) {
    static uint8_t image[16384];
    Is_Handle is = state->is;
    SavRcl_Handle s = state->s;
    for (auto _ : st) {
        s->startSave(s, image, sizeof image);
        is->xorRegionSave(is, nullptr, s, ISV_BY_GROUP);
        benchmark::DoNotOptimize(s->endSave(s));
    }
}
BENCHMARK(BM_XorRegionSaveAll);

}  // namespace

int main(int argc, char** argv) {
    kernelInit(KernelClock::Virtual);
    state = new State;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete state;
    kernelShutdown();
    return 0;
}
