/*
 * Checks the path texts against tables of inputs and expected results, without touching the file
 * system. Each row goes through all the functions its table covers, and the input is printed with
 * a failure to show which row broke.
 */
#include "dirmenu/dir_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DirPathTest, SeparatorOperations) {
  const struct {
    // One input and what AddBackslash, StripBackslash and ParentDir make of it, in that order.
    std::string in, add, strip, parent;
  } kCases[] = {
      {"", "/", "", ""},
      {"/", "/", "", ""},  // the root has no parent
      {"/bbs", "/bbs/", "/bbs", "/"},
      {"/bbs/", "/bbs/", "/bbs", "/"},
      {"/bbs/qwk/", "/bbs/qwk/", "/bbs/qwk", "/bbs/"},
      {"qwk/in", "qwk/in/", "qwk/in", "qwk/"},
      {"qwk", "qwk/", "qwk", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(AddBackslash(c.in), c.add) << c.in;
    EXPECT_EQ(StripBackslash(c.in), c.strip) << c.in;
    EXPECT_EQ(ParentDir(c.in), c.parent) << c.in;
  }
  EXPECT_EQ(JoinDir("/bbs/", "qwk"), "/bbs/qwk/");
  // The parent entry is appended like any other name; nothing shortens the path to "/".
  EXPECT_EQ(JoinDir("/bbs/", ".."), "/bbs/../");
}

TEST(DirPathTest, EntryNamesSplitAtTheLastDotAndRebuild) {
  const struct {
    std::string name, base, ext;
  } kCases[] = {
      {"README.TXT", "README", "TXT"},
      {"door-news.qwk", "door-news", "qwk"},
      {"backup.tar.gz", "backup.tar", "gz"},           // the last dot
      {"averylongfilename.message", "averylongfilename", "message"},  // no 8.3 cut
      {"Makefile", "Makefile", ""},
      {".profile", "", "profile"},                     // a dotfile has an empty base
      {"..", "..", ""},
      {"odd.", "odd.", ""},                            // a final dot stays in the name
  };
  for (const auto& c : kCases) {
    std::string_view base, ext;
    SplitEntryName(c.name, &base, &ext);
    EXPECT_EQ(base, c.base) << c.name;
    EXPECT_EQ(ext, c.ext) << c.name;
    // Joins the parts by the header's rule, with a dot only when there is an extension, so "odd."
    // must keep its dot in the base.
    EXPECT_EQ(ext.empty() ? std::string(base) : std::string(base) + "." + std::string(ext), c.name);
  }
}

}  // namespace
