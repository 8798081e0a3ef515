// The image codes of a release, in the release file's order.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

enum ImageCode : std::size_t { QVAP, HREC, HBRM, DDSP, DBRM, DFAP, DFRC, FPAP, MBAP, IMAGE_CODE_COUNT };

constexpr std::array<std::string_view, IMAGE_CODE_COUNT> IMAGE_CODE_NAMES = {
    "QVAP", "HREC", "HBRM", "DDSP", "DBRM", "DFAP", "DFRC", "FPAP", "MBAP"};

// The acquisition-board codes: counted, never sent.
constexpr bool acquisition_board_code(ImageCode code) { return code >= DDSP && code <= DFRC; }
