// The texts of the offset screen's two table rows: the measurement
// frequency, the frequency-dependent offset and the table cal factor at it,
// and the tables' names, each made to fit the buffer it is shown from (a
// longer text is cut, never written past the buffer).
#pragma once

#include <cstddef>
#include <cstdint>

// The row buffers' sizes, terminator included.
inline constexpr std::size_t kRowFrequencyText = 11;
inline constexpr std::size_t kRowValueText = 20;
inline constexpr std::size_t kRowCalFacText = 11;
inline constexpr std::size_t kRowTableName = 19;

// A frequency in kHz: "%.3fGHz" from 1000000 kHz, "%.3fMHz" from 1000 kHz,
// "%ldkHz" below, "--" for 0.
void offsetRowFrequency(int32_t kHz, char (&text)[kRowFrequencyText]);
// A linear FDO offset: "--" for 0; in dB "%.2f dB" of 10 log10; in percent
// the FDO table's percent text of offset x 100.
void offsetRowFdoValue(double offset, bool inDb, char (&text)[kRowValueText]);
// A USB sensor's FDO gain: "--" for 0, else "%.1f%%" of gain x 100.
void offsetRowUsbFdoValue(double gain, char (&text)[kRowValueText]);
// A table cal factor in counts of 0.1 %: "--" for 0, else "%.1f%%".
void offsetRowCalFactor(uint16_t tenthsPercent, char (&text)[kRowCalFacText]);
// A table name of up to `length` bytes (NUL-ended or not), cut to the row.
void offsetRowTableName(const uint8_t* name, std::size_t length, char (&text)[kRowTableName]);
