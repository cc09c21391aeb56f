/*
 * Builds the text of a list line from one entry. FormatEntry appends the fields from left to
 * right, so a field that changes its width shifts the columns after it. Names are converted to
 * code page 437 before they are measured or cut, which makes one byte one screen column.
 */
#include "dirmenu/entry_format.h"

#include "dirmenu/file_list.h"
#include "platform/cp437.h"
#include "toolkit/text.h"

namespace {

constexpr int kNameWidth = 12;
constexpr int kSizeWidth = 8;
// A cut name keeps at least this much of its start before the "~", or its extension goes too.
constexpr size_t kLeastStartKept = 4;

const char* const kMonths[] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                               "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};

}  // namespace

// The unit letter counts toward the 8 columns, so at most 7 digits stand before it: 123456789 has
// 9 digits, and 123456789 / 1024 = 120563 gives "120563K". Remainders are dropped.
std::string SizeText(int64_t size) {
  std::string digits = LongToText(size);
  for (const char* unit = "KMGTPE"; digits.size() > kSizeWidth && *unit; ++unit) {
    size /= 1024;
    digits = LongToText(size) + *unit;
  }
  return FitRight(digits, kSizeWidth, ' ');
}

std::string ShownName(const FileEntry& entry) {
  const std::string base = Utf8ToCp437(entry.Name);
  const std::string tail = entry.Ext.empty() ? std::string() : "." + Utf8ToCp437(entry.Ext);
  constexpr size_t kWidth = kNameWidth;
  if (base.size() + tail.size() <= kWidth) return base + tail;
  // A tail of 4, as ".qwk", leaves 12 - 1 - 4 = 7 characters of the start; a tail longer than 7
  // fails this test and is cut along with the name.
  if (tail.size() + 1 + kLeastStartKept <= kWidth)
    return base.substr(0, kWidth - 1 - tail.size()) + "~" + tail;
  return (base + tail).substr(0, kWidth - 1) + "~";
}

std::string AttrLetters(uint8_t attr) {
  std::string letters = "    ";
  if (attr & 0x01) letters[0] = 'R';
  if (attr & 0x02) letters[1] = 'H';
  if (attr & 0x04) letters[2] = 'S';
  if (attr & 0x20) letters[3] = 'A';
  return letters;
}

std::string FormatEntry(const FileEntry& entry, bool long_view) {
  std::string line = FitLeft(ShownName(entry), kNameWidth, ' ');
  if (!long_view) return line;
  line += IsDirectory(entry.Attr) ? FitRight("<DIR>", kSizeWidth, ' ') : SizeText(entry.Size);
  line += "    ";
  // Time is packed as DOS does it: from the top, 7 bits of years since 1980, 4 of month, 5 of day,
  // 5 of hour, 6 of minute. The low 5 bits are not shown.
  int year = static_cast<int>(entry.Time >> 25) + 1980;
  int month = (entry.Time >> 21) & 0x0F;
  int day = (entry.Time >> 16) & 0x1F;
  int hour = (entry.Time >> 11) & 0x1F;
  int minute = (entry.Time >> 5) & 0x3F;
  // Four bits can also hold 0 and 13-15, which would index outside kMonths.
  if (month >= 1 && month <= 12) line += kMonths[month - 1];
  line += FitRight(LongToText(day), 2, '0');
  line += ',';
  line += LongToText(year);
  line += "    ";
  // A 12-hour clock: 12:30 is just after noon (p), 0:30 just after midnight (12:30a). Hours a
  // damaged time gives past 23 show as they are.
  bool afternoon = hour >= 12 && hour <= 23;
  int clock_hour = hour == 0 ? 12 : (hour > 12 && hour <= 23 ? hour - 12 : hour);
  line += FitRight(LongToText(clock_hour), 2, ' ');
  line += ':';
  line += FitRight(LongToText(minute), 2, '0');
  line += afternoon ? 'p' : 'a';
  line += "  ";
  line += AttrLetters(entry.Attr);
  return line;
}
