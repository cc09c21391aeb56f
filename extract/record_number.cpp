#include "extract/record_number.h"

#include <cmath>

#include "toolkit/text.h"

double MbfToReal(const uint8_t bytes[4]) {
  int exponent = bytes[3];
  if (exponent == 0) return 0.0;
  uint32_t mantissa = (static_cast<uint32_t>(bytes[2] & 0x7F) << 16) |
                      (static_cast<uint32_t>(bytes[1]) << 8) | bytes[0];
  double value = std::ldexp(1.0 + mantissa / 8388608.0, exponent - 129);
  return (bytes[2] & 0x80) ? -value : value;
}

int32_t RecordNumberOf(const uint8_t record[kIndexRecordSize]) {
  // By way of text, as the index was always read: whole numbers come out as they are, others
  // rounded half away from zero, and anything out of range as 0.
  int32_t number = 0;
  if (!ParseLongText(RealToText(MbfToReal(record), 0), &number)) return 0;
  return number;
}
