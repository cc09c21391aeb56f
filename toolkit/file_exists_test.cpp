/*
 * Fills a temporary directory with two files and a subdirectory, then asks for them by name and by
 * mask.
 */
#include "toolkit/file_exists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_dir.h"

namespace {

TEST(FileExistsTest, AnyEntryMatchingANameOrMask) {
  TempDir dir;
  WriteFileBytes(dir.File("PACKET.QWK"), "x");
  WriteFileBytes(dir.File(".hidden"), "x");
  mkdir(dir.File("sub").c_str(), 0755);
  EXPECT_TRUE(FileExists(dir.File("PACKET.QWK")));
  EXPECT_TRUE(FileExists(dir.File("packet.qwk")));  // names compare as DOS compares them
  // The mask also has to ignore case: "?" takes the K of "QWK".
  EXPECT_TRUE(FileExists(dir.File("*.qw?")));
  EXPECT_TRUE(FileExists(dir.File("sub")));
  EXPECT_TRUE(FileExists(dir.File(".hidden")));
  EXPECT_TRUE(FileExists(dir.path));
  EXPECT_FALSE(FileExists(dir.File("*.zip")));
  EXPECT_FALSE(FileExists(dir.File("missing")));
  // PACKET.QWK does exist one level up, so only the missing directory part can make this false.
  EXPECT_FALSE(FileExists(dir.File("missing/PACKET.QWK")));
  EXPECT_FALSE(FileExists("D:PACKET.QWK"));
  EXPECT_FALSE(FileExists(""));
}

}  // namespace
