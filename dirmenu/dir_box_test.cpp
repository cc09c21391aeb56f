/*
 * Draws the box into the screen buffer and compares cells, colours and row texts with expected
 * pictures. Most tests start the screen, adjust the settings, read a list through Show and then
 * compare either the whole screen or one row. The settings and the menu state are shared, so a
 * test that draws a second box starts the screen again and replaces the state before it calls
 * Show. Columns and rows count from 1 on the screen, while substr on a row text counts from 0:
 * substr(12, 55) is columns 13 to 67, the width of the default long box.
 */
#include "dirmenu/dir_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dirmenu/dir_menu_settings.h"
#include "tests/support/dir_screen_testing.h"
#include "tests/support/headless.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/winkit.h"

using namespace dir_testing;

namespace {

// A screen of any row count that shows nothing.
class DirBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { StartScreen(nullptr); }
  void TearDown() override { StartScreen(nullptr); }  // no display outlives its test

  // Also puts the menu settings back to their defaults, so a test changes settings after this
  // call, not before it.
  void StartScreen(Display* display) {
    ScreenStart(display);
    WinStart();
    KeyStart();
    DirMenuStart();
  }

  // The start of a call as the menu makes it, with `list` read into it: layout, frame, status and
  // the first page.
  void Show(TestList& list, const std::string& dir = "/q/", const std::string& mask = "*.qw?") {
    ShowFirstPage(state_, list, dir, mask);
  }

  DirMenuState state_;
};

// One directory and two files, so counts must come out as 2 files and 1241 bytes (1234 + 7). The
// attributes of README make all four flag letters appear.
TestList ThreeEntries() {
  TestList list;
  list.Add("SUB", 0, 0x10);
  list.Add("A.QWK", 1234);
  list.Add("README", 7, 0x27);
  return list;
}

TEST_F(DirBoxTest, Layout) {
  // Zero for the left column, top row or list rows is out of range and stands for the default. The
  // long box is then centred at (80 - 54) / 2 = 13. The short one with five columns is 71 wide, so
  // it runs from 4 to 75. Left column 70 is held to 80 - 54 = 26.
  const struct {
    const char* what;
    int rows;
    bool long_format;
    int short_columns, left_column, top_row, list_rows;
    bool header;
    int left, right, top, separator, bottom;
  } kCases[] = {
      {"defaults, long", 25, true, 5, 0, 0, 0, true, 13, 67, 5, 9, 18},
      {"defaults, short", 25, false, 5, 0, 0, 0, true, 4, 75, 5, 9, 18},
      {"the program's top row", 25, true, 5, 0, 1, 0, true, 13, 67, 1, 5, 14},
      {"against column 80", 25, true, 5, 70, 0, 0, true, 26, 80, 5, 9, 18},
      {"left column 80, short", 25, false, 3, 80, 0, 0, true, 37, 80, 5, 9, 18},
      {"left column 1", 25, true, 5, 1, 0, 0, true, 1, 55, 5, 9, 18},
      {"left column 81 centres", 25, false, 1, 81, 0, 0, true, 32, 47, 5, 9, 18},
      {"no header", 25, true, 5, 0, 0, 0, false, 13, 67, 5, 5, 14},
      {"list rows 19 move the box up", 25, true, 5, 0, 0, 19, true, 13, 67, 1, 5, 25},
      {"list rows 24 give 8", 25, true, 5, 0, 0, 24, true, 13, 67, 5, 9, 18},
      {"top row 22: no room for the header, moved up", 25, true, 5, 0, 22, 0, true, 13, 67, 16, 16, 25},
      {"top row 24 is past rows - 2: row 5", 25, true, 5, 0, 24, 0, true, 13, 67, 5, 9, 18},
      {"24 rows, top row 12, moved up", 24, true, 5, 0, 12, 0, true, 13, 67, 11, 15, 24},
      {"50 rows, top row 30", 50, false, 4, 0, 30, 12, true, 11, 68, 30, 34, 47},
      {"50 rows, top row 48: no header, moved up", 50, true, 5, 0, 48, 0, true, 13, 67, 41, 41, 50},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    HeadlessDisplay display(c.rows);
    // The display brings the row count of the case, and the settings have to be written after this
    // restart.
    StartScreen(&display);
    DirMenuSettings.LongFormat = c.long_format;
    DirMenuSettings.ShortColumns = static_cast<uint8_t>(c.short_columns);
    DirMenuSettings.LeftColumn = static_cast<uint8_t>(c.left_column);
    DirMenuSettings.TopRow = static_cast<uint8_t>(c.top_row);
    DirMenuSettings.ListRows = static_cast<uint8_t>(c.list_rows);
    DirMenuSettings.ShowHeader = c.header;
    DirMenuState s;
    s.LongView = c.long_format;
    ComputeLayout(s);
    EXPECT_EQ((std::vector<int>{s.BoxLeft, s.BoxRight, s.BoxTop, s.SeparatorRow, s.BoxBottom}),
              (std::vector<int>{c.left, c.right, c.top, c.separator, c.bottom}));
    // Holds for a box that was moved up as well: with bottom 25 and separator 5 the 19 list rows
    // are intact.
    EXPECT_EQ(s.VisibleRows, s.BoxBottom - s.SeparatorRow - 1);
    // The display is local to the loop body, so the screen lets go of it before it is destroyed.
    StartScreen(nullptr);
  }
}

TEST_F(DirBoxTest, LongFormatWithHeader) {
  TestList list = ThreeEntries();
  Show(list);
  Picture want;
  DefaultLongBox(want, 2, 1241, "/q/*.qw?");
  want.Put(14, 10, kBarAttr, LongCell("SUB", "   <DIR>", "    "));
  want.Put(14, 11, kFileAttr, LongCell("A.QWK", "    1234"));
  want.Put(14, 12, kFileAttr, LongCell("README", "       7", "RHSA"));
  ExpectScreen(want);

  // The bar on a directory and on a file, and the entry it left in its own colour again.
  state_.Current = 2;
  // Changing Current alone draws nothing; the full redraw gives the old bar entry its own colour
  // and paints the new one.
  RedrawList(state_);
  want.Put(14, 10, kDirAttr, LongCell("SUB", "   <DIR>", "    "));
  want.Put(14, 11, kBarAttr, LongCell("A.QWK", "    1234"));
  ExpectScreen(want);
  // The long format has a single column, so the third entry is on row 9 + 2 + 1.
  EXPECT_EQ((std::vector<int>{EntryColumn(state_, 3), EntryRow(state_, 3)}), (std::vector<int>{14, 12}));
}

TEST_F(DirBoxTest, ShortFormatWithFullAndCompactHeader) {
  DirMenuSettings.LongFormat = false;
  // The numbered files have sizes of 100 times their number, hence 100 * 78 = 7800 bytes for
  // twelve.
  TestList list = TestList::Numbered(12);
  Show(list);
  Picture want;
  DefaultShortBox(want, 12, 7800, "/q/*.qw?");
  const char* const kRows[][5] = {{"F01.QWK", "F02.QWK", "F03.QWK", "F04.QWK", "F05.QWK"},
                                  {"F06.QWK", "F07.QWK", "F08.QWK", "F09.QWK", "F10.QWK"},
                                  {"F11.QWK", "F12.QWK", nullptr, nullptr, nullptr}};
  // A null name ends the row. Only the first cell has row + column equal to zero, and the bar is
  // there.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 5 && kRows[row][column]; ++column)
      want.Put(5 + 14 * column, 10 + row, row + column == 0 ? kBarAttr : kFileAttr, ShortCell(kRows[row][column]));
  ExpectScreen(want);

  // Two columns: only the Enter hint and the file count, and no total.
  StartScreen(nullptr);
  DirMenuSettings.LongFormat = false;
  DirMenuSettings.ShortColumns = 2;
  // A fresh state, so that nothing of the first list or its page carries over into the second box.
  state_ = DirMenuState{};
  TestList three = ThreeEntries();
  Show(three);
  Picture compact;
  // Two columns make a width of 2 * 14 + 1 = 29, so the box runs from (80 - 29) / 2 = 25 to 54,
  // with 28 cells inside.
  compact.Blank(25, 5, 54, 8, kFrameAttr);
  compact.Blank(25, 9, 54, 18, kFileAttr);
  compact.Border(25, 5, 54, 18, kFrameAttr, kSingleBorder);
  compact.Put(25, 9, kFrameAttr, "\xC3" + std::string(28, '\xC4') + "\xB4");
  compact.Put(27, 6, kKeyAttr, kEnter);
  compact.Put(30, 6, kFrameAttr, "Select");
  compact.Put(27, 7, kFrameAttr, "/q/*.qw?");
  // The directory is not counted as a file.
  compact.Put(27, 8, kFrameAttr, "Files: 2");
  compact.Put(26, 10, kBarAttr, ShortCell("SUB"));
  compact.Put(40, 10, kFileAttr, ShortCell("A.QWK"));
  compact.Put(26, 11, kFileAttr, ShortCell("README"));
  ExpectScreen(compact);
}

TEST_F(DirBoxTest, TheHeaderShowsThreeCharactersOfTheHelpLabelAndFiveOfTheFormatLabel) {
  // The labels are changed for this test only, so they are saved here and put back once the screen
  // is drawn.
  const DirMenuLabelsRecord labels = DirMenuLabels;
  DirMenuLabels.HelpLabel = "Help!";
  DirMenuLabels.FormatLabel = "Spacebar";
  TestList list = ThreeEntries();
  Show(list);
  DirMenuLabels = labels;
  // The key symbol is at column 33 and the format label at 54, both worked out with the shortened
  // label of 5 characters, not the 8 of the full one.
  EXPECT_EQ(ScreenRowText(6).substr(12, 55), "\xB3 Hel Help" + std::string(10, ' ') + kEnter + " Select" +
                                                 std::string(12, ' ') + "Space Toggle \xB3");
}

TEST_F(DirBoxTest, WithoutHeaderThePathIsOnTheTopBorder) {
  DirMenuSettings.ShowHeader = false;
  TestList list = ThreeEntries();
  Show(list);
  Picture want;
  want.Blank(13, 5, 67, 14, kFileAttr);
  want.Border(13, 5, 67, 14, kFrameAttr, kSingleBorder);
  want.Put(15, 5, kFrameAttr, "/q/*.qw?");
  want.Put(14, 6, kBarAttr, LongCell("SUB", "   <DIR>", "    "));
  want.Put(14, 7, kFileAttr, LongCell("A.QWK", "    1234"));
  want.Put(14, 8, kFileAttr, LongCell("README", "       7", "RHSA"));
  ExpectScreen(want);
}

// A UTF-8 path shows as the names do, in code page 437: grüße/ as gr\x81\xE1e/.
TEST_F(DirBoxTest, AUtf8PathShowsInCodePage437) {
  DirMenuSettings.ShowHeader = false;
  TestList list = ThreeEntries();
  // The literal is split because the hex escape would otherwise take the following e as another
  // digit.
  Show(list, "/gr\xC3\xBC\xC3\x9F" "e/");
  // The two letters of two bytes each fill one cell each, so the path ends in column 26 and the
  // border line goes on in 27.
  EXPECT_EQ(ScreenRowText(5).substr(14, 13), "/gr\x81\xE1" "e/*.qw?\xC4");
}

TEST_F(DirBoxTest, ALongPathKeepsItsEnd) {
  // With the mask this is 60 characters, more than the 52 that fit, so the border form loses the
  // first 9 and the header form the first 10.
  const std::string dir = "/a-very-long-directory-name/that-goes-on/and-on/and-on/";
  // On the top border: the triangle and the last 51 characters, up to column 66.
  DirMenuSettings.ShowHeader = false;
  TestList list = ThreeEntries();
  Show(list, dir);
  EXPECT_EQ(ScreenRowText(5).substr(12, 55),
            "\xDA\xC4\x11ong-directory-name/that-goes-on/and-on/and-on/*.qw?\xBF");
  // In the header: the last 50, up to column 65.
  StartScreen(nullptr);
  state_ = DirMenuState{};
  Show(list, dir);
  EXPECT_EQ(ScreenRowText(7).substr(12, 55),
            "\xB3 \x11ng-directory-name/that-goes-on/and-on/and-on/*.qw? \xB3");
  // A path of exactly the inside width less 2 is not cut.
  StartScreen(nullptr);
  state_ = DirMenuState{};
  // 46 characters, the slash and the 5 of the mask make 52, exactly the limit of 54 - 2.
  const std::string fits(46, 'd');
  Show(list, fits + "/", "*.qw?");
  EXPECT_EQ(ScreenRowText(7).substr(14, 53), fits + "/*.qw?\xB3");
}

TEST_F(DirBoxTest, FrameWithShadow) {
  // Style 7 is the double border of style 2 with a shadow.
  DirMenuSettings.FrameStyle = 7;
  TestList list = ThreeEntries();
  Show(list);
  Picture want;
  DefaultLongBox(want, 2, 1241, "/q/*.qw?");
  want.Border(13, 5, 67, 18, kFrameAttr, kDoubleBorder);
  want.Put(13, 9, kFrameAttr, "\xCC" + std::string(53, '\xCD') + "\xB9");
  // The shadow lies one cell right of the box and one below it: column 68 from row 6 on, and row
  // 19 from column 14 on.
  for (int row = 6; row <= 19; ++row) want.Put(68, row, kShadowAttr, "\xDB");
  want.Put(14, 19, kShadowAttr, std::string(54, '\xDB'));
  want.Put(14, 10, kBarAttr, LongCell("SUB", "   <DIR>", "    "));
  want.Put(14, 11, kFileAttr, LongCell("A.QWK", "    1234"));
  want.Put(14, 12, kFileAttr, LongCell("README", "       7", "RHSA"));
  ExpectScreen(want);

  // Style 5: a blank border with the shadow; the separator is the line rule's character 5.
  StartScreen(nullptr);
  DirMenuSettings.FrameStyle = 5;
  state_ = DirMenuState{};
  Show(list);
  // The 56th cell is column 68 on the top row, still blank because the shadow begins one row
  // lower.
  EXPECT_EQ(ScreenRowText(5).substr(12, 56), std::string(55, ' ') + " ");
  EXPECT_EQ(ScreenRowText(9).substr(12, 56), " " + std::string(53, '\x05') + " \xDB");
  EXPECT_EQ(ScreenCellAt(13, 9).Attr, kFrameAttr);
  EXPECT_EQ(ScreenCellAt(68, 9).Attr, kShadowAttr);
}

TEST_F(DirBoxTest, AgainstColumn80NoShadow) {
  // The box is pushed against column 80, which leaves no column for the shadow's right side. The
  // expected picture then has no shadow at all, not even on the free row 19.
  DirMenuSettings.FrameStyle = 6;
  DirMenuSettings.LeftColumn = 70;
  TestList list = ThreeEntries();
  Show(list);
  Picture want;
  // 46 and 67 are the columns of the Enter hint, 25 + 27 - 6, and of the format label, 80 - 5 - 8.
  BoxWithFullHeader(want, 26, 80, 18, 46, 67, 2, 1241, "/q/*.qw?");
  want.Put(27, 10, kBarAttr, LongCell("SUB", "   <DIR>", "    "));
  want.Put(27, 11, kFileAttr, LongCell("A.QWK", "    1234"));
  want.Put(27, 12, kFileAttr, LongCell("README", "       7", "RHSA"));
  ExpectScreen(want);
}

TEST_F(DirBoxTest, ZoomedDownToZoomBottomAndBack) {
  TestList list = TestList::Numbered(20);
  Show(list);
  state_.Zoomed = true;
  // ApplyZoom sets the number of rows from which ComputeLastShown finds the end of the page, so it
  // goes first; drawing follows when both are right.
  ApplyZoom(state_);
  ComputeLastShown(state_);
  DrawFrame(state_);
  DrawStatus(state_);
  RedrawList(state_);
  EXPECT_EQ((std::vector<int>{state_.BoxBottom, state_.VisibleRows, state_.LastShown}),
            (std::vector<int>{25, 15, 15}));
  Picture want;
  DefaultLongBox(want, 20, 21000, "/q/*.qw?", 25);
  for (int i = 1; i <= 15; ++i) {
    want.Put(14, 9 + i, i == 1 ? kBarAttr : kFileAttr, LongCell(NumberedName(i), SizeColumn(100 * i)));
  }
  ExpectScreen(want);

  state_.Zoomed = false;
  // Only the layout is checked on the way back; nothing is drawn again.
  ApplyZoom(state_);
  EXPECT_EQ((std::vector<int>{state_.BoxBottom, state_.VisibleRows}), (std::vector<int>{18, 8}));
}

TEST_F(DirBoxTest, RedrawClearsAPartlyFilledLastRow) {
  DirMenuSettings.LongFormat = false;
  // Two rows of five columns show ten entries, so the first page leaves F06 to F10 on row 11.
  DirMenuSettings.ListRows = 2;
  TestList list = TestList::Numbered(12);
  Show(list);
  // The second page starts at F06 and has only F11 and F12 for row 11. The old F08 to F10 must
  // vanish, which is the run of 3 * 14 = 42 blanks.
  state_.FirstShown = 6;
  state_.Current = 12;
  ComputeLastShown(state_);
  RedrawList(state_);
  EXPECT_EQ(ScreenRowText(11).substr(3, 72),
            "\xB3" + ShortCell("F11.QWK") + ShortCell("F12.QWK") + std::string(42, ' ') + "\xB3");
  // Column 19 is the second cell, F12 under the bar; column 33 is the first cleared one, in the
  // list's colours.
  EXPECT_EQ(ScreenCellAt(19, 11).Attr, kBarAttr);
  EXPECT_EQ(ScreenCellAt(33, 11).Attr, kFileAttr);
}

// The bottom border carries the whole name of a cut entry under the bar, and only then.
TEST_F(DirBoxTest, TheBottomBorderNamesTheCutEntryUnderTheBar) {
  const std::string line(53, '\xC4');
  // The border has 52 cells for the name: less the dots that leaves 49, split into 25 from the
  // start and the last 24, which begin at position 36.
  const std::string long_name = "a-packet-name-far-longer-than-any-border-could-ever-hold.qwk";  // 60
  const struct {
    const char* name;
    std::string border;  // columns 13-67 of row 18, the long box's bottom border
  } kCases[] = {
      {"A.QWK", "\xC0" + line + "\xD9"},
      {"ABCDEFGH.QWK", "\xC0" + line + "\xD9"},  // 12 characters: shown whole in the list
      {"FIDONET01.QWK", "\xC0\xC4" "FIDONET01.QWK" + line.substr(14) + "\xD9"},
      {"gr\xC3\xBC\xC3\x9F" "e-aus-k\xC3\xB6ln.qwk",  // UTF-8, shown as code page 437
       "\xC0\xC4" "gr\x81\xE1" "e-aus-k\x94ln.qwk" + line.substr(19) + "\xD9"},
      {long_name.c_str(),
       "\xC0\xC4" + long_name.substr(0, 25) + "..." + long_name.substr(36) + "\xD9"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    StartScreen(nullptr);
    state_ = DirMenuState{};
    TestList list;
    list.Add(c.name, 1);
    list.Add("B.QWK", 2);
    Show(list);
    EXPECT_EQ(ScreenRowText(18).substr(12, 55), c.border);
    // The name takes the frame's colours, so the attribute is the same along the whole border.
    for (int column = 14; column <= 66; ++column) ASSERT_EQ(ScreenCellAt(column, 18).Attr, kFrameAttr);
    // The bar moved on to a name shown whole: the border is plain again.
    DrawEntry(state_, 1);
    state_.Current = 2;
    // DrawBar redraws the border line before it decides about a name, and that removes the earlier
    // one.
    DrawBar(state_, 2);
    EXPECT_EQ(ScreenRowText(18).substr(12, 55), "\xC0" + line + "\xD9");
  }
}

// Covers the edges of the cut: an exact fit, an odd and an even split, one character before the
// dots, no room for dots, and zero or negative widths, which give an empty text.
TEST(BorderNameTextTest, CutsInTheMiddle) {
  const struct {
    const char* name;
    int width;
    const char* text;
  } kCases[] = {
      {"FIDONET01.QWK", 13, "FIDONET01.QWK"},
      {"FIDONET01.QWK", 12, "FIDON....QWK"},
      {"FIDONET01.QWK", 10, "FIDO...QWK"},
      {"FIDONET01.QWK", 4, "F..."},
      {"FIDONET01.QWK", 3, "FID"},
      {"FIDONET01.QWK", 0, ""},
      {"FIDONET01.QWK", -2, ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(BorderNameText(c.name, c.width), c.text) << c.name << " in " << c.width;
}

}  // namespace
