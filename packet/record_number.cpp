#include "packet/record_number.h"

#include <bit>

// Both functions run for every index record, so they leave libm alone: the program loads it only
// when something calls it (platform/lazy_libraries.h).

double MbfToReal(const uint8_t bytes[4]) {
  uint64_t exponent = bytes[3];
  if (exponent == 0) return 0.0;
  uint64_t mantissa = (static_cast<uint64_t>(bytes[2] & 0x7F) << 16) |
                      (static_cast<uint64_t>(bytes[1]) << 8) | bytes[0];
  // The same number as an IEEE double: MBF's bias 129 becomes 1023, the 23 mantissa bits the top
  // of the double's 52, and every MBF exponent (2^-128 to 2^126) stays a normal double.
  uint64_t sign = (bytes[2] & 0x80) ? uint64_t{1} << 63 : 0;
  return std::bit_cast<double>(sign | (exponent - 129 + 1023) << 52 | mantissa << 29);
}

int32_t RecordNumberOf(const uint8_t record[kIndexRecordSize]) {
  // As the index was always read, by way of its decimal text: whole numbers come out as they
  // are, others rounded half away from zero, and a magnitude of 2^31 or more as 0.
  double value = MbfToReal(record);
  double magnitude = value < 0 ? -value : value;
  if (!(magnitude < 2147483647.5)) return 0;  // rounds to 2^31 or more
  int32_t number = static_cast<int32_t>(magnitude);
  if (magnitude - number >= 0.5) ++number;  // exact: both are below 2^31
  return value < 0 ? -number : number;
}
