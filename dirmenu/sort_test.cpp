/*
 * Checks the sort on lists built in reading order and looks at the result through EntryAt, the raw
 * links and the screen contents. The fixture starts the screen, window and menu state before each
 * test and releases the heap mark afterwards, so the entries of a test live until its TearDown.
 * Build appends to state_, and a test may call it again to lengthen the list. redraws_ counts the
 * calls of the view's redraw hook, which tells a command that acted from one that did nothing.
 */
#include "dirmenu/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dirmenu/dir_menu_settings.h"
#include "dirmenu/file_list.h"
#include "tests/support/headless.h"
#include "tests/support/dir_test_view.h"
#include "toolkit/screen.h"
#include "toolkit/winkit.h"

namespace {

// Packs a date in the DOS layout with a time of midnight: the year from 1980 starts at bit 25, the
// month at bit 21, the day at bit 16. The year is cast before the shift because 2050 gives 70 <<
// 25, which sets the top bit and would not fit a signed int.
uint32_t Packed(int year, int month, int day) {
  return static_cast<uint32_t>(year - 1980) << 25 | static_cast<uint32_t>(month << 21 | day << 16);
}

struct Row {
  std::string name, ext;
  int64_t size;
  uint32_t time;
  uint8_t attr;
};

class SortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenStart(nullptr);
    WinStart();
    DirMenuStart();
    view_.RedrawHook = [this](const DirMenuState&) { ++redraws_; };
    // Taken after the start calls, so the release in TearDown drops what the test itself put on
    // the heap.
    mark_ = DirMenuHeap.Mark();
    state_.BoxLeft = 13;
    state_.BoxRight = 67;
    // The separator in row 9 and the bottom border in row 18 leave rows 10 to 17, the 8 visible
    // rows. Between the side borders lie columns 14 to 66, 53 in all.
    state_.SeparatorRow = 9;
    state_.BoxBottom = 18;
    state_.VisibleRows = 8;
  }
  void TearDown() override {
    DirMenuHeap.Release(mark_);
  }

  // A list in reading order, as ReadEntries links it.
  void Build(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      FileEntry* e = DirMenuHeap.New<FileEntry>();
      DirMenuHeap.CopyText(row.name, &e->Name);
      DirMenuHeap.CopyText(row.ext, &e->Ext);
      e->Size = row.size;
      e->Time = row.time;
      e->Attr = row.attr;
      // Order is the reading position counted from 1. EntryCount grows with it, so a second Build
      // goes on numbering where the first one stopped.
      e->Order = ++state_.EntryCount;
      e->Prev = state_.LastEntry;
      (state_.LastEntry ? state_.LastEntry->Next : state_.FirstEntry) = e;
      // Moves only after the old last entry has been linked to the new one; for the first entry
      // there is no old one, and FirstEntry takes the link instead.
      state_.LastEntry = e;
    }
  }

  // Reads through EntryAt, so the result follows Ascending; Places follows Next and does not.
  std::vector<int> Orders() const {
    std::vector<int> orders;
    for (int p = 1; p <= state_.EntryCount; ++p) orders.push_back(EntryAt(state_, p)->Order);
    return orders;
  }

  std::vector<const FileEntry*> Places() const {
    std::vector<const FileEntry*> places;
    for (const FileEntry* e = state_.FirstEntry; e; e = e->Next) places.push_back(e);
    return places;
  }

  DirMenuState state_;
  dir_testing::HookedDirView view_;
  ArenaMark mark_;
  int redraws_ = 0;
};

const uint32_t kT1 = Packed(1990, 1, 1), kT2 = Packed(1999, 6, 30), kT3 = Packed(2050, 3, 1);
const std::vector<Row> kRows = {
    {"B", "DAT", 10, kT2, 0x20},  // 1
    {"A", "TXT", 5, kT1, 0x20},   // 2
    {"..", "", 0, kT3, 0x10},     // 3
    {"A", "DAT", 10, kT1, 0x20},  // 4
    {"C", "", 0, kT2, 0x20},      // 5
    {"A", "", 5, kT3, 0x10},      // 6
};

TEST_F(SortTest, EveryKeyUpAndDownWithTies) {
  // Orders expected in ascending order; entries equal under the key stand in reading order.
  const struct {
    DirSort key;
    std::vector<int> orders;
  } kCases[] = {
      {DirSort::kName, {3, 6, 4, 2, 1, 5}},  // "..", "A", "A.DAT", "A.TXT", "B.DAT", "C"
      {DirSort::kExt, {3, 6, 5, 4, 1, 2}},   // no extension first, then by name
      {DirSort::kSize, {3, 5, 2, 6, 1, 4}},
      {DirSort::kTime, {2, 4, 1, 5, 3, 6}},  // 2050 after 1999
      {DirSort::kSize, {3, 5, 2, 6, 1, 4}},  // ties in reading order, not in the order sorted before
      {DirSort::kDos, {1, 2, 3, 4, 5, 6}},   // reading order comes back
  };
  Build(kRows);
  const std::vector<const FileEntry*> places = Places();
  // The cases run on the same list, so each sort starts from the order the one before it left. The
  // second kSize case begins with entry 5 ahead of 3 and 4 ahead of 1, and both pairs must still
  // come out in reading order.
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    state_.SortKey = c.key;
    state_.Ascending = true;
    SortList(state_);
    std::vector<int> up = Orders();
    EXPECT_EQ(up, c.orders);
    state_.Ascending = false;
    // No second sort is needed: with 6 entries, descending position p is ascending position 7 - p.
    std::vector<int> down = Orders();
    std::reverse(down.begin(), down.end());
    EXPECT_EQ(down, up);
    EXPECT_EQ(Places(), places);  // contents moved, links untouched
  }
}

TEST_F(SortTest, ManyEntriesComeOutInOrderWithNothingLost) {
  std::vector<Row> rows;
  uint32_t seed = 12345;
  for (int i = 0; i < 997; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, and the fixed seed gives the same rows on each run.
    // At most 50 names and 300 sizes for 997 rows force many ties.
    seed = seed * 1103515245 + 12345;
    rows.push_back({"F" + std::to_string(seed % 50), "", static_cast<int64_t>(seed >> 8) % 300, 0, 0x20});
  }
  Build(rows);
  state_.SortKey = DirSort::kSize;
  SortList(state_);
  std::vector<int64_t> sizes;
  for (int p = 1; p <= state_.EntryCount; ++p) sizes.push_back(EntryAt(state_, p)->Size);
  std::vector<int64_t> want;
  for (const Row& row : rows) want.push_back(row.size);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(sizes, want);

  state_.SortKey = DirSort::kName;
  SortList(state_);
  // Compares neighbours: no entry may be greater than the one after it.
  for (int p = 1; p < state_.EntryCount; ++p)
    ASSERT_FALSE(EntryGreater(DirSort::kName, *EntryAt(state_, p), *EntryAt(state_, p + 1))) << p;

  state_.SortKey = DirSort::kDos;
  SortList(state_);
  std::vector<int> orders = Orders();
  // In reading order, Order at position p is p again. The sizes checked next show that the rest of
  // each entry travelled with its Order.
  for (int p = 1; p <= state_.EntryCount; ++p) ASSERT_EQ(orders[p - 1], p);
  for (int p = 1; p <= state_.EntryCount; ++p) ASSERT_EQ(EntryAt(state_, p)->Size, rows[p - 1].size);
}

// EntryAt walks from the last place it found: any sequence of lookups, in both orders and across
// a sort, must find the place a walk from the list's end finds.
TEST_F(SortTest, LookupsInAnyOrderFindThePlaceAWalkFinds) {
  std::vector<Row> rows;
  // 37 and 60 share no factor, so the 60 names are all different and out of order: i = 1 gives
  // N37, i = 2 gives N14.
  for (int i = 0; i < 60; ++i) rows.push_back({"N" + std::to_string((i * 37) % 60), "", i, 0, 0x20});
  Build(rows);
  const std::vector<const FileEntry*> places = Places();
  const int n = state_.EntryCount;
  // Mixes steps to a neighbour, long jumps, repeats and both ends with positions outside the list:
  // 0 and -3 find the first position, 61 finds nullptr.
  const int kLookups[] = {1, 2, 60, 59, 30, 31, 29, 45, 15, 1, 60, 0, -3, 61, 40, 40, 7};
  for (DirSort key : {DirSort::kDos, DirSort::kName}) {
    state_.SortKey = key;
    SortList(state_);
    for (bool ascending : {true, false}) {
      state_.Ascending = ascending;
      for (int p : kLookups) {
        // Descending position 2 is place 60 + 1 - 2 = 59. For position 61 the sum gives 0, which
        // is not used as an index because want is nullptr then.
        const int place = ascending ? std::max(p, 1) : n + 1 - std::max(p, 1);
        const FileEntry* want = p > n ? nullptr : places[place - 1];
        EXPECT_EQ(EntryAt(state_, p), want) << "position " << p << (ascending ? " up" : " down");
      }
    }
  }
  state_.Ascending = true;
  // Leaves the last found place in the middle of the list before the list grows.
  EXPECT_EQ(EntryAt(state_, 30), places[29]);
  Build({{"LATE", "", 1, 0, 0x20}});  // one more entry: a longer list still finds every place
  EXPECT_EQ(EntryAt(state_, 61), state_.LastEntry);
  EXPECT_EQ(EntryAt(state_, 31), places[30]);
}

TEST_F(SortTest, NoEntryOrOneEntryStaysAsItIs) {
  state_.SortKey = DirSort::kName;
  SortList(state_);
  EXPECT_EQ(state_.FirstEntry, nullptr);
  Build({{"Z", "", 1, 0, 0x20}});
  SortList(state_);
  EXPECT_EQ(Orders(), (std::vector<int>{1}));
}

TEST_F(SortTest, EqualEntriesAndKeysOutsideTheRangeAreNeverGreater) {
  FileEntry a, b;
  a.Name = b.Name = "SAME";
  a.Order = 1;
  b.Order = 2;
  // The two entries differ only in Order, which EntryGreater looks at for kDos alone.
  for (DirSort key : {DirSort::kName, DirSort::kExt, DirSort::kSize, DirSort::kTime})
    EXPECT_FALSE(EntryGreater(key, b, a)) << static_cast<int>(key);
  EXPECT_TRUE(EntryGreater(DirSort::kDos, b, a));
  for (int key : {0, 6, 255}) EXPECT_FALSE(EntryGreater(static_cast<DirSort>(key), b, a)) << key;
  // Unsigned bytes: code page letters above 127 come after ASCII.
  a.Name = "\x82TE";
  b.Name = "ZZZ";
  // 0x82 is 130 as an unsigned byte and so above Z at 90; as a signed char it would be negative
  // and come first.
  EXPECT_TRUE(EntryGreater(DirSort::kName, a, b));
}

TEST_F(SortTest, SortCommandsResortShowTheFirstPageAndFlipTheOrder) {
  Build(kRows);
  BlankArea(1, 1, 80, 25, 7, 4);  // stale cells the command must blank
  // A position away from the top, so that the return to the first page can be seen.
  state_.Current = 5;
  state_.FirstShown = 3;

  EXPECT_TRUE(SortCommand(state_, kKeyAltN, view_));
  EXPECT_EQ(state_.SortKey, DirSort::kName);
  EXPECT_EQ(Orders(), (std::vector<int>{3, 6, 4, 2, 1, 5}));
  EXPECT_EQ(redraws_, 1);
  EXPECT_EQ(state_.FirstShown, 1);
  EXPECT_EQ(state_.Current, 1);
  // Six entries do not fill the 8 visible rows, so the last one shown is 6.
  EXPECT_EQ(state_.LastShown, 6);
  // The row text counts from 0 and ScreenCellAt from 1: offset 14 is column 15, the cell whose
  // attribute is checked next.
  EXPECT_EQ(ScreenRowText(10).substr(14, 13), "Sorting files");
  EXPECT_EQ(ScreenCellAt(15, 10).Attr, 0x8F);
  EXPECT_EQ(ScreenRowText(17).substr(13, 53), std::string(53, ' '));  // the list area, blanked
  EXPECT_EQ(ScreenCellAt(14, 17).Attr, 0x0F);
  EXPECT_EQ(ScreenCellAt(13, 17).Attr, 0x47);  // the border column is not touched

  state_.Current = 4;
  EXPECT_TRUE(SortCommand(state_, kKeyAltN, view_));  // the present key: nothing at all
  EXPECT_EQ(redraws_, 1);
  EXPECT_EQ(state_.Current, 4);

  EXPECT_TRUE(SortCommand(state_, kKeyAltO, view_));
  EXPECT_FALSE(state_.Ascending);
  // The name sort put entry 5, named C, in the last place, which the flip makes position 1.
  EXPECT_EQ(EntryAt(state_, state_.Current)->Order, 5);  // the bar on what was last
  EXPECT_EQ(redraws_, 2);
  EXPECT_TRUE(SortCommand(state_, kKeyAltO, view_));
  EXPECT_TRUE(state_.Ascending);
  EXPECT_EQ(state_.Current, 1);
  EXPECT_EQ(EntryAt(state_, 1)->Order, 3);

  const struct {
    KeyCode key;
    DirSort sort_key;
  } kKeys[] = {{kKeyAltE, DirSort::kExt},
               {kKeyAltS, DirSort::kSize},
               {kKeyAltT, DirSort::kTime},
               {kKeyAltD, DirSort::kDos}};
  for (const auto& k : kKeys) {
    EXPECT_TRUE(SortCommand(state_, k.key, view_));
    EXPECT_EQ(state_.SortKey, k.sort_key);
  }
  EXPECT_EQ(Orders(), (std::vector<int>{1, 2, 3, 4, 5, 6}));

  EXPECT_FALSE(SortCommand(state_, kKeyEnter, view_));
  DirMenuSettings.AllowSort = false;
  int before = redraws_;
  // Both commands still report the key as handled, so only the unchanged state and redraw count
  // show that they did nothing.
  EXPECT_TRUE(SortCommand(state_, kKeyAltN, view_));
  EXPECT_TRUE(SortCommand(state_, kKeyAltO, view_));
  EXPECT_EQ(state_.SortKey, DirSort::kDos);
  EXPECT_TRUE(state_.Ascending);
  EXPECT_EQ(redraws_, before);
}

// "Sorting files" reaches the terminal before the sort, not only with the next key wait.
TEST_F(SortTest, TheSortingMessageIsOnTheTerminalWhileTheListIsSorted) {
  Build(kRows);
  HeadlessDisplay display;
  ScreenStart(&display);
  std::string shown_while_sorting;
  // Reads the display at the moment of the redraw. The text is appended, so a second redraw would
  // double it and fail the comparison.
  view_.RedrawHook = [&](const DirMenuState&) { shown_while_sorting += display.TextAt(15, 10, 13); };
  EXPECT_TRUE(SortCommand(state_, kKeyAltN, view_));
  // The display is local to this test, so the screen is started again without it before it goes
  // out of scope.
  ScreenStart(nullptr);
  EXPECT_EQ(shown_while_sorting, "Sorting files");
  EXPECT_EQ(display.At(15, 10).attr, 0x8F);
}

TEST_F(SortTest, SortStateTexts) {
  const char* const kKeyTexts[] = {"", " DOS", " NAME", " EXT", " SIZE", " TIME", ""};
  // Keys 1 to 5 are the five orders; 0 and 6 are their neighbours outside the range and give an
  // empty text.
  for (int key = 0; key <= 6; ++key) EXPECT_EQ(SortKeyText(static_cast<DirSort>(key)), kKeyTexts[key]);
  EXPECT_EQ(SortOrderText(true), " in ASCENDING order");
  EXPECT_EQ(SortOrderText(false), " in DESCENDING order");
}

}  // namespace
