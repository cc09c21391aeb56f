// packet/record_number.h: the conference index NNN.ndx. Each 5-byte record holds the block of
// messages.dat where a message's header starts, as a Microsoft binary format (MBF) single real in
// its first four bytes; the fifth byte is not used.
#pragma once

#include <cstdint>

constexpr int kIndexRecordSize = 5;

// The value of MBF bytes b0..b3 (b3 the exponent biased by 129, 0 meaning 0; bit 7 of b2 the
// sign; 23 mantissa bits with an implied leading 1). Exact.
double MbfToReal(const uint8_t bytes[4]);

// The block number of a record: its value rounded to the nearest whole number, halves away from
// zero; 0 when its magnitude is 2^31 or more. Blocks above 32767 work (packets over 4 MiB).
int32_t RecordNumberOf(const uint8_t record[kIndexRecordSize]);
