#include "extract/conference_list.h"

#include <gtest/gtest.h>

#include "picklist/pick_list.h"
#include "tests/support/key_script.h"
#include "tests/support/temp_dir.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/winkit.h"

namespace {

ConferencePair Pair(std::string number, std::string name) { return {std::move(number), std::move(name)}; }

TEST(ConferenceListTest, ListsTheConferencesWithAnIndexFileInControlOrder) {
  TempDir work;
  for (const char* name : {"000.ndx", "003.ndx", "012.NDX", "123.ndx", "007.txt"}) WriteFileBytes(work.File(name), "");
  const std::string dir = work.path + "/";
  ConferenceList list = BuildConferenceList(
      {
          Pair("3", "local.announ"),
          Pair("1", "alt.bbs.offl"),   // no 001.ndx
          Pair("0", "comp.os.linu"),
          Pair("12", "Upper       "),  // its index is 012.NDX
          Pair("7", "Text        "),   // 007.txt is no index
          Pair("1234", "Four digits "),  // looked for as 123.ndx
          Pair("12*", "Wildcard    "),  // no mask: 12*.ndx is no file
          Pair("", "            "),    // a pair past the end of the file: 000.ndx
      },
      dir);
  EXPECT_EQ(std::vector<std::string>({"local.announ 3", "comp.os.linu 0", "Upper        12", "Four digits  1234",
                                      "             "}),
            list.entries);
  EXPECT_EQ(std::vector<std::string>({"003", "000", "012", "123", "000"}), list.numbers);
}

TEST(ConferenceListTest, ListsMoreThan255Conferences) {
  TempDir work;
  std::vector<ConferencePair> pairs;
  for (int i = 0; i < 300; ++i) {
    std::string number = std::to_string(i);
    WriteFileBytes(work.File(std::string(3 - number.size(), '0') + number + ".ndx"), "");
    pairs.push_back(Pair(number, "Conference  "));
  }
  ConferenceList list = BuildConferenceList(pairs, work.path + "/");
  ASSERT_EQ(300u, list.entries.size());
  EXPECT_EQ("Conference   299", list.entries[299]);
  EXPECT_EQ("299", list.numbers[299]);
}

class PickConferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenStart(nullptr);
    WinStart();
    PickStart();
    SetConferencePickSettings();
    KeyLastClick = {};
  }
  ConferenceList list_{{"comp.os.linu 0", "alt.bbs.offl 1", "local.announ 3", "Four digits  1234"},
                       {"000", "001", "003", "123"}};
};

TEST_F(PickConferenceTest, ShowsTheListAtColumn56Row1AndReturnsTheChosenNumber) {
  ScriptKeyCodes({kKeyEsc, kMouseRightButton, kKeySpace, kKeyDown, kKeyDown, kKeyEnter});
  EXPECT_EQ("003", PickConference(list_));
  EXPECT_EQ(std::vector<bool>(5, false), PickTagged) << "tagging is off";
  // Entry width 18 (the longest entry and a blank): the box spans columns 56 to 79, rows 1 to 6.
  EXPECT_EQ('\xDA', static_cast<char>(ScreenCellAt(56, 1).ch));
  EXPECT_EQ('\xBF', static_cast<char>(ScreenCellAt(79, 1).ch));
  EXPECT_EQ('\xD9', static_cast<char>(ScreenCellAt(79, 6).ch));
  EXPECT_EQ("   comp.os.linu 0   ", ScreenRowText(2).substr(56, 20));
  EXPECT_EQ("\x10  local.announ 3    \x11", ScreenRowText(4).substr(56, 22));
}

TEST_F(PickConferenceTest, TheLeftButtonChoosesTheClickedEntry) {
  KeyLastClick = {60, 5};  // the fourth entry's row
  ScriptKeyCodes({kMouseLeftButton});
  EXPECT_EQ("123", PickConference(list_)) << "a four-digit number extracts the index it was listed for";
}

}  // namespace
