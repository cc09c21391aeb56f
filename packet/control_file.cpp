/*
 * Reads control.dat into a ControlFile and brings conference numbers into the form used in file
 * names. ParseControlFile moves one reader forward only, so even unused lines must be consumed to
 * keep later ones in step. It stores pair numbers unchecked; ConferenceNumberOf judges them
 * afterwards and answers "" for a bad one.
 */
#include "packet/control_file.h"

#include <algorithm>

#include "packet/text_reader.h"
#include "toolkit/text.h"

namespace {
constexpr unsigned long kLastConference = 65535;
}  // namespace

ControlFile ParseControlFile(TextReader* reader, bool read_pairs) {
  ControlFile control;
  for (int line = 1; line <= 4; ++line) reader->ReadLine();
  std::string line5 = reader->ReadLine();
  size_t comma = line5.find(',');
  control.BbsId = comma == std::string::npos ? line5 : line5.substr(comma + 1);
  for (int line = 6; line <= 10; ++line) reader->ReadLine();
  control.Count = static_cast<int16_t>(static_cast<uint16_t>(reader->ReadInteger()));
  reader->SkipLine();
  if (!read_pairs) return control;
  // The loop runs to N + 1 in 16-bit arithmetic, as the count is held: N = 32767 gives no pair.
  int last = static_cast<int16_t>(static_cast<uint16_t>(control.Count + 1));
  for (int i = 1; i <= last; ++i) {
    ConferencePair pair;
    pair.Number = StripChar(StripMode::kEverywhere, ' ', reader->ReadLine());
    pair.FullName = reader->ReadLine();
    pair.Name = FitLeft(pair.FullName, kConferenceNameWidth, ' ');
    control.Pairs.push_back(std::move(pair));
  }
  return control;
}

std::string ConferenceNumberOf(std::string_view number_text) {
  std::string digits = StripChar(StripMode::kEverywhere, ' ', number_text);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return "";
  // For "000" the search finds nothing and size() - 1 wins, so one zero remains.
  size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 1);
  digits.erase(0, first);  // leading zeros could run past any width
  // The length test comes first, so stoul never meets a number too large for it.
  if (digits.size() > 5 || std::stoul(digits) > kLastConference) return "";
  return digits.size() >= 3 ? digits : FitRight(digits, 3, '0');
}

std::string ConferenceNumberOf(const ConferencePair& pair) {
  return pair.Number.empty() ? "000" : ConferenceNumberOf(pair.Number);
}
