#include "packet/message_record.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageLinesTest, SplitsAtTheLineEndOfTheCharset) {
  const std::string e3(1, static_cast<char>(0xE3));
  struct Case {
    MessageCharset charset;
    std::string text;
    std::vector<std::string_view> lines;
  } cases[] = {
      {MessageCharset::kCp437, "one" + e3 + "two" + e3 + "  ", {"one", "two", "  "}},
      {MessageCharset::kCp437, "a\nb" + e3, {"a\nb"}},
      {MessageCharset::kCp437, "", {}},
      // 0xE3 leads a UTF-8 character: the line ends at LF only, CR LF counts as one line end.
      {MessageCharset::kUtf8, "\xE3\x81\x82\r\nx\n\r", {"\xE3\x81\x82", "x", "\r"}},
  };
  for (const Case& c : cases) {
    MessageRecord record;
    record.Charset = c.charset;
    record.Text = c.text;
    EXPECT_EQ(MessageLines(record), c.lines) << c.text;
  }
}

}  // namespace
