/*
 * Checks which file names IndexFileConference accepts, at the limits of number, zero padding and
 * extension.
 */
#include "packet/packet_conferences.h"

#include <gtest/gtest.h>

namespace {

TEST(PacketConferencesTest, IndexFileNames) {
  const struct {
    const char* name;
    // Empty means the name must be refused, which differs from 0, a valid conference.
    std::optional<uint16_t> conference;
  } kCases[] = {
      {"007.ndx", 7},     {"1234.NDX", 1234}, {"65535.ndx", 65535}, {"000.ndx", 0},
      {"7.ndx", {}},      {"0007.ndx", {}},   {"65536.ndx", {}},    {"personal.ndx", {}},
      {"007.dat", {}},    {".ndx", {}},       {"0 7.ndx", {}},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.conference, IndexFileConference(c.name)) << c.name;
}

}  // namespace
