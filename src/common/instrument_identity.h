// Who the instrument says it is: the maker and model of its "*IDN?" answer,
// which the web interface names too.
#pragma once

inline constexpr char INSTRUMENT_MAKER[] = "Corvane Technologies";
inline constexpr char INSTRUMENT_MODEL[] = "K2204A";
