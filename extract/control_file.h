// extract/control_file.h: the packet control file control.dat and the conference number rule.
// The file is read from the top and nothing after the last conference pair: lines 1-4 skipped,
// line 5 gives BbsId, lines 6-10 skipped, line 11 the count N, then N + 1 pairs of lines (number,
// name). Lines 1-10 are read as at most 255 characters, a number line as 4 and a name line as 12,
// the rest of each line skipped (a file with line feeds only is therefore one long line).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TextReader;

struct ConferencePair {
  std::string number;  // the first 4 characters of its line, every blank removed
  std::string name;    // the first 12 characters of its line, filled with blanks to 12
};

struct ControlFile {
  std::string BbsId;  // line 5 after its first comma (all of it without a comma), blanks kept
  int16_t count = 0;  // N of line 11: the low 16 bits of the number read
  std::vector<ConferencePair> pairs;  // N + 1 of them (none when N + 1 < 1 in 16 bits)
};

// Reads control.dat; the pairs only when `read_pairs` (the conference is not on the command line).
// Line 11 not a number throws RunTimeError 106; reads past the end give empty texts.
ControlFile ParseControlFile(TextReader* reader, bool read_pairs);

// The three-character conference number of a number text (argument 2, or the number part of a
// chosen list entry): its last three characters, blanks removed, right-aligned with zeros.
// "7" gives "007", "0012" gives "012", " 12" gives "012".
std::string ConferenceNumberOf(std::string_view number_text);
