// Register objects against the bare bus accessors in the same run: a field
// write through a masked handle beside a bare read-modify-write, and a whole
// register read through a pass-through handle beside a bare read ("of bare":
// the cost as a multiple of the bare access).
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/bus.h"
#include "src/hardware/framework/address.h"
#include "src/hardware/framework/address_handle.h"

namespace {

constexpr BusAddr kReg = 0x5F000000;
BusRam ram(16);
double bareFieldWriteNs = 0, bareReadNs = 0;

struct Mapped {
    Mapped() { busMap(kReg, 16, &ram); }
    ~Mapped() { busUnmap(&ram); }
};

double nsPerIteration(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? ns / static_cast<double>(state.iterations()) : 0;
}

void BM_BareFieldWrite(benchmark::State& state) {
    Mapped m;
    uint16_t v = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        uint16_t whole = busRead16(kReg);
        busWrite16(kReg, static_cast<uint16_t>((whole & 0xFF8F) | ((++v & 0x7) << 4)));
    }
    bareFieldWriteNs = nsPerIteration(state, start);
}
BENCHMARK(BM_BareFieldWrite);

void BM_MaskedHandleWrite(benchmark::State& state) {
    Mapped m;
    MemMapAddress reg(kReg, Address::RW, 0);
    MaskedAddressHandle<uint16_t> field(&reg, 4, 3);
    AddressHandle* handle = &field;
    uint16_t v = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) handle->Write(++v);
    if (bareFieldWriteNs > 0) state.counters["of bare"] = nsPerIteration(state, start) / bareFieldWriteNs;
}
BENCHMARK(BM_MaskedHandleWrite);

void BM_BareRead(benchmark::State& state) {
    Mapped m;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(busRead16(kReg));
    bareReadNs = nsPerIteration(state, start);
}
BENCHMARK(BM_BareRead);

void BM_PassThruHandleRead(benchmark::State& state) {
    Mapped m;
    MemMapAddress reg(kReg, Address::RW, 0);
    PassThruAddressHandle<uint16_t> whole(&reg);
    AddressHandle* handle = &whole;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        uint16_t v = 0;
        handle->Read(v);
        benchmark::DoNotOptimize(v);
    }
    if (bareReadNs > 0) state.counters["of bare"] = nsPerIteration(state, start) / bareReadNs;
}
BENCHMARK(BM_PassThruHandleRead);

}  // namespace

BENCHMARK_MAIN();
