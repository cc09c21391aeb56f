// qwkx-mkpacket: writes a QWK packet of generated messages, for the terminal tests, the benchmark
// and trying qwkx by hand. Conferences are numbered from 1; each gets its messages in a row, or
// with --interleave one message of each in turn. The same flags and seed give the same packet.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/packet_builder.h"

namespace {

// The defaults named in this text repeat the initial values in Options and the limits are checked
// in ParseOptions; a change to one needs the same change here.
constexpr char kUsage[] =
    "usage: qwkx-mkpacket [options] (--out PACKET | --dir DIR)\n"
    "  --conferences N      conferences 1..N (default 3)\n"
    "  --messages M         messages per conference (default 10)\n"
    "  --text-bytes S       about S bytes of text per message (default 1500)\n"
    "  --large-message S    conference 1 also gets one message of about S bytes\n"
    "  --empty-conference   one more conference whose index lists no message\n"
    "  --no-index-conference  one more conference without an index file\n"
    "  --index-order O      ascending (default), reversed or shuffled: the order of the\n"
    "                       records in every index (messages.dat stays the same)\n"
    "  --interleave         messages.dat holds one message of each conference in turn\n"
    "  --bbs-id ID          the BBS id of control.dat (default DEMO)\n"
    "  --last-line TEXT     one more line at the end of every message's text, its bytes\n"
    "                       as given (code page 437)\n"
    "  --long-subjects      every message's subject in HEADERS.DAT, longer than its\n"
    "                       header holds\n"
    "  --seed X             (default 1)\n"
    "  --store              ZIP members stored instead of deflated\n"
    "  --out PACKET         write the packet (a ZIP archive)\n"
    "  --dir DIR            write control.dat, messages.dat and the NNN.ndx files into DIR\n"
    "                       (an existing directory), without an archive\n"
    "  --expected DIR       also write the text qwkx appends per conference, as DIR/ID.NNN\n";

const char* const kNames[] = {"Pat Sysop", "Dana Miller", "Lee Chen",   "Sam Ortiz",
                              "Kim Novak", "Alex Moore",  "Robin Hale", "Jo Baker"};
const char* const kTopics[] = {"Modem settings", "New file area", "Door games",   "Net mail",
                               "Echo rules",     "Upload ratio",  "Weekend meet", "Help wanted"};
const char* const kConferenceNames[] = {"General", "Programming", "Hardware", "Games",
                                        "For Sale", "Net News",    "Sysops",   "Chatter"};

// The values that hold when a flag is absent. An empty string or a zero large_message means that
// the part was not asked for, and main skips it.
struct Options {
  int conferences = 3;
  int messages = 10;
  size_t text_bytes = 1500;
  size_t large_message = 0;
  bool empty_conference = false;
  bool no_index_conference = false;
  bool interleave = false;
  std::string index_order = "ascending";
  std::string bbs_id = "DEMO";
  std::string last_line;
  bool long_subjects = false;
  uint32_t seed = 1;
  bool store = false;
  std::string out, dir, expected;
};

// An empty `problem` is a plain request for help: the text goes to stdout with exit code 0.
// Otherwise the problem and the text go to stderr with code 2, which keeps bad usage apart from
// the 1 that main returns for a failed write.
[[noreturn]] void Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "qwkx-mkpacket: %s\n", problem.c_str());
  std::fputs(kUsage, problem.empty() ? stdout : stderr);
  std::exit(problem.empty() ? 0 : 2);
}

// Reads the flags from left to right, so a repeated flag keeps its last value. The checks across
// flags wait until the loop is done, since they must not depend on the order of the flags.
Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    // Moves `i` on to the value, so the loop does not read it as a flag. Call it once per flag: a
    // second call would swallow the next argument.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(flag + " needs a value");
      return argv[++i];
    };
    auto number = [&]() -> unsigned long {
      std::string text = value();
      char* end = nullptr;
      unsigned long n = std::strtoul(text.c_str(), &end, 10);
      // strtoul stops at the first character it cannot use, so "12x" leaves `end` at the x and is
      // refused. Empty text also ends at a zero byte and needs its own test.
      if (text.empty() || *end != '\0') Usage(flag + ": not a number: " + text);
      return n;
    };
    if (flag == "--help") Usage("");
    else if (flag == "--conferences") o.conferences = static_cast<int>(number());
    else if (flag == "--messages") o.messages = static_cast<int>(number());
    else if (flag == "--text-bytes") o.text_bytes = number();
    else if (flag == "--large-message") o.large_message = number();
    else if (flag == "--empty-conference") o.empty_conference = true;
    else if (flag == "--no-index-conference") o.no_index_conference = true;
    else if (flag == "--interleave") o.interleave = true;
    else if (flag == "--index-order") o.index_order = value();
    else if (flag == "--bbs-id") o.bbs_id = value();
    else if (flag == "--last-line") o.last_line = value();
    else if (flag == "--long-subjects") o.long_subjects = true;
    else if (flag == "--seed") o.seed = static_cast<uint32_t>(number());
    else if (flag == "--store") o.store = true;
    else if (flag == "--out") o.out = value();
    else if (flag == "--dir") o.dir = value();
    else if (flag == "--expected") o.expected = value();
    else Usage("unknown option " + flag);
  }
  // The two are equal when both are missing or both are given, so this one test refuses either
  // case.
  if (o.out.empty() == o.dir.empty()) Usage("give one of --out and --dir");
  // The number must fit the uint16_t that a message holds. The two extra conferences of main can
  // reach 65002, still below 65535.
  if (o.conferences < 1 || o.conferences > 65000) Usage("--conferences must be 1 to 65000");
  if (o.index_order != "ascending" && o.index_order != "reversed" && o.index_order != "shuffled")
    Usage("--index-order must be ascending, reversed or shuffled");
  return o;
}

// Makes one message from the shared generator. How many numbers are drawn here, and in what order,
// decides every later message too, so an added draw changes the rest of the packet for a given
// seed.
QwkMessage Message(std::mt19937* random, int number, size_t text_bytes, bool reply) {
  auto pick = [&](const char* const* list, size_t n) { return std::string(list[(*random)() % n]); };
  QwkMessage m;
  m.number = std::to_string(number);
  // The ranges keep each part at two digits without padding: months 01 to 09, days 10 to 27, and
  // below hours 10 to 23 and minutes 10 to 59.
  m.date = "0" + std::to_string(1 + (*random)() % 9) + "-" + std::to_string(10 + (*random)() % 18) + "-24";
  m.time = std::to_string(10 + (*random)() % 14) + ":" + std::to_string(10 + (*random)() % 50);
  m.from = pick(kNames, std::size(kNames));
  m.to = (*random)() % 3 == 0 ? pick(kNames, std::size(kNames)) : "ALL";
  m.subject = (reply ? "Re: " : "") + pick(kTopics, std::size(kTopics));
  if (reply) m.refer = std::to_string(number - 1);
  // From half to one and a half times the size asked for: 1500 gives 750 to 2250. The + 1 also
  // keeps the divisor from being zero when text_bytes is 0.
  size_t size = text_bytes / 2 + (*random)() % (text_bytes + 1);
  m.text = QwkText({"Hi " + (m.to == "ALL" ? std::string("all") : m.to) + ",", ""}) +
           SampleText((*random)(), size) + QwkText({"", "-- " + m.from});
  return m;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the test, because buffered bytes may only reach the disk here and a full disk
  // would otherwise go unnoticed.
  out.close();
  if (!out) std::fprintf(stderr, "qwkx-mkpacket: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  Options o = ParseOptions(argc, argv);
  std::mt19937 random(o.seed);
  QwkPacket packet;
  packet.bbs_id = o.bbs_id;
  int number = 1;
  // A conference lists its messages as positions in packet.messages, so the position is taken
  // before the message is appended. `number` runs on across all conferences.
  auto add_message = [&](QwkConference* conference, size_t text_bytes, bool reply) {
    conference->messages.push_back(static_cast<int>(packet.messages.size()));
    packet.messages.push_back(Message(&random, number++, text_bytes, reply));
    packet.messages.back().conference = static_cast<uint16_t>(conference->number);
  };
  // All numbered conferences exist before the first message is made; the loops below hold
  // references into this vector, which must not grow meanwhile.
  for (int c = 1; c <= o.conferences; ++c) {
    QwkConference conference;
    conference.number = c;
    conference.name = kConferenceNames[(c - 1) % std::size(kConferenceNames)];
    packet.conferences.push_back(conference);
  }
  // Both branches make every second message of four a reply (i = 1, 5, 9), so a reply is never the
  // first message and number - 1 is at least 1.
  if (o.interleave) {
    for (int i = 0; i < o.messages; ++i)
      for (QwkConference& conference : packet.conferences) add_message(&conference, o.text_bytes, i % 4 == 1);
    if (o.large_message > 0) add_message(&packet.conferences.front(), o.large_message, false);
  } else {
    for (QwkConference& conference : packet.conferences) {
      for (int i = 0; i < o.messages; ++i) add_message(&conference, o.text_bytes, i % 4 == 1);
      if (conference.number == 1 && o.large_message > 0) add_message(&conference, o.large_message, false);
    }
  }
  // Only the lists of positions are reordered, after all messages are made; packet.messages itself
  // keeps its order.
  for (QwkConference& conference : packet.conferences) {
    if (o.index_order == "reversed") std::reverse(conference.messages.begin(), conference.messages.end());
    // A random generator of its own, so that the messages do not depend on the order.
    std::mt19937 shuffle_random(o.seed + static_cast<uint32_t>(conference.number));
    if (o.index_order == "shuffled")
      std::shuffle(conference.messages.begin(), conference.messages.end(), shuffle_random);
  }
  // Done without drawing random numbers, so these two flags leave the generated part of each
  // message as it was.
  for (QwkMessage& message : packet.messages) {
    if (!o.last_line.empty()) message.text += QwkText({o.last_line});
    if (o.long_subjects) message.headers = {{"Subject", message.subject + ", and more words than a header holds"}};
  }
  // Added after the message loops, so neither extra conference gets messages. Their numbers are
  // fixed: with 3 conferences they are 4 and 5, and the second stays 5 when the first is not asked
  // for.
  if (o.empty_conference) packet.conferences.push_back({o.conferences + 1, "Quiet Corner"});
  if (o.no_index_conference)
    packet.conferences.push_back({o.conferences + 2, "No Index", {}, false});

  bool ok = true;
  if (!o.out.empty()) {
    ArchiveOptions options;
    options.format = o.store ? ArchiveFormat::kZipStore : ArchiveFormat::kZipDeflate;
    ok = WriteFile(o.out, BuildPacket(packet, options));
  } else {
    // WriteFile stands before `&& ok`, so the remaining files are still written after one has
    // failed.
    for (const ArchiveMember& member : PacketMembers(packet))
      ok = WriteFile(o.dir + "/" + member.name, member.data) && ok;
  }
  if (!o.expected.empty()) {
    for (const QwkConference& conference : packet.conferences) {
      if (!conference.has_index) continue;
      char extension[8];
      // Three digits at least, more when needed: 7 gives "007" and 12345 gives "12345", which fits
      // the 8 bytes with its final zero.
      std::snprintf(extension, sizeof extension, "%03d", conference.number);
      ok = WriteFile(o.expected + "/" + o.bbs_id + "." + extension,
                     ExpectedConferenceText(packet, conference)) && ok;
    }
  }
  return ok ? 0 : 1;
}
