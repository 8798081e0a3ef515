// splitmix64: the model's one source of reproducible pseudo-random numbers
// (what a test computes again from the written laws).
#pragma once

#include <cstdint>

constexpr uint64_t SPLITMIX64_STEP = 0x9E3779B97F4A7C15ull;

// The generator's output for state `z` (the state advanced by one step, mixed).
constexpr uint64_t splitmix64(uint64_t z) {
    z += SPLITMIX64_STEP;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The next output of a generator whose state is `state`, which it advances.
inline uint64_t splitmix64Next(uint64_t& state) {
    const uint64_t out = splitmix64(state);
    state += SPLITMIX64_STEP;
    return out;
}
