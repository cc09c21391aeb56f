/*
 * Checks the decoding of index records in three ways: a table of byte patterns with their exact
 * value and rounded block, a sweep over the fifth byte, and a round trip through the tests' own
 * encoder, IndexRecord. The table dwells on the places where rounding, sign or range changes the
 * answer.
 */
#include "packet/record_number.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/packet_builder.h"

namespace {

std::string Hex(const uint8_t* bytes) {
  char buf[16];
  // Eleven characters and the closing zero fit in buf.
  std::snprintf(buf, sizeof buf, "%02X %02X %02X %02X", bytes[0], bytes[1], bytes[2], bytes[3]);
  return buf;
}

TEST(RecordNumberTest, MbfExamples) {
  // Worked through for 00 00 20 84: the exponent byte 132 less 129 gives 2^3, 0x20 adds 0.25 to
  // the implied 1, and 1.25 * 8 = 10.
  const struct {
    uint8_t bytes[5];
    double value;
    int32_t record;
  } kCases[] = {
      {{0x00, 0x00, 0x00, 0x81, 0}, 1, 1},
      {{0x00, 0x00, 0x00, 0x82, 0}, 2, 2},
      {{0x00, 0x00, 0x20, 0x84, 0}, 10, 10},
      {{0x00, 0x00, 0x80, 0x82, 0}, -2, -2},            // sign bit
      {{0x00, 0x00, 0x00, 0x00, 0}, 0, 0},
      {{0x12, 0x34, 0xD6, 0x00, 0}, 0, 0},              // exponent 0 is 0 whatever the rest
      {{0x00, 0x00, 0x20, 0x82, 0}, 2.5, 3},            // halves go away from zero
      {{0x00, 0x00, 0xA0, 0x82, 0}, -2.5, -3},
      {{0x00, 0x00, 0x00, 0x80, 0}, 0.5, 1},
      {{0x00, 0x00, 0x80, 0x80, 0}, -0.5, -1},
      {{0x00, 0x00, 0x40, 0x81, 0}, 1.5, 2},
      {{0xFF, 0xFF, 0x7F, 0x7F, 0}, 0.5 - std::ldexp(1.0, -25), 0},  // just below a half
      {{0x00, 0x00, 0x80, 0x7F, 0}, -0.25, 0},                       // no minus zero
      {{0x00, 0xFF, 0x7F, 0x8F, 0}, 32767.5, 32768},
      {{0x00, 0x40, 0x1C, 0x90, 0}, 40000, 40000},      // past 16 bits
      {{0x00, 0x00, 0x00, 0xA0, 0}, 2147483648.0, 0},   // 2^31: not a 32-bit integer
      {{0x00, 0x00, 0x80, 0xA0, 0}, -2147483648.0, 0},  // nor is -2^31
      {{0xFF, 0xFF, 0xFF, 0x9F, 0}, -2147483520.0, -2147483520},
      {{0x00, 0x00, 0x00, 0xFF, 0}, std::ldexp(1.0, 126), 0},
  };
  for (const auto& c : kCases) {
    // Compares doubles for equality on purpose, as the conversion must be exact.
    EXPECT_EQ(c.value, MbfToReal(c.bytes)) << Hex(c.bytes);
    EXPECT_EQ(c.record, RecordNumberOf(c.bytes)) << Hex(c.bytes);
  }
}

TEST(RecordNumberTest, FifthByteHasNoEffect) {
  // Steps of 51 take in both ends, 0 and 255.
  for (int fifth = 0; fifth < 256; fifth += 51) {
    uint8_t record[5] = {0x00, 0x00, 0x20, 0x84, static_cast<uint8_t>(fifth)};
    EXPECT_EQ(10, RecordNumberOf(record));
  }
}

TEST(RecordNumberTest, ReadsBackWhatTheTestEncoderWrites) {
  // Each value fits the 24 significant bits of an MBF single, or it could not come back unchanged;
  // 2147483520 is 2^31 - 128, the largest such number below 2^31.
  for (int32_t block : {2, 3, 127, 128, 255, 32767, 32768, 40000, 65535, 65536, 1000001, 16777216,
                        2147483520}) {
    std::string record = IndexRecord(block, 7);
    EXPECT_EQ(block, RecordNumberOf(reinterpret_cast<const uint8_t*>(record.data()))) << block;
  }
}

}  // namespace
