/*
 * Checks both parsers on texts that mix good lines with lines to pass over, and the maker text
 * built from DOOR.ID.
 */
#include "packet/packet_files.h"

#include <gtest/gtest.h>

namespace {

TEST(PacketFilesTest, DoorId) {
  DoorId door = ParseDoorId("DOOR = Qmail\r\nversion=4.0\r\nSYSTEM = Wildcat\r\nCONTROLNAME = QMAIL\r\n"
                            "CONTROLTYPE = ADD\r\nDOOR = second\r\nnonsense\n");
  EXPECT_EQ("Qmail", door.Door);
  EXPECT_EQ("4.0", door.Version);
  EXPECT_EQ("Wildcat", door.System);
  EXPECT_EQ("QMAIL", door.ControlName);
  EXPECT_EQ("Qmail 4.0", DoorMaker(door));
  EXPECT_EQ("Wildcat", DoorMaker(ParseDoorId("SYSTEM = Wildcat\n")));
  // The explicit length keeps the leading zero byte; without it the string would be empty.
  EXPECT_EQ("", DoorMaker(ParseDoorId(std::string("\0\xff garbage", 10))));
}

TEST(PacketFilesTest, ToReaderExtAreas) {
  std::vector<ReaderArea> areas = ParseToReaderExt(
      "AREA 1 aI\r\narea 2002 pw\nAREA 65536 x\nAREA x y\nAREA 7\nAREA3 no\nAREA 12a z\nALIAS Me\n");
  // Five of the eight lines drop out: 65536 is out of range, "x" is no digit, "AREA3" lacks the
  // blank, "12a" runs into a letter and ALIAS is another key.
  ASSERT_EQ(3u, areas.size());
  EXPECT_EQ(1, areas[0].Number);
  EXPECT_EQ("aI", areas[0].Flags);
  EXPECT_EQ(2002, areas[1].Number);
  EXPECT_EQ("pw", areas[1].Flags);
  EXPECT_EQ(7, areas[2].Number);
  EXPECT_EQ("", areas[2].Flags);
}

}  // namespace
