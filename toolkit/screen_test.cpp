/*
 * Checks the screen functions by drawing into the cell buffer and reading characters and
 * attributes back. The ScreenTest cases run without a display, each from a newly started 25-row
 * buffer; the last two tests start the screen on a headless display to check what it takes from a
 * display and what a flush sends there. The buffer and the display are state shared by the whole
 * program, so a test that needs a known screen has to call ScreenStart first.
 */
#include "toolkit/screen.h"

#include <gtest/gtest.h>

#include "tests/support/headless.h"

namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { ScreenStart(nullptr); }
  // The characters of columns first..last of a row.
  static std::string Chars(int row, int first = 1, int last = 80) {
    // Columns count from 1 and text indexes from 0: columns 71 to 80 are 10 characters from index
    // 70.
    return ScreenRowText(row).substr(first - 1, last - first + 1);
  }
  static ScreenAttr AttrAt(int column, int row) { return ScreenCellAt(column, row).Attr; }
};

TEST_F(ScreenTest, AttributeBytes) {
  // The background fills the high four bits and the foreground the low four: 4 * 16 + 14 = 0x4E.
  EXPECT_EQ(0x4E, ScreenAttrOf(14, 4));
  EXPECT_EQ(0x07, ScreenAttrOf(7, 0));
  EXPECT_EQ(0x8F, ScreenAttrOf(15, 8));  // a background of 8 or more sets the blink bit
  EXPECT_EQ(0x1F, ScreenAttrOf(15, 1));
  EXPECT_EQ(0xFF, ScreenAttrOf(15, 15));
}

TEST_F(ScreenTest, RepeatCharCounts) {
  EXPECT_EQ("", RepeatChar(0, 'x'));
  EXPECT_EQ("x", RepeatChar(1, 'x'));
  EXPECT_EQ(std::string(80, 'x'), RepeatChar(80, 'x'));
  EXPECT_EQ("x", RepeatChar(81, 'x'));
  EXPECT_EQ("x", RepeatChar(255, 'x'));
  EXPECT_EQ("x", RepeatChar(-1, 'x'));  // a width of -1 arrives as the byte 255
  // 256 has a low byte of 0, so it counts as no copies, while 255 is over 80 and gives one.
  EXPECT_EQ("", RepeatChar(256, 'x'));
}

TEST_F(ScreenTest, PutTextCutsAt80AndPutAttrTextWraps) {
  const std::string hundred = std::string(80, 'a') + std::string(20, 'b');
  PutText(1, 2, 7, 0, hundred);
  EXPECT_EQ(std::string(80, 'a'), Chars(2));
  EXPECT_EQ(std::string(80, ' '), Chars(3));
  // Ten characters fill columns 71 to 80 and the other three go to row 6. Column 4 there keeps
  // 0x07, which shows that the colour ends with the text.
  PutAttrText(71, 5, 0x1E, "0123456789XYZ");
  EXPECT_EQ("0123456789", Chars(5, 71, 80));
  EXPECT_EQ("XYZ", Chars(6, 1, 3));
  EXPECT_EQ(0x1E, AttrAt(3, 6));
  EXPECT_EQ(0x07, AttrAt(4, 6));
}

TEST_F(ScreenTest, CellsPastTheLastRowAreDropped) {
  // Column 79 of row 25 is offset 24 * 80 + 78 = 1998, so only two of the 2000 cells are left for
  // four characters.
  PutAttrText(79, 25, 0x70, "abcd");
  EXPECT_EQ("ab", Chars(25, 79, 80));
  EXPECT_EQ(' ', ScreenCellAt(1, 26).Char);
  PutAttrText(80, 0, 0x70, "xy");  // row 0 lies before the screen; its last cell's successor is row 1
  EXPECT_EQ('y', ScreenCellAt(1, 1).Char);
}

TEST_F(ScreenTest, PutTextCentredPositions) {
  const struct {
    std::string_view text;
    int left, right, want_start;
  } kCases[] = {
      {"abc", 1, 10, 4},          // 7 spare: 3 left, 4 right
      {"abcd", 1, 10, 4},
      {"0123456789", 1, 10, 1},
      {"0123456789A", 1, 10, 1},  // too long: from the left column, past the right one
      {"ab", 20, 20, 20},
  };
  // Each case gets a row of its own, as the check for a blank before the text would otherwise meet
  // characters of an earlier case.
  int row = 1;
  for (auto& c : kCases) {
    PutTextCentred(c.left, c.right, row, 14, 1, c.text);
    EXPECT_EQ(std::string(c.text), Chars(row, c.want_start, c.want_start + static_cast<int>(c.text.size()) - 1))
        << c.text;
    if (c.want_start > 1) {
      EXPECT_EQ(' ', ScreenCellAt(c.want_start - 1, row).Char) << c.text;
    }
    EXPECT_EQ(0x1E, AttrAt(c.want_start, row));
    ++row;
  }
  PutTextCentred(1, 80, 10, 7, 0, std::string(90, 'z'));
  EXPECT_EQ(std::string(80, 'z'), Chars(10));
  EXPECT_EQ(' ', ScreenCellAt(1, 11).Char);  // cut to 80 first
}

TEST_F(ScreenTest, BlankAreaClipsTheRightEdgeOnly) {
  // 2000 marks fill all 25 rows, so a cell that was not blanked can be told from one that was.
  PutAttrText(1, 1, 0x07, std::string(25 * 80, '#'));
  BlankArea(75, 2, 90, 3, 0, 7);
  EXPECT_EQ("#     ", Chars(2, 74, 79).substr(0, 6));
  EXPECT_EQ(' ', ScreenCellAt(80, 2).Char);
  EXPECT_EQ(0x70, AttrAt(80, 3));
  EXPECT_EQ('#', ScreenCellAt(1, 3).Char);  // did not run on into row 3's start
  EXPECT_EQ('#', ScreenCellAt(1, 4).Char);
  BlankArea(1, 10, 80, 9, 0, 7);  // bottom above top: nothing
  EXPECT_EQ(std::string(80, '#'), Chars(9));
  EXPECT_EQ(std::string(80, '#'), Chars(10));
}

// The border of a 4 x 3 box at (2, 2) as text rows.
std::vector<std::string> BoxRows() {
  std::vector<std::string> rows;
  // The box takes columns 2 to 5, which are the four characters from index 1.
  for (int row = 2; row <= 4; ++row) rows.push_back(ScreenRowText(row).substr(1, 4));
  return rows;
}

TEST_F(ScreenTest, EveryBoxStyle) {
  const struct {
    int style;
    std::vector<std::string> want;
  } kCases[] = {
      {0, {"    ", " .. ", "    "}},
      {1, {"\xDA\xC4\xC4\xBF", "\xB3..\xB3", "\xC0\xC4\xC4\xD9"}},
      {2, {"\xC9\xCD\xCD\xBB", "\xBA..\xBA", "\xC8\xCD\xCD\xBC"}},
      {3, {"\xD6\xC4\xC4\xB7", "\xBA..\xBA", "\xD3\xC4\xC4\xBD"}},
      {4, {"\xD5\xCD\xCD\xB8", "\xB3..\xB3", "\xD4\xCD\xCD\xBE"}},
      {5, {"\x05\x05\x05\x05", "\x05..\x05", "\x05\x05\x05\x05"}},
      {7, {"\x07\x07\x07\x07", "\x07..\x07", "\x07\x07\x07\x07"}},  // 5-9 are plain characters here
      {219, {"\xDB\xDB\xDB\xDB", "\xDB..\xDB", "\xDB\xDB\xDB\xDB"}},
      {0x1C9, {"\xC9\xC9\xC9\xC9", "\xC9..\xC9", "\xC9\xC9\xC9\xC9"}},  // only the low byte counts
  };
  for (auto& c : kCases) {
    // Starting again empties the buffer, so a border character that one style fails to draw cannot
    // be supplied by the style before.
    ScreenStart(nullptr);
    PutAttrText(3, 3, 0x07, "..");
    DrawBox(2, 2, 5, 4, 15, 1, c.style);
    EXPECT_EQ(c.want, BoxRows()) << "style " << c.style;
    EXPECT_EQ(0x1F, AttrAt(2, 2));
    EXPECT_EQ(0x07, AttrAt(3, 3)) << "the inside is not touched";
  }
}

TEST_F(ScreenTest, SmallBoxesAndFilledBoxes) {
  // A 2 x 2 box is nothing but its four corners.
  DrawBox(1, 1, 2, 2, 7, 0, 1);
  EXPECT_EQ("\xDA\xBF", Chars(1, 1, 2));
  EXPECT_EQ("\xC0\xD9", Chars(2, 1, 2));
  PutAttrText(1, 5, 0x07, std::string(80, '#'));
  PutAttrText(1, 6, 0x07, std::string(80, '#'));
  // The inside is columns 11 to 13 of rows 5 and 6, where the marks must give way to blanks in the
  // box's colours.
  DrawFilledBox(10, 4, 14, 7, 14, 4, 2);
  EXPECT_EQ("\xBA   \xBA", Chars(5, 10, 14));
  EXPECT_EQ(0x4E, AttrAt(12, 6));
  EXPECT_EQ('#', ScreenCellAt(15, 5).Char);
}

TEST_F(ScreenTest, LinesTakeEitherOrderAndSwapStylesThreeAndFour) {
  // The ends are given right to left, yet the same six cells from column 5 to 10 are drawn.
  DrawRowLine(10, 5, 1, 7, 0, 1);
  EXPECT_EQ(" " + std::string(6, '\xC4') + " ", Chars(1, 4, 11));
  DrawColumnLine(3, 8, 3, 7, 0, 2);
  for (int row = 2; row <= 9; ++row) EXPECT_EQ(row >= 3 && row <= 8 ? '\xBA' : ' ', ScreenRowText(row)[2]) << row;
  DrawRowLine(20, 20, 12, 7, 0, 1);
  EXPECT_EQ(" \xC4 ", Chars(12, 19, 21));

  // A vertical line of style 3 is B3 here but BA in a box, and style 4 is the reverse. Styles 6 to
  // 9 also differ from boxes: the even ones draw as style 1, the odd ones as style 2.
  const struct {
    int style;
    char horizontal, vertical;
  } kCases[] = {
      {0, ' ', ' '},       {1, '\xC4', '\xB3'}, {2, '\xCD', '\xBA'}, {3, '\xC4', '\xB3'},
      {4, '\xCD', '\xBA'}, {5, '\x05', '\x05'}, {6, '\xC4', '\xB3'}, {7, '\xCD', '\xBA'},
      {8, '\xC4', '\xB3'}, {9, '\xCD', '\xBA'}, {10, '\x0A', '\x0A'}, {0x103, '\xC4', '\xB3'},  // the low byte: style 3
  };
  for (auto& c : kCases) {
    DrawRowLine(40, 41, 20, 7, 0, c.style);
    DrawColumnLine(50, 20, 20, 7, 0, c.style);
    // Char is unsigned while a plain char may be signed; without the cast C4 could compare as -60
    // with 196.
    EXPECT_EQ(static_cast<uint8_t>(c.horizontal), ScreenCellAt(41, 20).Char) << "style " << c.style;
    EXPECT_EQ(static_cast<uint8_t>(c.vertical), ScreenCellAt(50, 20).Char) << "style " << c.style;
  }
}

TEST(ScreenStartTest, TakesRowsAndColourFromTheDisplay) {
  HeadlessDisplay colour(30, false), mono(25, true);
  ScreenStart(&colour);
  EXPECT_EQ(30, ScreenRows());
  EXPECT_EQ(kColourSegment, VideoSegment);
  EXPECT_FALSE(SnowCheck);
  ScreenStart(&mono);
  EXPECT_EQ(kMonoSegment, VideoSegment);
  // Going back to no display must also undo the monochrome segment.
  ScreenStart(nullptr);
  EXPECT_EQ(25, ScreenRows());
  EXPECT_EQ(kColourSegment, VideoSegment);
}

TEST(ScreenFlushTest, SendsOnlyChangedCells) {
  HeadlessDisplay display;
  ScreenStart(&display);
  PutText(5, 3, 14, 4, "abc");
  PutText(5, 3, 7, 0, " ");  // back to what the display holds: nothing to send for it
  SetScreenCursor(9, 3, CursorShape::kHalf);
  ScreenFlush();
  // The cell in column 5 is a blank in 0x07 again, as it was at the start, which leaves b and c to
  // send.
  EXPECT_EQ(2, display.writes);
  EXPECT_EQ('b', display.At(6, 3).ch);
  EXPECT_EQ(0x4E, display.At(7, 3).attr);
  EXPECT_EQ(9, display.cursor_column);
  EXPECT_EQ(CursorShape::kHalf, display.cursor_shape);
  EXPECT_EQ(1, display.flushes);
  ScreenFlush();
  EXPECT_EQ(2, display.writes);
  ScreenFlush(true);
  // A full repaint adds 2000 writes although no cell has changed.
  EXPECT_EQ(2 + 25 * 80, display.writes);
  // The display ends with this test but the screen state does not, so its pointer must go first.
  ScreenStart(nullptr);
}

}  // namespace
