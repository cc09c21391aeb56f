/*
 * Plays scripted key codes into PickList and then checks both the reported results and the cells
 * left on the screen. The fixture starts the screen and the settings afresh for each test, and Run
 * calls the list and computes its layout again, so that the helpers know where to look for texts,
 * bar and scroll marks. The layout itself is tested on its own with a table of settings. Several
 * tests call Run more than once, and settings changed in between stay in force until StartScreen
 * is called again.
 */
#include "picklist/pick_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/headless.h"
#include "tests/support/key_script.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/text.h"
#include "toolkit/winkit.h"

namespace {

constexpr uint8_t kSingleVertical = 0xB3;
// The background is in the high four bits and the colour of the character in the low four:
// background 1 and foreground 14 give 0x1E.
constexpr ScreenAttr kBoxAttr = 0x1E;   // yellow on blue
constexpr ScreenAttr kTextAttr = 0x17;  // light grey on blue
constexpr ScreenAttr kBarAttr = 0x4F;   // white on red

std::vector<std::string> Numbered(int count) {
  std::vector<std::string> entries;
  for (int i = 1; i <= count; ++i) entries.push_back("Entry " + std::to_string(i));
  return entries;
}

class PickListTest : public ::testing::Test {
 protected:
  void SetUp() override { StartScreen(nullptr); }
  void TearDown() override { StartScreen(nullptr); }  // no display outlives its test

  // The order matters: PickStart chooses its colours by VideoSegment, so the screen has to be
  // started first. Calling it also puts PickSettings back to its defaults and clears the last
  // click, so neither carries over from an earlier test.
  void StartScreen(Display* display) {
    ScreenStart(display);
    WinStart();
    PickStart();
    KeyLastClick = {};
  }

  // Runs the list on `keys`, which must end it.
  void Run(const std::vector<std::string>& entries, std::vector<KeyCode> keys, int width = 18) {
    // A script that runs out before the list has ended is expected to show up as an exception,
    // which the next line turns into a failure.
    ScriptKeyCodes(std::move(keys));
    ASSERT_NO_THROW(PickList(entries, width)) << "the keys did not end the list";
    // Gives the same box as the call above as long as PickSettings was not changed during it.
    // TopIndex and CurrentIndex are back at 1 here and do not tell where the list ended; the tests
    // take that from PickChosen and from the screen.
    layout_ = PickLayout(entries, width);
  }

  // The entry texts on the visible rows, without marks and tags, and where the bar is.
  std::vector<std::string> ShownTexts() const {
    // Border, left mark, tag and a blank take the columns from BoxLeft to BoxLeft + 3, so the text
    // starts in column BoxLeft + 4. Counted from 0 in the row's string, that is position BoxLeft +
    // 3.
    std::vector<std::string> texts;
    for (int row = layout_.BoxTop + 1; row < layout_.BoxBottom; ++row)
      texts.push_back(ScreenRowText(row).substr(static_cast<size_t>(layout_.BoxLeft + 3), static_cast<size_t>(layout_.EntryWidth)));
    return texts;
  }
  // The caller passes the first entry it expects on the page, because layout_ does not know how
  // far the list was scrolled. VisibleRows entries from there on must exist.
  std::vector<std::string> ExpectedTexts(const std::vector<std::string>& entries, int top) const {
    std::vector<std::string> texts;
    for (int i = top; i < top + layout_.VisibleRows; ++i) texts.push_back(FitLeft(entries[i - 1], layout_.EntryWidth, ' '));
    return texts;
  }
  // Looks at the colour of the cell where the left mark goes. It collects every matching row
  // instead of stopping at the first, so a bar that was not taken off its old row makes the
  // comparison fail.
  std::vector<int> BarRows() const {
    std::vector<int> rows;
    for (int row = layout_.BoxTop + 1; row < layout_.BoxBottom; ++row)
      if (ScreenCellAt(layout_.BoxLeft + 1, row).Attr == kBarAttr) rows.push_back(row);
    return rows;
  }
  // The right border's cell on the first and the last inside row.
  Cell UpMark() const { return ScreenCellAt(layout_.BoxRight, layout_.BoxTop + 1); }
  Cell DownMark() const { return ScreenCellAt(layout_.BoxRight, layout_.BoxBottom - 1); }

  // Makes the left button an end key, so that a single click chooses an entry and ends the list.
  // Column 56 names the left border, as PickColumnIsLeft keeps its default.
  void UseConferenceSettings() {
    PickSettings.PickEndKeys = KeySet().set(kKeyEnter).set(kMouseLeftButton);
    PickSettings.PickEscAllowed = false;
    PickSettings.PickColumn = 56;
    PickSettings.PickTopRow = 1;
    PickSettings.PickTagEnabled = false;
  }

  // Holds the layout of the latest Run, or one a test computed itself before running the list.
  PickState layout_;
};

TEST_F(PickListTest, StartFillsColourAndMonochromeDefaults) {
  EXPECT_EQ(14, PickSettings.PickBoxFg);
  EXPECT_EQ(1, PickSettings.PickBoxBg);
  EXPECT_EQ(1, PickSettings.PickTextBg);
  EXPECT_EQ(7, PickSettings.PickTextFg);
  EXPECT_EQ(15, PickSettings.PickBarFg);
  EXPECT_EQ(4, PickSettings.PickBarBg);
  EXPECT_TRUE(PickSettings.PickEndKeys[kKeyEnter]);
  // Together with the check before it, this shows that Enter is the one end key; a count alone
  // would not say which key is set.
  EXPECT_EQ(1u, PickSettings.PickEndKeys.count());
  EXPECT_TRUE(PickSettings.PickTagKeys[kKeySpace]);
  EXPECT_EQ(1u, PickSettings.PickTagKeys.count());
  EXPECT_TRUE(PickSettings.PickEscAllowed);
  EXPECT_TRUE(PickSettings.PickTagEnabled);
  EXPECT_EQ(16, PickSettings.PickLeftMark);
  EXPECT_EQ(17, PickSettings.PickRightMark);
  EXPECT_EQ(251, PickSettings.PickTagChar);

  HeadlessDisplay mono(25, true);
  // Starts everything again on a monochrome display, since the colours are chosen at the start and
  // do not follow a later change of display.
  StartScreen(&mono);
  EXPECT_EQ(15, PickSettings.PickBoxFg);
  EXPECT_EQ(0, PickSettings.PickBoxBg);
  EXPECT_EQ(0, PickSettings.PickTextBg);
  EXPECT_EQ(7, PickSettings.PickTextFg);
  EXPECT_EQ(15, PickSettings.PickBarFg);
  EXPECT_EQ(0, PickSettings.PickBarBg);
}

TEST_F(PickListTest, Layout) {
  const struct {
    const char* what;
    int column, top_row;
    bool column_is_left;
    int rows, entry_width, count, entry_length, screen_rows;
    // Expected values, which can be worked out by hand. In the first case the longest entry has 10
    // characters, so the text column is 11 and the box 17 wide; (80 - 17) / 2 = 31 is the left
    // border and 31 + 17 - 1 = 47 the right one. Five entries below row 7 put the bottom border on
    // row 13.
    int left, top, right, bottom, want_entry_width, visible;
    bool scrolls;
  } kCases[] = {
      {"defaults: centred at row 7, longest entry + 1", 0, 0, true, 0, 0, 5, 10, 25, 31, 7, 47, 13, 11, 5, false},
      {"conference choice: left column 56, row 1", 56, 1, true, 0, 0, 25, 18, 25, 56, 1, 80, 12, 19, 10, true},
      {"right column", 60, 0, false, 0, 0, 5, 10, 25, 44, 7, 60, 13, 11, 5, false},
      {"top row 20 clipped at the bottom", 0, 20, true, 10, 0, 25, 10, 25, 31, 20, 47, 25, 11, 4, true},
      {"clipped on a 24-row screen", 0, 20, true, 10, 0, 25, 10, 24, 31, 20, 47, 24, 11, 3, true},
      {"fixed entry width cuts the texts", 0, 0, true, 3, 5, 4, 10, 25, 34, 7, 44, 11, 5, 3, true},
      {"entries longer than the width argument are cut to it", 0, 0, true, 0, 0, 2, 30, 25, 27, 7, 51, 10, 19, 2, false},
      // The box is kept on the screen.
      {"text column at most 74 wide", 0, 0, true, 0, 0, 1, 80, 25, 1, 7, 80, 9, 74, 1, false},
      {"left column past the right edge", 70, 1, true, 0, 0, 1, 18, 25, 56, 1, 80, 3, 19, 1, false},
      {"right column before the left edge", 10, 1, false, 0, 0, 1, 18, 25, 1, 1, 25, 3, 19, 1, false},
      {"top row on the last row leaves one entry", 0, 25, true, 0, 0, 5, 10, 25, 31, 23, 47, 25, 11, 1, true},
  };
  for (const auto& c : kCases) {
    HeadlessDisplay display(c.screen_rows, false);
    // Has to come before the assignments below, because it resets PickSettings.
    StartScreen(&display);
    PickSettings.PickColumn = c.column;
    PickSettings.PickTopRow = c.top_row;
    PickSettings.PickColumnIsLeft = c.column_is_left;
    PickSettings.PickRows = c.rows;
    PickSettings.PickEntryWidth = c.entry_width;
    std::vector<std::string> entries(static_cast<size_t>(c.count), std::string(static_cast<size_t>(c.entry_length), 'x'));
    if (c.count > 1) entries[0].resize(1);  // the longest entry decides, not the first
    // The case with entries of 30 characters is the one that passes a smaller width. They are cut
    // to 18, which makes the text column 19 and the box 25 wide, from column 27 to 51.
    PickState s = PickLayout(entries, c.entry_length == 30 ? 18 : c.entry_length);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.left, s.BoxLeft);
    EXPECT_EQ(c.top, s.BoxTop);
    EXPECT_EQ(c.right, s.BoxRight);
    EXPECT_EQ(c.bottom, s.BoxBottom);
    EXPECT_EQ(c.want_entry_width, s.EntryWidth);
    EXPECT_EQ(c.visible, s.VisibleRows);
    EXPECT_EQ(c.scrolls, s.Scrolls);
  }
}

TEST_F(PickListTest, DrawsExactCellsOfTheBoxAndTheEntries) {
  // Centred: entry width 6, box 12 wide from column 34 to 45, rows 7 to 11.
  Run({"Alpha", "Beta", "Gamma"}, {kKeyDown, kKeyEnter});
  // Stops the test if the box is elsewhere, since the cell positions below are written as fixed
  // numbers.
  ASSERT_EQ(34, layout_.BoxLeft);
  ASSERT_EQ(11, layout_.BoxBottom);
  // Collects characters and colours of a stretch of one row in two strings, so that a whole row
  // can be compared at once.
  auto cells_of = [](int left, int row, int length) {
    std::string chars, attrs;
    for (int column = left; column < left + length; ++column) {
      chars += static_cast<char>(ScreenCellAt(column, row).Char);
      attrs += static_cast<char>(ScreenCellAt(column, row).Attr);
    }
    return std::pair(chars, attrs);
  };
  auto [top, top_attrs] = cells_of(34, 7, 12);
  EXPECT_EQ("\xDA" + std::string(10, '\xC4') + "\xBF", top);
  EXPECT_EQ(std::string(12, static_cast<char>(kBoxAttr)), top_attrs);
  auto [normal, normal_attrs] = cells_of(34, 8, 12);
  // The three blanks before the text are the missing mark, the empty tag and the separating blank.
  // After it come one blank of padding to width 6 and one for the missing right mark.
  EXPECT_EQ("\xB3   Alpha  \xB3", normal);
  EXPECT_EQ(std::string(1, static_cast<char>(kBoxAttr)) + std::string(10, static_cast<char>(kTextAttr)) +
                std::string(1, static_cast<char>(kBoxAttr)),
            normal_attrs);
  auto [bar, bar_attrs] = cells_of(34, 9, 12);
  // Down has moved the bar here. Bytes 16 and 17 are the default marks, and the bar colour covers
  // everything between the borders.
  EXPECT_EQ("\xB3\x10  Beta  \x11\xB3", bar);
  EXPECT_EQ(std::string(1, static_cast<char>(kBoxAttr)) + std::string(10, static_cast<char>(kBarAttr)) +
                std::string(1, static_cast<char>(kBoxAttr)),
            bar_attrs);
  EXPECT_EQ("\xC0" + std::string(10, '\xC4') + "\xD9", cells_of(34, 11, 12).first);
  // The list leaves its box on the screen and touches nothing around it.
  EXPECT_EQ(Cell{}, ScreenCellAt(33, 8));
  EXPECT_EQ(Cell{}, ScreenCellAt(46, 8));
  EXPECT_EQ(Cell{}, ScreenCellAt(34, 12));
}

TEST_F(PickListTest, OneEntryStaysHighlighted) {
  // With a single entry the first and the last are the same, so wrapping, paging and jumping must
  // all end on entry 1. The codes without an action must leave the bar alone too.
  Run({"Only"}, {kKeyDown, kKeyUp, kKeyEnd, kKeyHome, kKeyPgDn, kKeyPgUp, kMouseDown, kMouseUp, kMouseLeft, 'x', kKeyEnter});
  EXPECT_EQ(1, PickChosen);
  EXPECT_EQ(kKeyEnter, PickLastKey);
  EXPECT_EQ(std::vector<int>{layout_.BoxTop + 1}, BarRows());
}

TEST_F(PickListTest, FullyVisibleListWrapsWithUpAndDownButNotWithTheMouse) {
  const struct {
    std::vector<KeyCode> keys;
    // Counted from entry 1, where the bar starts: four Downs reach entry 5, and a fifth wraps to
    // 1. The same five steps with the mouse stay on 5.
    int chosen;
  } kCases[] = {
      {{kKeyDown, kKeyDown, kKeyDown, kKeyDown}, 5},
      {{kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown}, 1},
      {{kKeyUp}, 5},
      {{kKeyUp, kKeyUp}, 4},
      {{kMouseDown, kMouseDown, kMouseDown, kMouseDown, kMouseDown}, 5},
      {{kMouseUp}, 1},
      {{kMouseDown, kMouseDown, kMouseUp}, 2},
      {{kKeyPgDn}, 5},
      {{kKeyEnd, kKeyPgUp}, 1},
  };
  std::vector<std::string> entries = Numbered(5);
  for (const auto& c : kCases) {
    std::vector<KeyCode> keys = c.keys;
    keys.push_back(kKeyEnter);
    Run(entries, keys);
    SCOPED_TRACE(testing::Message() << "keys ending on entry " << c.chosen);
    EXPECT_EQ(c.chosen, PickChosen);
    // TopIndex stays 1 in a list that is fully visible, so entry n is on row BoxTop + n.
    EXPECT_EQ(std::vector<int>{layout_.BoxTop + c.chosen}, BarRows());
    EXPECT_EQ(ExpectedTexts(entries, 1), ShownTexts());
    // Five rows and no scroll marks.
    EXPECT_EQ(layout_.BoxTop + 6, layout_.BoxBottom);
    EXPECT_EQ(kSingleVertical, UpMark().Char);
    EXPECT_EQ(kSingleVertical, DownMark().Char);
  }
}

TEST_F(PickListTest, ScrollsTwentyFiveEntriesInTenRows) {
  // Ten steps are the fewest that scroll this list: nine bring the bar from entry 1 to entry 10 on
  // the last row, and the tenth moves the page.
  const KeyCode kDown10[] = {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown};
  const struct {
    const char* what;
    std::vector<KeyCode> keys;
    // The entry under the bar and the first one on the page. After PgDn these are 11 and 11; a
    // second PgDn gives 21 and 16, because the page stops at 25 - 10 + 1 = 16 while the bar still
    // moves ten entries.
    int chosen, top;
  } kCases[] = {
      {"start", {}, 1, 1},
      {"Down from entry 10", std::vector<KeyCode>(std::begin(kDown10), std::end(kDown10)), 11, 2},
      {"Down then Up back to the top", {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown,
                                        kKeyDown, kKeyDown, kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyUp,
                                        kKeyUp, kKeyUp, kKeyUp}, 1, 1},
      {"Up on entry 1 does not wrap", {kKeyUp}, 1, 1},
      {"End", {kKeyEnd}, 25, 16},
      {"End then Down does not wrap", {kKeyEnd, kKeyDown}, 25, 16},
      {"End then Home", {kKeyEnd, kKeyHome}, 1, 1},
      {"PgDn", {kKeyPgDn}, 11, 11},
      {"PgDn twice", {kKeyPgDn, kKeyPgDn}, 21, 16},
      {"PgDn three times", {kKeyPgDn, kKeyPgDn, kKeyPgDn}, 25, 16},
      {"PgDn three times, PgUp", {kKeyPgDn, kKeyPgDn, kKeyPgDn, kKeyPgUp}, 15, 6},
      {"PgUp near the top", {kKeyDown, kKeyDown, kKeyPgUp}, 1, 1},
      {"mouse down past the page", {kKeyPgDn, kMouseDown, kMouseDown, kMouseDown, kMouseDown, kMouseDown, kMouseDown,
                                    kMouseDown, kMouseDown, kMouseDown, kMouseDown}, 21, 12},
  };
  std::vector<std::string> entries = Numbered(25);
  for (const auto& c : kCases) {
    std::vector<KeyCode> keys = c.keys;
    keys.push_back(kKeyEnter);
    Run(entries, keys);
    SCOPED_TRACE(c.what);
    ASSERT_EQ(10, layout_.VisibleRows);
    EXPECT_EQ(c.chosen, PickChosen);
    EXPECT_EQ(ExpectedTexts(entries, c.top), ShownTexts());
    // The distance from the top of the page gives the row: with BoxTop 7, entry 15 on a page
    // starting at 6 is on row 7 + 1 + 15 - 6 = 17.
    EXPECT_EQ(std::vector<int>{layout_.BoxTop + 1 + c.chosen - c.top}, BarRows());
    // The up arrow once entry 1 is scrolled out, the down arrow while entry 25 is not shown,
    // and the border itself in their place otherwise.
    EXPECT_EQ(c.top > 1 ? 24 : kSingleVertical, UpMark().Char);
    // A page starting at 16 shows entries 16 to 25, so nothing is left below it.
    EXPECT_EQ(c.top < 16 ? 25 : kSingleVertical, DownMark().Char);
    EXPECT_EQ(kBoxAttr, UpMark().Attr);
    EXPECT_EQ(kBoxAttr, DownMark().Attr);
  }
}

TEST_F(PickListTest, RestoresTheBorderOfItsOwnStyle) {
  // The line table would put a single line into the double sides of style 3.
  PickSettings.PickBoxStyle = 3;
  PickSettings.PickRows = 3;
  // End puts the up arrow on the right border and Home has to take it away again, which is the
  // moment the border character is restored. The down arrow is back as well, since three of five
  // entries are shown.
  Run(Numbered(5), {kKeyEnd, kKeyHome, kKeyEnter});
  EXPECT_EQ(0xBA, UpMark().Char);
  EXPECT_EQ(25, DownMark().Char);
  Run(Numbered(5), {kKeyEnd, kKeyEnter});
  EXPECT_EQ(24, UpMark().Char);
  EXPECT_EQ(0xBA, DownMark().Char);
}

TEST_F(PickListTest, MovingWithinThePageRedrawsOnlyTheTwoEntries) {
  std::vector<std::string> entries = Numbered(25);
  // The hook below needs the box position before Run has computed it.
  layout_ = PickLayout(entries, 18);
  const int row_of_entry_5 = layout_.BoxTop + 5;
  int keys_seen = 0;
  // Before the first Down acts, a mark goes into entry 5's row: only a page redraw would clear it.
  PickSettings.PickKeyHook = [&](KeyCode&, int) {
    // The cell number counts from 0 across the whole screen, so column BoxLeft + 4 of a row, the
    // first one of the text, is written as BoxLeft + 3. The hook runs before the key acts, which
    // places the mark ahead of the first movement.
    if (keys_seen++ == 0) SetScreenCell((row_of_entry_5 - 1) * kScreenColumns + layout_.BoxLeft + 3, Cell{'#', 0x70});
  };
  // The bar goes from entry 1 to 2, 3 and back to 2. None of these steps touches entry 5, so the
  // mark must survive.
  Run(entries, {kKeyDown, kMouseDown, kMouseUp, kKeyEnter});
  EXPECT_EQ('#', ScreenCellAt(layout_.BoxLeft + 4, row_of_entry_5).Char);
  EXPECT_EQ(2, PickChosen);
  EXPECT_EQ(std::vector<int>{layout_.BoxTop + 2}, BarRows());

  // The hook is still installed, and with the counter at 0 it sets the mark once more in the next
  // run.
  keys_seen = 0;
  Run(entries, {kKeyDown, kKeyEnd, kKeyEnter});  // End redraws the page
  EXPECT_NE('#', ScreenCellAt(layout_.BoxLeft + 4, row_of_entry_5).Char);
}

TEST_F(PickListTest, TagKeysToggleTags) {
  // Tags entries 1 and 2 and tags entry 3 twice, which leaves it untagged with the bar on it.
  Run(Numbered(4), {kKeySpace, kKeyDown, kKeySpace, kKeyDown, kKeySpace, kKeySpace, kKeyEnter});
  // The first flag belongs to the unused index 0, so four entries give five flags.
  EXPECT_EQ(std::vector<bool>({false, true, true, false, false}), PickTagged);
  EXPECT_EQ(3, PickChosen);
  int first = layout_.BoxTop + 1;
  EXPECT_EQ(251, ScreenCellAt(layout_.BoxLeft + 2, first).Char);      // tagged, normal
  EXPECT_EQ(kTextAttr, ScreenCellAt(layout_.BoxLeft + 2, first).Attr);
  EXPECT_EQ(' ', ScreenCellAt(layout_.BoxLeft + 2, first + 2).Char);  // tagged twice: off again
  EXPECT_EQ(kBarAttr, ScreenCellAt(layout_.BoxLeft + 2, first + 2).Attr);

  // Tagging on the bar shows the tag right away, highlighted.
  Run(Numbered(4), {kKeySpace, kKeyEnter});
  // The row in first is still valid, because the same four entries give the same box.
  EXPECT_EQ(251, ScreenCellAt(layout_.BoxLeft + 2, first).Char);
  EXPECT_EQ(kBarAttr, ScreenCellAt(layout_.BoxLeft + 2, first).Attr);

  // Other tag keys, and tagging off.
  PickSettings.PickTagKeys = KeySet().set('t');
  // The blank is no tag key now and has no action of its own, so a single flag is set.
  Run(Numbered(4), {kKeySpace, 't', kKeyEnter});
  EXPECT_EQ(std::vector<bool>({false, true, false, false, false}), PickTagged);
  PickSettings.PickTagEnabled = false;
  PickSettings.PickTagKeys = KeySet().set(kKeySpace).set(kKeyDown);
  // Down is a tag key here as well, but with tagging off it moves the bar, which shows in
  // PickChosen below.
  Run(Numbered(4), {kKeySpace, kKeyDown, kKeyEnter});
  EXPECT_EQ(std::vector<bool>(5, false), PickTagged);
  EXPECT_EQ(2, PickChosen) << "with tagging off a tag key acts as itself";
}

TEST_F(PickListTest, EscAndTheRightButtonEndTheListOnlyWhenAllowed) {
  for (KeyCode esc : {kKeyEsc, kMouseRightButton}) {
    PickSettings.PickEscAllowed = true;
    // The entry under the bar is reported after Esc too, so a caller has to look at PickLastKey to
    // tell a choice from a cancelled list.
    Run(Numbered(4), {kKeyDown, esc});
    EXPECT_EQ(esc, PickLastKey);
    EXPECT_EQ(2, PickChosen);

    PickSettings.PickEscAllowed = false;
    // Esc is tried on both sides of a Down: the first must not end the list, and neither may move
    // the bar.
    Run(Numbered(4), {esc, kKeyDown, esc, kKeyEnter});
    EXPECT_EQ(kKeyEnter, PickLastKey);
    EXPECT_EQ(2, PickChosen);
  }
}

TEST_F(PickListTest, KeyHookCanSilenceAKeyOrEndTheList) {
  std::vector<int> indexes_seen;
  // Captures a local by reference, so the hook must not be called after this test. The PickStart
  // in TearDown replaces it.
  PickSettings.PickKeyHook = [&](KeyCode& key, int current_index) {
    indexes_seen.push_back(current_index);
    if (key == kKeyUp) key = 0;
    if (key == 'q') key = kKeyEnter;
  };
  Run(Numbered(4), {kKeyDown, kKeyDown, kKeyUp, 'q'});
  EXPECT_EQ(kKeyEnter, PickLastKey);
  EXPECT_EQ(3, PickChosen) << "Up turned into 0 is ignored, not wrapped or moved";
  // The hook sees the index before its key acts, so the first Down is recorded with 1. The
  // silenced Up is recorded too, and the bar is still on 3 when q arrives.
  EXPECT_EQ(std::vector<int>({1, 2, 3, 3}), indexes_seen);
}

TEST_F(PickListTest, AnyEndKeyEndsTheList) {
  PickSettings.PickEndKeys = KeySet().set(kKeyF1).set('x');
  // Replacing the set takes Enter out of it, so Enter is passed over and Down still works after
  // it.
  Run(Numbered(4), {kKeyEnter, kKeyDown, kKeyF1});
  EXPECT_EQ(kKeyF1, PickLastKey);
  EXPECT_EQ(2, PickChosen);
  // Key codes are compared exactly: the capital letter does not end the list.
  Run(Numbered(4), {'X', 'x'});
  EXPECT_EQ('x', PickLastKey);
}

TEST_F(PickListTest, LeftClickOnAnEntryRowChoosesThatEntry) {
  UseConferenceSettings();  // box from column 56 to 70, row 1; texts in columns 57-69, rows 2-11
  std::vector<std::string> entries = Numbered(25);
  const struct {
    const char* what;
    int column, row;
    std::vector<KeyCode> keys_before;
    int chosen;
  } kCases[] = {
      {"third row", 60, 4, {}, 3},
      {"first text column", 57, 11, {}, 10},
      {"last text column, after scrolling", 69, 2, {kKeyPgDn}, 11},
      {"on the left border: acts as the button alone", 56, 4, {kKeyDown}, 2},
      {"on the right border", 70, 4, {}, 1},
      {"above the box", 60, 1, {}, 1},
      {"below the entries", 60, 12, {kKeyDown}, 2},
      {"outside the box", 20, 4, {}, 1},
  };
  for (const auto& c : kCases) {
    // Sets the clicked cell directly; the scripted key code says only that the button was pressed.
    // Run does not clear it, so it is still there when the list asks for it.
    KeyLastClick = {c.column, c.row};
    std::vector<KeyCode> keys = c.keys_before;
    keys.push_back(kMouseLeftButton);
    Run(entries, keys);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kMouseLeftButton, PickLastKey);
    // A click inside gives TopIndex + row - BoxTop - 1: after PgDn, row 2 is entry 11 + 2 - 1 - 1
    // = 11. A click on a border or outside the box leaves the bar where it was, but the button
    // still ends the list.
    EXPECT_EQ(c.chosen, PickChosen);
  }

  // When the button is no end key, the click only moves the bar.
  PickSettings.PickEndKeys = KeySet().set(kKeyEnter);
  KeyLastClick = {60, 6};
  // Row 6 is entry 1 + 6 - 1 - 1 = 5. The button does not end the list here, so the script needs
  // Enter after it.
  Run(entries, {kMouseLeftButton, kKeyEnter});
  EXPECT_EQ(5, PickChosen);
  EXPECT_EQ(std::vector<int>{6}, BarRows());
}

TEST_F(PickListTest, NoEntriesShowsAnEmptyBox) {
  const std::vector<std::string> none;
  // The movement keys and the tag key must do nothing here, as there is no entry to move to or to
  // tag.
  Run(none, {kKeyDown, kKeyEnd, kKeySpace, kKeyPgDn, kKeyEnter});
  EXPECT_EQ(0, PickChosen);
  EXPECT_EQ(std::vector<bool>{false}, PickTagged);
  // No rows are left between the borders, so the bottom border follows directly below the top one.
  EXPECT_EQ(layout_.BoxTop + 1, layout_.BoxBottom);
  Run(none, {kKeyEsc});
  EXPECT_EQ(kKeyEsc, PickLastKey);
}

TEST_F(PickListTest, OffersMoreThan255Entries) {
  std::vector<std::string> entries = Numbered(300);
  // End goes to entry 300, the blank tags it, and Up moves to 299 without scrolling. An index or
  // count held in one byte would fail here.
  Run(entries, {kKeyEnd, kKeySpace, kKeyUp, kKeyEnter});
  EXPECT_EQ(299, PickChosen);
  ASSERT_EQ(301u, PickTagged.size());
  EXPECT_TRUE(PickTagged[300]);
  // The last page starts at 300 - 10 + 1 = 291.
  EXPECT_EQ(ExpectedTexts(entries, 291), ShownTexts());
}

}  // namespace
