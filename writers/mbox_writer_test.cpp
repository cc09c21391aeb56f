/*
 * Compares whole entries with their expected bytes, and checks the line ends chosen for different
 * file tails.
 */
#include "writers/mbox_writer.h"

#include <gtest/gtest.h>

namespace {

TEST(MboxWriterTest, FromLinesGetOneMoreQuote) {
  // The third text stays as it is: "From" needs a space right after it, only ">"s may stand before
  // it, and the match is case-sensitive.
  const struct {
    std::string text, want;
  } kCases[] = {
      {"Subject: x\n\nbody\n", "Subject: x\n\nbody\n"},
      {"S: x\n\nFrom here\n>From there\n>>From far\n", "S: x\n\n>From here\n>>From there\n>>>From far\n"},
      {"S: x\n\nFrom\nFrom:\n From \n>From\nfrom x\n", "S: x\n\nFrom\nFrom:\n From \n>From\nfrom x\n"},
      {"S: x\n\n", "S: x\n\n"},
      {"S: x\n\n>>>\n\n", "S: x\n\n>>>\n\n"},
  };
  for (const auto& c : kCases) {
    std::string out;
    AppendMboxEntry({"", "joe@bbs.qwk.invalid", "Mon Jan 15 17:30:00 2024", c.text}, &out);
    EXPECT_EQ("From joe@bbs.qwk.invalid Mon Jan 15 17:30:00 2024\n" + c.want + "\n", out) << c.text;
  }
}

TEST(MboxWriterTest, EntriesFollowAnEmptyLine) {
  const struct {
    std::string tail, want;
  } kCases[] = {{"", ""}, {"x\n\n", ""}, {"x\n", "\n"}, {"x", "\n\n"}, {"\n", "\n"}};
  // A file holding just one LF still gets another, since only two LFs at the end count.
  for (const auto& c : kCases) EXPECT_EQ(c.want, MboxSeparatorAfter(c.tail)) << c.tail;
}

}  // namespace
