/*
 * Runs the parser over a table of good, missing and malformed texts, then does one real read on
 * the machine the test runs on.
 */
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(MemAvailableOfTest, ReadsTheLineInBytes) {
  struct Case {
    const char* meminfo;
    std::optional<size_t> bytes;
  };
  const Case cases[] = {
      {"MemTotal:       24677376 kB\nMemFree:        22279168 kB\nMemAvailable:   24037376 kB\n",
       size_t{24037376} * 1024},
      {"MemAvailable: 0 kB", size_t{0}},
      {"MemTotal:       24677376 kB\nMemFree:        22279168 kB\n", std::nullopt},  // old kernel
      {"MemAvailable:   lots kB\n", std::nullopt},
      {"MemAvailable:   12 MB\n", std::nullopt},
      {"XMemAvailable:  12 kB\n", std::nullopt},
      {"", std::nullopt},
      {"MemAvailable: 99999999999999999999 kB\n", std::nullopt},  // past 64 bits
  };
  for (const Case& c : cases) EXPECT_EQ(MemAvailableOf(c.meminfo), c.bytes) << c.meminfo;
  // 2^54 parses as a 64-bit number, but its byte count is one more than SIZE_MAX, so this reaches
  // the saturation and not the parse error. With a narrower size_t the number itself would fail to
  // parse.
  if constexpr (SIZE_MAX == UINT64_MAX) {
    EXPECT_EQ(MemAvailableOf("MemAvailable: 18014398509481984 kB\n"), SIZE_MAX);  // 2^54 KiB
  }
}

TEST(AvailableMemoryBytesTest, ThisMachineHasSome) {
  std::optional<size_t> bytes = AvailableMemoryBytes();
  ASSERT_TRUE(bytes.has_value());
  EXPECT_GT(*bytes, size_t{1} << 20);
}

}  // namespace
