/*
 * Builds header and text blocks from a QwkMessage, runs them through the append functions and
 * compares the result with ExpectedMessageText or with literal text. Format joins the steps in the
 * order header, text, end, and hands back the block count that the header gave. That count decides
 * how much text is written, so several tests vary only its field.
 */
#include "writers/message_output.h"

#include <gtest/gtest.h>

#include "tests/support/packet_builder.h"

namespace {

// The output of a message as the program builds it: header, then its stored text blocks.
std::string Format(const QwkMessage& message, int32_t* blocks) {
  std::string header = HeaderBlock(message), text = TextBlocks(message), out;
  *blocks = AppendMessageHeader(header.data(), &out);
  // The count includes the header block: 3 means two text blocks, or 256 bytes. Testing for more
  // than 1 before the cast keeps a zero or negative count from becoming a huge size_t.
  size_t text_size = *blocks > 1 ? static_cast<size_t>(*blocks - 1) * kMessageBlockSize : 0;
  // A count beyond the stored blocks is cut to what `text` holds, so the read stays inside it.
  AppendMessageText(text.data(), std::min(text_size, text.size()), &out);
  AppendMessageEnd(&out);
  return out;
}

// Splits at CR LF and drops it. A final CR LF starts no further line: "a\r\n\r\n" gives "a" and
// "", not a third entry.
std::vector<std::string> CrlfLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(MessageOutputTest, HeaderLinesHaveTheirFullWidths) {
  QwkMessage full;
  full.number = "1234567";
  full.date = "12-31-99";
  full.time = "23:59";
  full.to = std::string(30, 'T');  // stored cut to 25
  full.from = std::string(25, 'F');
  full.subject = std::string(25, 'S');
  full.refer = "87654321";
  QwkMessage blank;
  blank.number = blank.date = blank.time = blank.to = blank.from = blank.subject = "";
  for (const QwkMessage& message : {full, blank, QwkMessage{}}) {
    int32_t blocks = 0;
    std::string out = Format(message, &blocks);
    EXPECT_EQ(ExpectedMessageText(message), out);
    std::vector<std::string> lines = CrlfLines(out);
    // Stops the test here when lines are missing, as the checks below index up to lines[4].
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(46u, lines[0].size());
    EXPECT_EQ(47u, lines[1].size());
    EXPECT_EQ(31u, lines[2].size());
    EXPECT_EQ(31u, lines[3].size());
    EXPECT_EQ("", lines[4]);
  }
}

// Values stand at the left of their fields and the padding is kept: "42" is followed by five
// spaces to fill the seven characters of the number. Fields not set here show the defaults of
// QwkMessage.
TEST(MessageOutputTest, ExactHeaderText) {
  QwkMessage message;
  message.number = "42";
  message.to = "Pat";
  message.refer = "7";
  std::string out;
  AppendMessageHeader(HeaderBlock(message).data(), &out);
  EXPECT_EQ(
      "Date: 01-15-24 (12:30)          Number:42     \r\n"
      "  To: Pat                       Refer#:7       \r\n"
      "From: SYSOP                    \r\n"
      "Subj: Hello                    \r\n"
      "\r\n",
      out);
}

// Spaces are skipped even between digits, so "1 2" reads as 12; "$" starts a hexadecimal number,
// so "$10" is 16; a field that is no number gives 0.
TEST(MessageOutputTest, BlockCounts) {
  const struct {
    std::string field;
    int32_t want;
  } kCases[] = {
      {"3", 3},       {"  12  ", 12},  {"1", 1},        {"", 0},     {"abc", 0}, {"1 2", 12},
      {"-4", -4},     {"999999", 999999}, {"$10", 16},  {"4x", 0},
  };
  for (const auto& c : kCases) {
    QwkMessage message;
    message.block_count = c.field.empty() ? std::string(6, ' ') : c.field;
    std::string out;
    EXPECT_EQ(c.want, AppendMessageHeader(HeaderBlock(message).data(), &out)) << c.field;
  }
}

TEST(MessageOutputTest, TextLineSeparatorsBecomeLineEndsAndOtherBytesStay) {
  // The explicit length 11 keeps the bytes after the NUL, and the literal is split before "e" so
  // that the escape \x1a doesn't take it as another hexadecimal digit.
  const struct {
    std::string text;
    const char* note;
  } kCases[] = {
      {QwkText({"one", "two"}), "separators"},
      {std::string("a\0b\fc\rd\x1a" "e\n\xff", 11), "control bytes stay as they are"},
      {std::string(127, 'x') + kQwkLineEnd + "next", "a separator at the end of a block"},
      {std::string(128, 'y'), "a full block without a separator: no line end after it"},
      {std::string(127, 'z') + kQwkLineEnd, "a separator as the very last byte"},
      {"", "no text"},
  };
  for (const auto& c : kCases) {
    QwkMessage message;
    message.text = c.text;
    int32_t blocks = 0;
    EXPECT_EQ(ExpectedMessageText(message), Format(message, &blocks)) << c.note;
  }
}

TEST(MessageOutputTest, BlockCountOneOrNotANumberWritesNoText) {
  for (const char* count : {"1", "xyz", "0"}) {
    QwkMessage message;
    message.text = QwkText({"never shown"});
    message.block_count = count;
    int32_t blocks = 0;
    std::string out = Format(message, &blocks);
    EXPECT_EQ(ExpectedMessageText(message), out) << count;
    EXPECT_EQ(std::string::npos, out.find("never")) << count;
    // The five bytes of the end, a form feed and two CR LFs, are written even when there is no
    // text.
    EXPECT_EQ("\f\r\n\r\n", out.substr(out.size() - 5));
  }
}

// A sign may come before "$", as in "+$02", but digits must follow and nothing else may come after
// them. Negative counts show no text, just like malformed ones.
TEST(MessageOutputTest, SignedAndHexadecimalBlockCountsAreNumbers) {
  const struct {
    const char* count;
    bool text_shown;
  } kCases[] = {
      {"+2", true}, {" +2", true}, {"$2", true}, {"+$02", true},
      {"-2", false}, {"-$2", false}, {"+", false}, {"$", false}, {"2-", false}, {"$2G", false},
  };
  for (const auto& c : kCases) {
    QwkMessage message;
    message.text = QwkText({"shown when the count is 2"});
    message.block_count = c.count;
    int32_t blocks = 0;
    std::string want = ExpectedMessageText(message);
    // Checks the expected text by itself, since the comparison below would also pass if both sides
    // made the same mistake.
    EXPECT_EQ(c.text_shown, want.find("shown") != std::string::npos) << c.count;
    EXPECT_EQ(want, Format(message, &blocks)) << c.count;
  }
}

}  // namespace
