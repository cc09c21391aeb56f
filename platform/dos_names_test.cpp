#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DosMaskMatchTest, MatchesAsDosDoes) {
  const struct {
    const char* name;
    const char* mask;
    bool want;
  } kCases[] = {
      {"X.QWK", "*.qw?", true},
      {"x.qwk", "*.QW?", true},        // case-insensitive both ways
      {"X.QW", "*.qw?", true},         // "?" matches nothing at the end of a part
      {"X.QWKK", "*.qw?", false},
      {"X.Q", "*.qw?", false},
      {"noext", "*.*", true},          // "*.*" matches a name without a dot
      {"noext", "*", true},
      {"a.txt", "*", false},           // "*" alone is "*." : no extension
      {"noext", "*.", true},
      {"a.b.c", "*.c", true},          // split at the last dot: Name "a.b", Ext "c"
      {"a.b.c", "a.b.*", true},
      {"a.b.c", "a.*", false},         // Name "a.b" is not "a"
      {"a.b.c", "*.b", false},
      {"a.b.c", "a?b.c", true},        // "?" matches the inner dot of a Name
      {"abcdefghijkl.datafile", "*.datafile", true},  // parts of any length
      {"longname.dat", "long*.dat", true},
      {"longname.dat", "l*x.dat", true},  // "*" fills the rest of its part, as in DOS
      {"ab.dat", "a??.dat", true},
      {"abcd.dat", "a??.dat", false},
      {"a?c.dat", "abc.dat", false},
      {"ac.dat", "a?c.dat", false},    // "?" matches nothing only at the end of a part
      {".profile", "*.*", true},       // empty Name, Ext "profile"
      {".profile", "*", false},
      {"..", "*.*", true},
      {"..", "*", true},
      {".", "*.*", true},
      {"..", "*.qw?", false},
      {"CONTROL.DAT", "control.dat", true},
      {"control.dat", "control.da", false},
      {"x", "", false},
      {"\x8e.dat", "\x84.dat", false},  // only a-z fold; code page letters compare as they are
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.want, DosMaskMatch(c.name, c.mask)) << c.name << " vs " << c.mask;
}

TEST(SplitDosNameTest, SplitsAtTheLastDot) {
  const struct {
    const char* name;
    const char* base;
    const char* ext;
  } kCases[] = {
      {"a.b.c", "a.b", "c"}, {"noext", "noext", ""}, {".profile", "", "profile"},
      {"..", "..", ""},      {".", ".", ""},         {"x.", "x", ""},
  };
  for (const auto& c : kCases) {
    std::string_view base, ext;
    SplitDosName(c.name, &base, &ext);
    EXPECT_EQ(c.base, base) << c.name;
    EXPECT_EQ(c.ext, ext) << c.name;
  }
}

}  // namespace
