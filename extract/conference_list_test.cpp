/*
 * Checks the conference list from three sides: building it over a temporary work directory,
 * printing its entries and lines, and choosing from it in the pick list with scripted keys. Tests
 * that need only texts or a choice make their conferences by hand with Made and write no files.
 * The others write index files or the members of a whole packet to the directory and go through
 * BuildConferenceList.
 */
#include "extract/conference_list.h"

#include <gtest/gtest.h>

#include "packet/text_reader.h"
#include "picklist/pick_list.h"
#include "tests/support/key_script.h"
#include "tests/support/packet_builder.h"
#include "tests/support/temp_dir.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/winkit.h"

namespace {

// Number is worked out before number_text is moved away, and name is copied into Name before it is
// moved into FullName; the other order would read moved-from strings.
Conference Made(std::string number_text, std::string name, MessageSource source = MessageSource::kNone) {
  Conference conference;
  conference.Number = ConferenceNumberOf(number_text);
  conference.NumberText = std::move(number_text);
  conference.Name = name;
  conference.FullName = std::move(name);
  conference.Source = source;
  return conference;
}

// The pairs of a builder packet's control.dat as the program reads them.
std::vector<ConferencePair> ParsedPairs(const QwkPacket& packet) {
  TextReader reader(ControlDat(packet), "control.dat");
  return ParseControlFile(&reader, true).Pairs;
}

// The name goes in unchanged, so a test pads it to 12 characters itself where the layout of the
// entry matters.
ConferencePair Pair(std::string number, std::string name) { return {std::move(number), name, name}; }

std::vector<std::string> OfferedEntries(const ConferenceList& list) {
  std::vector<std::string> entries;
  for (size_t i : list.Offered) entries.push_back(ConferenceEntry(list.Conferences[i]));
  return entries;
}
std::vector<std::string> OfferedNumbers(const ConferenceList& list) {
  std::vector<std::string> numbers;
  for (size_t i : list.Offered) numbers.push_back(list.Conferences[i].Number);
  return numbers;
}

TEST(ConferenceListTest, ListsTheConferencesWithAnIndexFileInControlOrder) {
  TempDir work;
  // The files are empty on purpose: a conference is offered because its index exists, not because
  // it has messages.
  for (const char* name : {"000.ndx", "003.ndx", "012.NDX", "123.ndx", "1234.ndx", "65535.ndx", "007.txt"})
    WriteFileBytes(work.File(name), "");
  // BuildConferenceList joins file names to the directory without a separator, so the slash is
  // part of the argument.
  const std::string dir = work.path + "/";
  ConferenceList list = BuildConferenceList(
      {
          Pair("3", "local.announ"),
          Pair("1", "alt.bbs.offl"),   // no 001.ndx
          Pair("0", "comp.os.linu"),
          Pair("12", "Upper       "),  // its index is 012.NDX
          Pair("7", "Text        "),   // 007.txt is no index
          Pair("1234", "Four digits "),  // 1234.ndx, not 123.ndx
          Pair("12345", "Five digits "), // no 12345.ndx: 123.ndx is not its index
          Pair("65535", "Last        "),
          Pair("65536", "Too large   "),  // no conference number
          Pair("12*", "Wildcard    "),  // no mask: 12*.ndx is no file
          Pair("", "            "),    // a pair past the end of the file: 000.ndx
      },
      dir);
  // Six of the 11 pairs have an index. The last entry is a blank name of 12 characters, a blank
  // and an empty number line, 13 blanks in all.
  EXPECT_EQ(std::vector<std::string>({"local.announ 3", "comp.os.linu 0", "Upper        12", "Four digits  1234",
                                      "Last         65535", "             "}),
            OfferedEntries(list));
  // 000 comes twice, since the pair 0 and the empty pair both lead to 000.ndx and duplicates are
  // kept.
  EXPECT_EQ(std::vector<std::string>({"003", "000", "012", "1234", "65535", "000"}), OfferedNumbers(list));
  ASSERT_EQ(11u, list.Conferences.size());
  // The lookup asks for 012.ndx and must return the name as the directory has it, because the path
  // is used to open the file.
  EXPECT_EQ(dir + "012.NDX", list.Conferences[3].IndexPath);
  EXPECT_EQ("", list.Conferences[8].Number);
}

TEST(ConferenceListTest, ListsMoreThan255Conferences) {
  TempDir work;
  std::vector<ConferencePair> pairs;
  for (int i = 0; i < 300; ++i) {
    std::string number = std::to_string(i);
    // Pads to the three digits of an index name, so 7 gives 007.ndx. The numbers stop at 299, so
    // the subtraction does not go below 0.
    WriteFileBytes(work.File(std::string(3 - number.size(), '0') + number + ".ndx"), "");
    pairs.push_back(Pair(number, "Conference  "));
  }
  ConferenceList list = BuildConferenceList(pairs, work.path + "/");
  ASSERT_EQ(300u, list.Offered.size());
  EXPECT_EQ("Conference   299", OfferedEntries(list)[299]);
  EXPECT_EQ("299", OfferedNumbers(list)[299]);
}

// Conferences 1 (index), 4 (no index, messages in messages.dat), 5 (no index, no message) and
// 1234 (no index, messages); the mail of 4 is listed in personal.ndx only.
QwkPacket UnindexedPacket() {
  QwkPacket packet;
  // The messages get the numbers 1 to 6 at positions 0 to 5: conference 1 has positions 0 and 4,
  // conference 4 has 1, 3 and 5, and 1234 has 2.
  for (uint16_t conference : {1, 4, 1234, 4, 1, 4}) {
    QwkMessage m;
    m.number = std::to_string(packet.messages.size() + 1);
    m.text = QwkText({"Message " + m.number});
    m.conference = conference;
    packet.messages.push_back(m);
  }
  // Conference 1 lists its message positions in the reverse of file order; the entries with false
  // get no index file.
  packet.conferences = {{1, "Indexed", {4, 0}}, {4, "Email", {}, false}, {5, "Quiet", {}, false},
                        {1234, "Big number", {}, false}};
  packet.personal = {1, 3, 5};
  return packet;
}

TEST(ConferenceListTest, ConferencesWithoutAnIndexAreFoundInMessagesDat) {
  TempDir work;
  QwkPacket packet = UnindexedPacket();
  for (const ArchiveMember& member : PacketMembers(packet)) WriteFileBytes(work.File(member.name), member.data);
  ConferenceList list = BuildConferenceList(ParsedPairs(packet), work.path + "/");
  EXPECT_EQ(std::vector<std::string>({"001", "004", "1234"}), OfferedNumbers(list));
  const auto& c = list.Conferences;
  EXPECT_EQ(MessageSource::kIndex, c[0].Source);
  EXPECT_TRUE(c[0].HeaderBlocks.empty()) << "the index decides, not the walk";
  EXPECT_EQ(MessageSource::kMessagesDat, c[1].Source);
  // FirstBlockOf takes positions counted from 0, so 1, 3 and 5 are the three messages of
  // conference 4 in file order.
  EXPECT_EQ(std::vector<int64_t>({FirstBlockOf(packet, 1), FirstBlockOf(packet, 3), FirstBlockOf(packet, 5)}),
            c[1].HeaderBlocks);
  EXPECT_EQ(MessageSource::kNone, c[2].Source);
  EXPECT_EQ(std::vector<int64_t>({FirstBlockOf(packet, 2)}), c[3].HeaderBlocks);
  // The count 2 comes from the size of the index, 3 and 1 from the blocks the walk found. The name
  // column is 12 wide although the longest name here has 10 characters.
  EXPECT_EQ(std::vector<std::string>({"001   Indexed       2  index", "004   Email         3  messages.dat",
                                      "005   Quiet         0  none", "1234  Big number    1  messages.dat"}),
            ConferenceListing(list));
}

// A packet's names reach the operator's terminal and logs: their control bytes are escaped, and
// the columns stay aligned on what is printed.
TEST(ConferenceListTest, ListingEscapesControlBytes) {
  // Offered stays empty because the listing goes through Conferences alone.
  ConferenceList list{{Made("1", "Se\x1b[2Jven\a  ", MessageSource::kNone), Made("2\x1b", "Plain       "),
                       Made("3", "Other       ")},
                      {}};
  // The first name has 12 bytes but prints as 18 characters, as ESC and BEL take four each; the
  // other names are padded to 18. The second number line is no conference number, so it is shown
  // itself, escaped to five characters.
  EXPECT_EQ(std::vector<std::string>({"001    Se\\x1b[2Jven\\x07    0  none",
                                      "2\\x1b  Plain               0  none",
                                      "003    Other               0  none"}),
            ConferenceListing(list));
}

TEST(ConferenceListTest, EntriesShowTheNumberLine) {
  const struct {
    std::string line, entry;
  } kCases[] = {
      {"7", "Name         7"},
      {"007", "Name         007"},    // as the line has it
      {"65535", "Name         65535"},
      {"0000065535", "Name         65535"},  // a longer line shows its number
  };
  for (const auto& c : kCases) {
    Conference conference = Made(c.line, "Name        ");
    EXPECT_EQ(c.entry, ConferenceEntry(conference)) << c.line;
    EXPECT_LE(ConferenceEntry(conference).size(), 18u);
  }
}

class PickConferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenStart(nullptr);
    WinStart();
    PickStart();
    SetConferencePickSettings();
    // A global, cleared so that a click set by another test does not carry over.
    KeyLastClick = {};
  }
  // Conference 2 has no source and is left out of Offered, so from the third entry on, the entry's
  // position and the index into Conferences differ.
  ConferenceList list_{{Made("0", "comp.os.linu", MessageSource::kIndex),
                        Made("1", "alt.bbs.offl", MessageSource::kIndex), Made("2", "none        "),
                        Made("3", "local.announ", MessageSource::kIndex),
                        Made("1234", "Four digits ", MessageSource::kMessagesDat)},
                       {0, 1, 3, 4}};
};

TEST_F(PickConferenceTest, ShowsTheListAtColumn56Row1AndReturnsTheChosenNumber) {
  // Esc and the right button must not end the list, and the space must tag nothing. The two Down
  // keys then lead from the first entry to the third, which is Offered[2] = 3, conference 003.
  ScriptKeyCodes({kKeyEsc, kMouseRightButton, kKeySpace, kKeyDown, kKeyDown, kKeyEnter});
  EXPECT_EQ("003", PickConference(list_).Number);
  EXPECT_EQ(std::vector<bool>(5, false), PickTagged) << "tagging is off";
  // Entry width 18 (the longest entry and a blank): the box spans columns 56 to 79, rows 1 to 6.
  EXPECT_EQ('\xDA', static_cast<char>(ScreenCellAt(56, 1).Char));
  EXPECT_EQ('\xBF', static_cast<char>(ScreenCellAt(79, 1).Char));
  EXPECT_EQ('\xD9', static_cast<char>(ScreenCellAt(79, 6).Char));
  // The row text counts from 0, so offset 56 is column 57, the first one inside the left border.
  EXPECT_EQ("   comp.os.linu 0   ", ScreenRowText(2).substr(56, 20));
  EXPECT_EQ("\x10  local.announ 3    \x11", ScreenRowText(4).substr(56, 22));
}

TEST_F(PickConferenceTest, TheLeftButtonChoosesTheClickedEntry) {
  // The first entry stands in row 2, so row 5 is the fourth: Offered[3] = 4 is conference 1234.
  KeyLastClick = {60, 5};  // the fourth entry's row
  ScriptKeyCodes({kMouseLeftButton});
  EXPECT_EQ("1234", PickConference(list_).Number);
}

}  // namespace
