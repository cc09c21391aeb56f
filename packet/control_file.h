// packet/control_file.h: the packet control file control.dat and the conference number rule.
// The file is read from the top and nothing after the last conference pair: lines 1-4 skipped,
// line 5 gives BbsId, lines 6-10 skipped, line 11 the count N, then N + 1 pairs of lines (number,
// name). Every line is read as at most 255 characters, the rest of it skipped (a file with line
// feeds only is therefore one long line).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TextReader;

// The width of a conference name in the pick list.
constexpr size_t kConferenceNameWidth = 12;

struct ConferencePair {
  std::string Number;  // its line with every blank removed
  std::string Name;    // the first 12 characters of its line, filled with blanks to 12
  std::string FullName;  // its line, as it stands
};

struct ControlFile {
  std::string BbsId;  // line 5 after its first comma (all of it without a comma), blanks kept
  int16_t Count = 0;  // N of line 11: the low 16 bits of the number read
  std::vector<ConferencePair> Pairs;  // N + 1 of them (none when N + 1 < 1 in 16 bits)
};

// Reads control.dat; the pairs only when `read_pairs` (the conference is not on the command line).
// Line 11 not a number throws RunTimeError 106; reads past the end give empty texts.
ControlFile ParseControlFile(TextReader* reader, bool read_pairs);

// The conference number that a text (argument 2, a pair's number) names, as it names the index
// file and the output file's extension: the decimal number from 0 to 65535 that the text is with
// its blanks removed, written with at least three digits. "7", "007" and " 0007" give "007",
// "1234" gives "1234". "" when the text is no such number, also when it is empty.
std::string ConferenceNumberOf(std::string_view number_text);

// The conference number of a pair: ConferenceNumberOf its number line, where an empty line (also
// a pair read past the end of the file) reads as 0.
std::string ConferenceNumberOf(const ConferencePair& pair);
