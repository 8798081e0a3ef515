// The cost every remote command pays in the evaluator: one evaluated set
// (limits, state write, stub) and one query through the query engine.
#include <benchmark/benchmark.h>

#include "bench/qzl/core/semeval/semeval_table.h"
#include "platform/kernel.h"
#include "qzl/core/hapreporter.h"
#include "qzl/core/istate.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/rlock.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/rlock_table.h"

// Measures a set followed by a query of one 64-bit float command through the evaluator. Bench
// builds the chain both need: memory manager, kernel on a virtual clock, state vector and lock
// object, then the evaluator, which gets the others registered by name. The two stubs here keep
// external linkage and only report success, so they add next to nothing to the measured time.
Qzl_Happening W_benchStub(Is_Handle, void**, const Se_Fop*, Se_Parm**) { return hap_OK; }
Qzl_Happening W_benchEom(Is_Handle, void**, const Se_Fop*, Se_Parm**) { return hap_OK; }

namespace {

Qzl_Boolean quietWrite(HrHandle*, Qzl_Happening) { return 0; }
Qzl_Boolean quietWriteString(HrHandle*, Qzl_Happening, const char*, ...) { return 0; }

struct Bench {
    MemoryHandle mm = os_memMgrOpen(nullptr, nullptr, 0, 0);
    Is_Handle is = nullptr;
    Rlock_Handle rl = nullptr;
    // The evaluator is given the address of this member, so a Bench must not be copied or moved
    // while se is open.
    HrHandle hr{};
    Se_Handle se = nullptr;

    Bench() {
        // mm is already open at this point, because member initialisers run before the constructor
        // body; the other handles are opened with the kernel up.
        kernelInit(KernelClock::Virtual);
        is = is_open(mm, &inst_istate);
        // All five memory names lead to the same manager, and they are registered before start and
        // init run.
        for (const char* n : {"scumMemoryHandle", "nvramFPHandle", "nvramNonFPHandle", "ramFPHandle", "ramNonFPHandle"})
            is->registerHandle(is, n, mm);
        is->start(is);
        is->init(is, nullptr, ISV_BY_GROUP);
        rl = rl_open(mm, inst_rl);
        hr.write = quietWrite;
        hr.writeString = quietWriteString;
        se = se_open(mm, &bench_semeval);
        se->registerHandle(se, "istate", is);
        se->registerHandle(se, "rlock", rl);
        se->registerHandle(se, "hapreporter", &hr);
    }
    ~Bench() {
        // Reverse of the opening order: the evaluator was given the other handles, so it closes
        // before them.
        se->close(se);
        rl->close(rl);
        is->close(is);
        mm->close(mm);
        kernelShutdown();
    }
};

void BM_SetThenQuery(benchmark::State& state) {
    Bench b;
    Se_SubopcodeInfo channel{{2}};
    Se_Parm value{};
    value.f64 = {SE_DATA_NUMERIC, SE_FLOAT64, 0, 5.0};
    Se_FopN<1> set{FCOD_benchF64, SE_COMMAND, &channel, 1, {&value.op}};
    // A query carries no parameters; its result comes back through the answers array passed to
    // evaluate.
    Se_FopN<1> query{FCOD_benchF64, SE_QUERY, &channel, 0, {nullptr}};
    Se_Parm answer{};
    Se_Parm* answers[1] = {&answer};
    for (auto _ : state) {
        value.f64.value += 1.0;
        // Keeps the value moving within -900 to 900, so no set repeats the one before: the step
        // from 900 gives 901, which becomes -900.
        if (value.f64.value > 900) value.f64.value = -900;
        benchmark::DoNotOptimize(b.se->evaluate(b.se, set.fop(), nullptr, nullptr, 0));
        benchmark::DoNotOptimize(b.se->evaluate(b.se, query.fop(), answers, nullptr, 1));
        benchmark::DoNotOptimize(answer.f64.value);
    }
}
BENCHMARK(BM_SetThenQuery);

}  // namespace

BENCHMARK_MAIN();
