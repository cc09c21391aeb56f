#include "packet/record_number.h"

#include <cmath>


double MbfToReal(const uint8_t bytes[4]) {
  int exponent = bytes[3];
  if (exponent == 0) return 0.0;
  uint32_t mantissa = (static_cast<uint32_t>(bytes[2] & 0x7F) << 16) |
                      (static_cast<uint32_t>(bytes[1]) << 8) | bytes[0];
  double value = std::ldexp(1.0 + mantissa / 8388608.0, exponent - 129);
  return (bytes[2] & 0x80) ? -value : value;
}

int32_t RecordNumberOf(const uint8_t record[kIndexRecordSize]) {
  // As the index was always read, by way of its decimal text: whole numbers come out as they
  // are, others rounded half away from zero, and a magnitude of 2^31 or more as 0.
  double value = MbfToReal(record);
  double magnitude = std::round(std::fabs(value));
  if (!(magnitude < 2147483648.0)) return 0;
  int32_t number = static_cast<int32_t>(magnitude);
  return value < 0 ? -number : number;
}
