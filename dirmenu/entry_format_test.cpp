/*
 * Checks the list text against literal lines, so that a field moved by one column shows as a
 * failure. Entries are built in memory by Entry and Packed and no disk or screen is used. The long
 * line, the short form, the name cut, the size units and the attribute letters are tested one
 * after another.
 */
#include "dirmenu/entry_format.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit/text.h"

namespace {

// Packs a time the way FormatEntry unpacks it. The year is made unsigned before its shift, because
// 2107 gives 127 << 25, which does not fit a 32-bit int. Month 0 or 13 passes through unchecked,
// which the damaged-date cases need.
uint32_t Packed(int year, int month, int day, int hour, int minute) {
  return static_cast<uint32_t>(year - 1980) << 25 |
         static_cast<uint32_t>(month << 21 | day << 16 | hour << 11 | minute << 5);
}

FileEntry Entry(std::string_view name, std::string_view ext, int64_t size, uint32_t time, uint8_t attr) {
  FileEntry e;
  e.Name = name;
  e.Ext = ext;
  e.Size = size;
  e.Time = time;
  e.Attr = attr;
  return e;
}

// Each expected line is written as adjacent literals, one per field, which the language joins into
// one string. The cases take the edges: hours 0, 12 and 13, the last year the 7 bits hold (1980 +
// 127 = 2107), a size of exactly 8 digits, and months outside 1-12.
TEST(EntryFormatTest, LongLinesColumnByColumn) {
  const uint32_t july = Packed(1993, 7, 5, 14, 7);
  const struct {
    const char* what;
    FileEntry entry;
    std::string want;
  } kCases[] = {
      {"README.TXT", Entry("README", "TXT", 1234, july, 0x20),
       "README.TXT  " "    1234" "    " "Jul " "05" "," "1993" "    " " 2" ":" "07" "p" "  " "   A"},
      {"noon", Entry("NOON", "", 0, Packed(2001, 1, 31, 12, 30), 0x21),
       "NOON        " "       0" "    " "Jan " "31" "," "2001" "    " "12" ":" "30" "p" "  " "R  A"},
      {"midnight", Entry("M", "DAT", 7, Packed(1980, 12, 1, 0, 0), 0x27),
       "M.DAT       " "       7" "    " "Dec " "01" "," "1980" "    " "12" ":" "00" "a" "  " "RHSA"},
      {"13:05", Entry("X", "Y", 99999999, Packed(2107, 2, 9, 13, 5), 0x02),
       "X.Y         " "99999999" "    " "Feb " "09" "," "2107" "    " " 1" ":" "05" "p" "  " " H  "},
      {"directory", Entry("QWK", "", 0, july, 0x10),
       "QWK         " "   <DIR>" "    " "Jul " "05" "," "1993" "    " " 2" ":" "07" "p" "  " "    "},
      {"parent", Entry("..", "", 0, july, 0x11),
       "..          " "   <DIR>" "    " "Jul " "05" "," "1993" "    " " 2" ":" "07" "p" "  " "R   "},
      {"month 0: no month text, 47 columns", Entry("A", "B", 1, Packed(1993, 0, 5, 23, 59), 0x20),
       "A.B         " "       1" "    " "05" "," "1993" "    " "11" ":" "59" "p" "  " "   A"},
      {"month 13", Entry("A", "B", 1, Packed(1993, 13, 5, 1, 1), 0x20),
       "A.B         " "       1" "    " "05" "," "1993" "    " " 1" ":" "01" "a" "  " "   A"},
      {"more than 8 digits: whole KiB", Entry("BIG", "ISO", 123456789, july, 0x20),
       "BIG.ISO     " " 120563K" "    " "Jul " "05" "," "1993" "    " " 2" ":" "07" "p" "  " "   A"},
      {"name longer than 12 columns", Entry("door-news-1993", "qwk", 5, july, 0x20),
       "door-ne~.qwk" "       5" "    " "Jul " "05" "," "1993" "    " " 2" ":" "07" "p" "  " "   A"},
  };
  for (const auto& c : kCases) EXPECT_EQ(FormatEntry(c.entry, true), c.want) << c.what;
  // The two widths are taken from cases by index, so cases 0 and 6 must stay in place: 6 is the
  // one with month 0, whose line lacks the 4 characters of a month text.
  EXPECT_EQ(FormatEntry(kCases[0].entry, true).size(), 51u);
  EXPECT_EQ(FormatEntry(kCases[6].entry, true).size(), 47u);
}

// Time and size are given but must not show. A name that is all extension has an empty Name, so
// its text is the dot and Ext alone.
TEST(EntryFormatTest, ShortFormIsTheNameFieldAlone) {
  EXPECT_EQ(FormatEntry(Entry("README", "TXT", 1, 0, 0x20), false), "README.TXT  ");
  EXPECT_EQ(FormatEntry(Entry("READ", "", 1, 0, 0x20), false), "READ        ");
  EXPECT_EQ(FormatEntry(Entry("", "profile", 1, 0, 0x22), false), ".profile    ");
  EXPECT_EQ(FormatEntry(Entry("averylongfilename", "qwk", 1, 0, 0x20), false), "averylo~.qwk");
}

TEST(EntryFormatTest, LongAndUtf8NamesInTheTwelveColumns) {
  const struct {
    std::string name, ext, want;
  } kCases[] = {
      {"uqwk-mail-noh-bw", "qwk", "uqwk-ma~.qwk"},
      {"uqwk-mail-n", "q", "uqwk-mail~.q"},         // 13: one too many, the start gives way
      {"uqwk-mail", "qw", "uqwk-mail.qw"},          // exactly 12: as it is
      {"a", "verylongext", "a.verylonge~"},         // no room for the extension: cut as a whole
      {"abcdefghijk", "longer", "abcd~.longer"},    // 7 of tail still leaves 4 of the start
      {"", "bash_history", ".bash_histo~"},
      {"..", "", ".."},
      {"gr\xC3\xBC\xC3\x9F" "e", "qwk", "gr\x81\xE1" "e.qwk"},  // 11 bytes, 9 characters
      {"\xC3\xA9t\xC3\xA9-2024-report", "qwk", "\x82t\x82-202~.qwk"},  // cut by characters
      {"caf\xE2\x82\xAC", "txt", "caf?.txt"},       // no euro sign in the code page
      {"\xE9t\xE9", "DAT", "?t?.DAT"},               // Latin-1 bytes are not UTF-8
  };
  // Each name is checked three ways: bare, padded to 12 columns as the short form, and as the
  // first 12 columns of the long form. ShownName itself does not pad.
  for (const auto& c : kCases) {
    FileEntry e = Entry(c.name, c.ext, 1, 0, 0x20);
    // PrintToString escapes bytes that cannot be printed, which keeps a failing case with Latin-1
    // bytes readable.
    EXPECT_EQ(ShownName(e), c.want) << testing::PrintToString(c.name + "." + c.ext);
    EXPECT_EQ(FormatEntry(e, false), FitLeft(c.want, 12, ' '));
    EXPECT_EQ(FormatEntry(e, true).substr(0, 12), FitLeft(c.want, 12, ' '));
  }
}

// The cases sit on both sides of each change of unit. 10240000000 / 1024 is 10000000, 9 columns
// with its "K", so it goes on to 9765M. INT64_MAX still takes 11 columns in "G" and ends at
// 8388607T.
TEST(EntryFormatTest, SizesAbove8DigitsShowInTheFirstUnitThatFits) {
  const struct {
    int64_t size;
    std::string want;
  } kCases[] = {
      {0, "       0"},
      {99999999, "99999999"},
      {100000000, "  97656K"},                      // 100,000,000 / 1024 = 97,656.25
      {5000000000, "4882812K"},                     // past 32 bits, still whole KiB
      {10239999999, "9999999K"},                    // the largest that fits in KiB
      {10240000000, "   9765M"},
      {int64_t{20} << 40, "  20480G"},              // 20 TiB: MiB would take 9 columns
      {INT64_MAX, "8388607T"},
  };
  for (const auto& c : kCases) EXPECT_EQ(SizeText(c.size), c.want) << c.size;
}

TEST(EntryFormatTest, AttrLettersHaveFixedPlaces) {
  EXPECT_EQ(AttrLetters(0x00), "    ");
  EXPECT_EQ(AttrLetters(0x10), "    ");  // the size column shows directories
  // 0x3F also sets bits 0x08 and 0x10, which have no letter and must leave the four places alone.
  EXPECT_EQ(AttrLetters(0x3F), "RHSA");
  EXPECT_EQ(AttrLetters(0x24), "  SA");
}

}  // namespace
