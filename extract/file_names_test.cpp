/*
 * Checks the lookup against real files in a temporary directory, and the two text functions
 * against tables of inputs and results. The lookup cases need a file system that tells case apart,
 * since two of the files differ in nothing else.
 */
#include "extract/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace {

TEST(FileNamesTest, ExactNameFirstThenAnyCase) {
  TempDir dir;
  WriteFileBytes(dir.File("Demo.QWK"), "a");
  WriteFileBytes(dir.File("DEMO.qwk"), "b");
  WriteFileBytes(dir.File("other.qwk"), "c");
  std::filesystem::create_directory(dir.File("sub"));
  const struct {
    std::string name, want;
  } kCases[] = {
      {"DEMO.qwk", "DEMO.qwk"},  // the exact name, though another spelling sorts first
      {"demo.qwk", "DEMO.qwk"},  // the smallest of the names that match
      {"OTHER.QWK", "other.qwk"},
      {"SUB", "sub"},            // any kind of entry, as the DOS search found it
      {"*.qwk", ""},             // wildcards are ordinary characters
      {"d?mo.qwk", ""},
      {"demo", ""},
      {"", ""},
  };
  // `want` is a bare name: a file that is found is expected with the directory in front, a failed
  // lookup as "" with no directory.
  for (const auto& c : kCases)
    EXPECT_EQ(c.want.empty() ? "" : dir.File(c.want), FindFileIgnoringCase(dir.File(c.name))) << c.name;
  EXPECT_EQ("", FindFileIgnoringCase(dir.File("nodir/demo.qwk")));
}

TEST(FileNamesTest, RelativeNamesAreLookedForInTheCurrentDirectory) {
  TempDir dir;
  WriteFileBytes(dir.File("MARBEX2.CFG"), "");
  // The current directory belongs to the whole process, so it is put back before later tests run.
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  EXPECT_EQ("MARBEX2.CFG", FindFileIgnoringCase("marbex2.cfg"));
  EXPECT_EQ("", FindFileIgnoringCase("marbex3.cfg"));
  std::filesystem::current_path(old);
}

TEST(FileNamesTest, UnsafeNameParts) {
  const struct {
    // A std::string, not a const char*: the case with an embedded NUL needs its length of 3.
    std::string part;
    bool safe;
  } kCases[] = {
      {"EXAMPLE", true},   {"", true},         {"...", true},   {"a.b", true},
      {"\xB0\xFF", true},  {"with blank", true}, {"/", false},  {"../x", false},
      {"a/b", false},      {".", false},       {"..", false},   {std::string("a\0b", 3), false},
      {"tab\t", false},    {"\x1f", false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.safe, UnsafeNamePartReason(c.part).empty()) << c.part;
}

// Upper-casing leaves the bytes of "ü" and "ß" alone, and the dot in the directory "b.c" is not
// taken for an extension.
TEST(FileNamesTest, BbsIdOfPacketName) {
  const struct {
    const char* path;
    const char* id;
  } kCases[] = {
      {"VERT.QWK", "VERT"},     {"qwk/vert.qw1", "VERT"}, {"/in/my.bbs.qwk", "MY.BBS"},
      {"noext", "NOEXT"},       {".qwk", ".QWK"},         {"a/b.c/grüße.qwk", "GRüßE"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.id, BbsIdOfPacketName(c.path)) << c.path;
}

}  // namespace
