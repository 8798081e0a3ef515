// SHA-256 of a byte string (FIPS 180-4), for keeping secrets as digests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

std::array<uint8_t, 32> sha256(const void* data, std::size_t length);
