/*
 * Drives the key loop with scripted key codes and checks the list window, the result and the cells
 * left on the screen. The tests of the first fixture build a list in memory and call KeyLoop
 * directly, with the bar state carried from one run of keys to the next. The fixture derived from
 * it calls DirectoryMenu on a temporary directory, so reading the disk, changing directory and
 * restoring the screen take part too. A script has to contain a key that ends the loop, since
 * running out of keys shows up as an exception. Settings have to be in place before the list is
 * shown or the menu is called.
 */
#include "dirmenu/dir_keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dirmenu/dir_box.h"
#include "dirmenu/dir_menu.h"
#include "dirmenu/dir_screen_view.h"
#include "dirmenu/dir_menu_settings.h"
#include "tests/support/dir_screen_testing.h"
#include "tests/support/key_script.h"
#include "tests/support/temp_dir.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/winkit.h"

using namespace dir_testing;

namespace {

// gtest builds a new fixture object for each test, but the screen, the keys and DirMenuSettings
// live outside it, so SetUp starts them again. Within one test state_ outlives a call of Keys:
// KeyLoop clears Done on entry, and the next keys go on from the window the last ones left.
class DirKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenStart(nullptr);
    WinStart();
    KeyStart();
    DirMenuStart();
  }

  // A call's first page of `list` in /q/*.qw?, as the first reading leaves it.
  void Show(TestList& list) {
    // A fresh state keeps the bar, window and result of an earlier case out of this one; the table
    // tests call Show once per case on the same fixture.
    state_ = DirMenuState{};
    ShowFirstPage(state_, list);
  }

  // Runs the key loop on `keys` and an Esc that ends it.
  void Keys(std::vector<KeyCode> keys) {
    // Esc ends the loop without moving the bar, so Window() afterwards still tells where the keys
    // under test left it. Keys that choose an entry can't go through here: the loop would end
    // before the Esc and the result code would differ.
    keys.push_back(kKeyEsc);
    ScriptKeyCodes(std::move(keys));
    ASSERT_NO_THROW(KeyLoop(state_, view_)) << "the loop wanted more keys";
    EXPECT_EQ(state_.ResultCode, kDirMenuEscaped);
  }

  // In the order FirstShown, LastShown, Current, as the expected triples are written.
  std::vector<int> Window() const { return {state_.FirstShown, state_.LastShown, state_.Current}; }

  DirMenuState state_;
  DirScreenView view_;
};

std::vector<KeyCode> Times(int count, KeyCode key) { return std::vector<KeyCode>(static_cast<size_t>(count), key); }

// Takes `a` by value, so the append works on a copy and calls can be nested to chain three runs of
// keys.
std::vector<KeyCode> Then(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The whole screen of the default long box over Numbered(20) showing first..first+7, the bar on
// `current`.
Picture LongPage(int first, int current) {
  // 21000 is the total of the sizes: entry i has 100 * i bytes, and 1 + ... + 20 = 210. The list
  // starts on screen row 10, so with first = 3 entry 10 lands on row 17, the last of the eight.
  Picture p;
  DefaultLongBox(p, 20, 21000, "/q/*.qw?");
  for (int i = first; i < first + 8; ++i)
    p.Put(14, 10 + i - first, i == current ? kBarAttr : kFileAttr, LongCell(NumberedName(i), SizeColumn(100 * i)));
  return p;
}

// Nine Downs take the bar from 1 to 10; the eighth and ninth each scroll a row, giving 3..10. PgDn
// adds a page of 8 to all three numbers, and End puts the last page at 20 - 8 + 1 = 13. Comparing
// whole screens also catches cells that a scroll failed to redraw.
TEST_F(DirKeysTest, ALongListScrolledByDownPgDnAndEnd) {
  TestList list = TestList::Numbered(20);
  Show(list);
  ExpectScreen(LongPage(1, 1));
  Keys(Times(9, kKeyDown));
  EXPECT_EQ(Window(), (std::vector<int>{3, 10, 10}));
  ExpectScreen(LongPage(3, 10));
  Keys({kKeyPgDn});
  EXPECT_EQ(Window(), (std::vector<int>{11, 18, 18}));
  ExpectScreen(LongPage(11, 18));
  Keys({kKeyEnd});
  EXPECT_EQ(Window(), (std::vector<int>{13, 20, 20}));
  ExpectScreen(LongPage(13, 20));
  Keys({kKeyHome});
  ExpectScreen(LongPage(1, 1));
}

// With one column a page is 8 entries. The second PgDn would show 17..24, so the window is pulled
// back to 13..20 while the bar stays on 17; the third finds the last entry in the box and moves
// only the bar, to min(17 + 8, 20) = 20. PgUp from 13..20 gives 5..12, and the next one stops
// FirstShown at 1 with the bar on 12 - 8 = 4.
TEST_F(DirKeysTest, MovesOfTheLongFormat) {
  const struct {
    const char* what;
    int count;
    std::vector<KeyCode> keys;
    // One column makes each entry both the start and the end of its row, which is why the mouse's
    // sideways moves leave the bar alone while Left and Right step through the list.
    std::vector<int> window;  // FirstShown, LastShown, Current
  } kCases[] = {
      {"Up on the first entry", 20, {kKeyUp}, {1, 8, 1}},
      {"Down in the box", 20, Times(3, kKeyDown), {1, 8, 4}},
      {"Down past the box scrolls one row", 20, Times(8, kKeyDown), {2, 9, 9}},
      {"Down on the last entry", 3, Times(3, kKeyDown), {1, 3, 3}},
      {"Right as Down", 20, Times(8, kKeyRight), {2, 9, 9}},
      {"Left back past the box's top scrolls up", 20, Then(Times(8, kKeyDown), Times(8, kKeyLeft)), {1, 8, 1}},
      {"the mouse's up and down", 20, Then(Times(3, kMouseDown), {kMouseUp}), {1, 8, 3}},
      {"the mouse's sideways moves do nothing", 20, {kKeyDown, kMouseRight, kMouseLeft, kMouseRight}, {1, 8, 2}},
      {"End", 20, {kKeyEnd}, {13, 20, 20}},
      {"End with the last entry in the box", 5, {kKeyEnd}, {1, 5, 5}},
      {"Home from the last page", 20, {kKeyEnd, kKeyHome}, {1, 8, 1}},
      {"Home on the first page", 20, {kKeyDown, kKeyDown, kKeyHome}, {1, 8, 1}},
      {"PgDn", 20, {kKeyPgDn}, {9, 16, 9}},
      {"PgDn to the last page", 20, {kKeyPgDn, kKeyPgDn}, {13, 20, 17}},
      {"PgDn on the last page", 20, {kKeyPgDn, kKeyPgDn, kKeyPgDn}, {13, 20, 20}},
      {"PgDn within the last page", 20, Then({kKeyEnd}, Times(5, kKeyUp)), {13, 20, 15}},
      {"PgDn within the last page stops at the end", 20, Then(Then({kKeyEnd}, Times(5, kKeyUp)), {kKeyPgDn}), {13, 20, 20}},
      {"PgDn with everything in the box", 5, {kKeyPgDn}, {1, 5, 5}},
      {"PgUp", 20, {kKeyEnd, kKeyPgUp}, {5, 12, 12}},
      {"PgUp near the top", 20, {kKeyEnd, kKeyPgUp, kKeyPgUp}, {1, 8, 4}},
      {"PgUp on the first page", 20, {kKeyDown, kKeyDown, kKeyPgUp}, {1, 8, 1}},
      {"Ctrl-End", 20, {kKeyCtrlEnd}, {13, 20, 20}},
      {"Ctrl-End in the box", 5, {kKeyCtrlEnd}, {1, 5, 5}},
      {"Ctrl-Home", 20, {kKeyCtrlEnd, kKeyUp, kKeyCtrlHome}, {1, 8, 1}},
      {"keys of nothing", 20, {kKeyDown, kKeyIns, kKeyTab, 0, 255, kKeyShiftTab}, {1, 8, 2}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TestList list = TestList::Numbered(c.count);
    Show(list);
    Keys(c.keys);
    EXPECT_EQ(Window(), c.window);
    // The window numbers alone would not show a drawing mistake, so the screen is checked too: the
    // bar's row has the bar's colour and the right name.
    const int bar_row = EntryRow(state_, state_.Current);
    EXPECT_EQ(ScreenCellAt(14, bar_row).Attr, kBarAttr);
    EXPECT_EQ(ScreenRowText(bar_row).substr(14, 7), NumberedName(state_.Current));
    // No other list row may keep the bar's colour, which would happen if a move left out redrawing
    // the old entry. Rows below a short list are looked at as well.
    for (int row = 10; row <= 17; ++row) {
      if (row == bar_row) continue;
      EXPECT_NE(ScreenCellAt(14, row).Attr, kBarAttr) << "row " << row;
    }
  }
}

// Five entries make a row, so a page is 5 * list_rows entries and FirstShown moves by whole rows.
// With 48 entries in 8 rows, PgDn from 2 aims at 41..80 with the bar on 42; the end is cut to 48
// and the start pulled back to 11, the row start that leaves 48 on the bottom row. 45 fills its
// row exactly, so there the last page starts at 6.
TEST_F(DirKeysTest, MovesOfTheShortFormat) {
  const struct {
    const char* what;
    int count, list_rows;
    std::vector<KeyCode> keys;
    // Home and End work within the row here: from 9, Home goes to 9 - 8 % 5 = 6; from 7, End goes
    // to 7 + 5 - 2 = 10, and a second End stays there. In the partly filled row of 11 and 12, End
    // aims at 15 and is held to LastShown.
    std::vector<int> window;
  } kCases[] = {
      {"Right along the row and on", 12, 8, Times(5, kKeyRight), {1, 12, 6}},
      {"Down from 9 finds nothing below", 12, 8, Then(Times(8, kKeyRight), {kKeyDown}), {1, 12, 9}},
      {"Right from 10 goes to 11", 12, 8, Then(Times(9, kKeyRight), {kKeyRight}), {1, 12, 11}},
      {"Down and Up by rows", 12, 8, {kKeyDown, kKeyDown, kKeyDown, kKeyUp}, {1, 12, 6}},
      {"the mouse's down and up by rows", 12, 8, {kMouseDown, kMouseDown, kMouseUp}, {1, 12, 6}},
      {"the mouse's right to the row's end", 12, 8, Times(6, kMouseRight), {1, 12, 5}},
      {"the mouse's left to the row's start", 12, 8, Then(Times(4, kMouseRight), Times(6, kMouseLeft)), {1, 12, 1}},
      {"the mouse's right in the second row", 12, 8, {kKeyDown, kMouseRight, kMouseRight}, {1, 12, 8}},
      {"the mouse's right stops at the last entry", 12, 8, {kKeyDown, kKeyDown, kMouseRight, kMouseRight}, {1, 12, 12}},
      {"Home to the row's start", 12, 8, Then(Times(8, kKeyRight), {kKeyHome}), {1, 12, 6}},
      {"End to the row's end", 12, 8, Then(Times(6, kKeyRight), {kKeyEnd, kKeyEnd}), {1, 12, 10}},
      {"End in a partly filled row", 12, 8, {kKeyDown, kKeyDown, kKeyEnd}, {1, 12, 12}},
      {"Ctrl-End and Ctrl-Home in the box", 12, 8, {kKeyCtrlEnd}, {1, 12, 12}},
      {"Ctrl-Home", 12, 8, {kKeyCtrlEnd, kKeyCtrlHome}, {1, 12, 1}},
      {"PgDn in the box", 12, 8, {kKeyPgDn}, {1, 12, 12}},
      {"PgDn from the last row", 12, 8, Then(Times(8, kKeyRight), {kKeyPgDn}), {1, 12, 12}},
      {"Ctrl-End: 45 ends the bottom row", 45, 8, {kKeyCtrlEnd}, {6, 45, 45}},
      {"Ctrl-End: 46-48 on the bottom row", 48, 8, {kKeyCtrlEnd}, {11, 48, 48}},
      {"PgDn to the last page", 48, 8, {kKeyRight, kKeyPgDn}, {11, 48, 42}},
      {"PgUp back", 48, 8, {kKeyRight, kKeyPgDn, kKeyPgUp}, {1, 40, 2}},
      {"Down below the box scrolls a row", 48, 8, Times(8, kKeyDown), {6, 45, 41}},
      {"Right on the box's last entry scrolls a row", 12, 2, Times(10, kKeyRight), {6, 12, 11}},
      {"Left on the box's first entry scrolls back", 12, 2, Then(Times(10, kKeyRight), Times(6, kKeyLeft)), {1, 10, 5}},
      {"the mouse's right stops at the end of the box's row", 12, 2, Then(Times(5, kKeyRight), Times(5, kMouseRight)), {1, 10, 10}},
      {"End on the last page", 12, 2, {kKeyPgDn, kKeyEnd}, {6, 12, 12}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Set before Show, because the first page is laid out from these settings.
    DirMenuSettings.LongFormat = false;
    DirMenuSettings.ListRows = static_cast<uint8_t>(c.list_rows);
    TestList list = TestList::Numbered(c.count);
    Show(list);
    Keys(c.keys);
    EXPECT_EQ(Window(), c.window);
    // The bar's place depends on both column and row here, so it is worked out from the state the
    // keys left.
    const int column = EntryColumn(state_, state_.Current), row = EntryRow(state_, state_.Current);
    EXPECT_EQ(ScreenCellAt(column, row).Attr, kBarAttr);
    EXPECT_EQ(ScreenRowText(row).substr(static_cast<size_t>(column), 7), NumberedName(state_.Current));
  }
}

// The second Down aims at 11, below the box of 1..10, and scrolls it to 6..12. The mouse then goes
// 12, 11, 12 without leaving the row.
TEST_F(DirKeysTest, ShortFormatScreenAfterMovingAcrossRowsAndColumns) {
  DirMenuSettings.LongFormat = false;
  DirMenuSettings.ListRows = 2;
  TestList list = TestList::Numbered(12);
  Show(list);
  // Down twice leaves the box: one row down; the mouse's right moves along the row.
  Keys({kKeyDown, kKeyDown, kMouseRight, kMouseLeft, kMouseRight});
  EXPECT_EQ(Window(), (std::vector<int>{6, 12, 12}));
  Picture want;
  DefaultShortBox(want, 12, 7800, "/q/*.qw?", 12);
  // Cells are 14 columns wide from column 5, five to a row: entry 12 is the seventh shown, so it
  // falls at column 5 + 14 = 19 of row 11.
  for (int i = 6; i <= 12; ++i)
    want.Put(5 + (i - 6) % 5 * 14, 10 + (i - 6) / 5, i == 12 ? kBarAttr : kFileAttr, ShortCell(NumberedName(i)));
  ExpectScreen(want);
}

// The sizes differ in order from the names, so each sort leaves a recognisable entry in the row
// checked.
TEST_F(DirKeysTest, SortKeysReachTheSortCommands) {
  TestList list;
  list.Add("B.QWK", 300);
  list.Add("C.QWK", 100);
  list.Add("A.QWK", 200);
  Show(list);
  Keys({kKeyDown, kKeyAltN});
  // Down had put the bar on entry 2; sorting brings it back to the first.
  EXPECT_EQ(Window(), (std::vector<int>{1, 3, 1}));
  EXPECT_EQ(ScreenRowText(10).substr(14, 5), "A.QWK");
  // Turns the name order round, which puts C first. The direction holds for the next sort: by size
  // it gives 300, 200, 100, with C in the third row.
  Keys({kKeyAltO});
  EXPECT_EQ(ScreenRowText(10).substr(14, 5), "C.QWK");
  Keys({kKeyAltS});
  EXPECT_EQ(ScreenRowText(12).substr(14, 5), "C.QWK");  // descending sizes
  Keys({kKeyAltD, kKeyAltO});
  EXPECT_EQ(ScreenRowText(10).substr(14, 5), "B.QWK");
}

// Calls KeyLoop directly instead of Keys, as these scripts hold their own ending key and the
// result is what is being tested.
TEST_F(DirKeysTest, EnterAndTheButtonsEndTheLoop) {
  TestList list = TestList::Numbered(20);
  Show(list);
  ScriptKeyCodes({kKeyDown, kKeyDown, kKeyEnter});
  KeyLoop(state_, view_);
  EXPECT_EQ(state_.ResultCode, kDirMenuChosen);
  EXPECT_EQ(state_.ResultName, "/q/F03.QWK");

  for (KeyCode leave : {kKeyEsc, kMouseRightButton}) {
    Show(list);
    // A name put in beforehand shows that leaving clears ResultName and doesn't merely leave it
    // unset.
    state_.ResultName = "left over";
    ScriptKeyCodes({kKeyDown, leave});
    KeyLoop(state_, view_);
    EXPECT_EQ(state_.ResultCode, kDirMenuEscaped);
    EXPECT_EQ(state_.ResultName, "");
  }
}

// A click inside the list moves the bar first and then chooses; one on a border, outside the box
// or past the last entry chooses the entry already under the bar. Column 50, row 11 of the short
// box is (50 - 4 - 1) / 14 = 3 columns along and one row down: 1 + 5 + 3 = 9. Row 12 at the same
// column would be 14, beyond the 12 entries, so the bar's entry 2 is taken.
TEST_F(DirKeysTest, ALeftClickChoosesTheClickedEntry) {
  const struct {
    const char* what;
    bool long_format;
    std::vector<KeyCode> keys_before;
    int column, row;
    int chosen;
  } kCases[] = {
      {"long: third row", true, {}, 30, 12, 3},
      {"long: last column of the last row", true, {}, 66, 17, 8},
      {"long: after PgDn", true, {kKeyPgDn}, 14, 10, 9},
      {"long: on the left border, the bar's entry", true, {kKeyDown}, 13, 12, 2},
      {"long: on the separator", true, {kKeyDown}, 30, 9, 2},
      {"long: on the bottom border", true, {}, 30, 18, 1},
      {"long: outside the box", true, {kKeyDown}, 5, 12, 2},
      {"short: fourth column of the second row", false, {}, 50, 11, 9},
      {"short: first cell of a column", false, {}, 19, 10, 2},
      {"short: last cell of the last column", false, {}, 74, 10, 5},
      {"short: below the entries", false, {kKeyRight}, 20, 13, 2},
      {"short: past the last entry of its row", false, {kKeyRight}, 50, 12, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    DirMenuSettings.LongFormat = c.long_format;
    TestList list = TestList::Numbered(c.long_format ? 20 : 12);
    Show(list);
    // The loop looks up the position when it handles the button code, so it is set by hand beside
    // the script.
    KeyLastClick = {c.column, c.row};
    ScriptKeyCodes(Then(c.keys_before, {kMouseLeftButton}));
    KeyLoop(state_, view_);
    EXPECT_EQ(state_.ResultCode, kDirMenuChosen);
    EXPECT_EQ(state_.ResultName, "/q/" + NumberedName(c.chosen));
    EXPECT_EQ(state_.Current, c.chosen);
  }
}

// Whole calls on the disk: the screen and cursor come back, the result names the file.
class DirMenuCallTest : public DirKeysTest {
 protected:
  void SetUp() override {
    DirKeysTest::SetUp();
    // A different letter on each row makes a row restored in the wrong place or not at all visible
    // in the comparison.
    for (int row = 1; row <= WinScreenRows; ++row) PutText(1, row, 2, 0, std::string(80, static_cast<char>('a' + row)));
    WinCursorGoto(3, 4);
    // Copied once the pattern is written and before any menu is opened, as the picture a call has
    // to bring back.
    before_ = CopyScreenCells(0, WinScreenRows * kScreenColumns);
    WriteFileBytes(tmp_.File("a.qwk"), "1");
    WriteFileBytes(tmp_.File("b.qwk"), "22");
    WriteFileBytes(tmp_.File("c.txt"), "333");
    std::filesystem::create_directory(tmp_.File("SUB"));
    WriteFileBytes(tmp_.File("SUB/in.qwk"), "4444");
    DirMenuSettings.SortBy = DirSort::kName;  // by name: "..", "SUB", "a.qwk", "b.qwk"
  }

  // Unlike Keys this adds no Esc, so the script must end the menu itself. Both outputs start with
  // values no expected result has, which shows that the call really set them. A failed ASSERT
  // returns only from this helper; the checks after it in the test still run.
  void Call(const std::string& search_spec, std::vector<KeyCode> keys) {
    chosen_ = "kept";
    code_ = DirMenuResult{-1};  // none yet
    ScriptKeyCodes(std::move(keys));
    ASSERT_NO_THROW(DirectoryMenu(&chosen_, search_spec, &code_)) << "the menu wanted more keys";
  }

  void ExpectScreenAndCursorAsBefore() {
    // Compared inside EXPECT_TRUE, so a failure prints the message and not two full screens of
    // cells.
    EXPECT_TRUE(CopyScreenCells(0, WinScreenRows * kScreenColumns) == before_) << "the screen changed";
    int column, row, top, bottom;
    WinCursorRead(&column, &row, &top, &bottom);
    EXPECT_EQ((std::vector<int>{column, row, top, bottom}), (std::vector<int>{3, 4, 6, 7}));
  }

  TempDir tmp_;
  std::vector<Cell> before_;
  std::string chosen_;
  DirMenuResult code_{-1};  // none yet
};

TEST_F(DirMenuCallTest, EnterChoosesTheFileUnderTheBar) {
  // Three Downs go from ".." over SUB and a.qwk to b.qwk.
  Call(tmp_.path + "/*.qw?", {kKeyDown, kKeyDown, kKeyDown, kKeyEnter});
  EXPECT_EQ(code_, kDirMenuChosen);
  EXPECT_EQ(chosen_, tmp_.path + "/b.qwk");
  ExpectScreenAndCursorAsBefore();
}

TEST_F(DirMenuCallTest, EscAndTheRightButtonLeave) {
  for (KeyCode leave : {kKeyEsc, kMouseRightButton}) {
    Call(tmp_.path + "/*.qw?", {kKeyDown, leave});
    EXPECT_EQ(code_, kDirMenuEscaped);
    EXPECT_EQ(chosen_, "");
    ExpectScreenAndCursorAsBefore();
  }
}

// The second Enter relies on the bar starting on the first entry of the new listing, "..". End
// then reaches b.qwk: c.txt would sort after it, but does not match the pattern.
TEST_F(DirMenuCallTest, EnterOnADirectoryListsIt) {
  // SUB holds "..", in.qwk; ".." of SUB lists the first directory again.
  Call(tmp_.path + "/*.qw?", {kKeyDown, kKeyEnter, kKeyEnter, kKeyEnd, kKeyEnter});
  EXPECT_EQ(code_, kDirMenuChosen);
  EXPECT_EQ(chosen_, tmp_.path + "/b.qwk");

  // The box has to stay on the screen after the call for its rows to be read below.
  DirMenuSettings.RestoreOnExit = false;
  Call(tmp_.path + "/*.qw?", {kKeyDown, kKeyEnter, kKeyEsc});
  EXPECT_EQ(ScreenRowText(7).substr(14, tmp_.path.size() + 10), tmp_.path + "/SUB/*.qw?");
  EXPECT_EQ(ScreenRowText(11).substr(14, 6), "in.qwk");
}

TEST_F(DirMenuCallTest, AClickOnAnEntryChoosesIt) {
  // The program's box: the list from row 6 ("..", SUB, a.qwk, b.qwk).
  DirMenuSettings.TopRow = 1;
  // With the list starting on row 6, row 8 is the third entry, a.qwk.
  KeyLastClick = {40, 8};
  Call(tmp_.path + "/*.qw?", {kMouseLeftButton});
  EXPECT_EQ(code_, kDirMenuChosen);
  EXPECT_EQ(chosen_, tmp_.path + "/a.qwk");
  ExpectScreenAndCursorAsBefore();
}

// An empty list is prompted for before the loop reads a key, so this Esc goes to the prompt and
// the result is kDirMenuNoFiles, where Esc on a filled list gives kDirMenuEscaped.
TEST_F(DirMenuCallTest, AnEmptyListShowsItsMessage) {
  DirMenuSettings.RestoreOnExit = false;
  Call("/no-such-directory-here/*.qw?", {kKeyEsc});  // Esc leaves the prompt of the empty list
  EXPECT_EQ(code_, kDirMenuNoFiles);
  EXPECT_EQ(chosen_, "");
  Picture want;
  // Lays down the pattern of SetUp again, since the menu leaves the rest of the screen as it was
  // around its box.
  for (int row = 1; row <= 25; ++row) want.Put(1, row, 0x02, std::string(80, static_cast<char>('a' + row)));
  DefaultLongBox(want, 0, 0, "/no-such-directory-here/*.qw?");
  want.Put(15, 10, kFileAttr, "No files ... ");
  ExpectScreen(want);
}

}  // namespace
