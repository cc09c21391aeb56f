/*
 * Runs the window kit on a freshly started screen and reads the cells back. A message box is gone
 * once WinMessageKey returns, so those tests script a key and copy the screen from the idle hook
 * while the call waits. Expected attributes are background * 16 + foreground.
 */
#include "toolkit/winkit.h"

#include <gtest/gtest.h>

#include "tests/support/key_script.h"

namespace {

class WinKitTest : public ::testing::Test {
 protected:
  // WinStart comes after ScreenStart because it takes the row count from the screen and places the
  // cursor on it.
  void SetUp() override {
    ScreenStart(nullptr);
    KeyStart();
    WinStart();
  }
};

TEST_F(WinKitTest, StartTakesRowsAndShadow) {
  EXPECT_EQ(25, WinScreenRows);
  EXPECT_EQ(0x08, WinShadowAttr);
}

TEST_F(WinKitTest, MessageKeyDrawsItsBoxReturnsTheKeyAndRestoresTheArea) {
  // Row 6 lies under the box and must come back; row 9 is just below the three saved rows, so a
  // stray write there would stay and fail the comparison.
  PutText(1, 6, 7, 1, std::string(80, 'a'));
  PutText(1, 9, 7, 1, std::string(80, 'b'));
  auto before = CopyScreenCells(0, 25 * 80);
  std::vector<Cell> shown;
  KeySettings.KeyIdleHook = [&] { shown = CopyScreenCells(0, 25 * 80); };
  ScriptKeyCodes({kMouseDown});
  KeyCode key = 0;
  // The message has 39 characters, so the right border is at 5 + 39 + 1 = 45 and the bottom at row
  // 8; 14 on 4 gives 4Eh.
  WinMessageKey(5, 6, 14, 4, 1, " Is there more I can do for you? (Y/N) ", &key);
  EXPECT_EQ(kMouseDown, key);  // unchecked: a mouse move comes back as it is
  EXPECT_EQ(before, CopyScreenCells(0, 25 * 80));

  auto at = [&](int column, int row) { return shown[(row - 1) * 80 + column - 1]; };
  EXPECT_EQ((Cell{0xDA, 0x4E}), at(5, 6));
  EXPECT_EQ((Cell{0xBF, 0x4E}), at(45, 6));
  EXPECT_EQ((Cell{0xC0, 0x4E}), at(5, 8));
  EXPECT_EQ((Cell{0xD9, 0x4E}), at(45, 8));
  EXPECT_EQ((Cell{' ', 0x4E}), at(6, 7));
  EXPECT_EQ((Cell{'I', 0x4E}), at(7, 7));
  EXPECT_EQ((Cell{'a', 0x17}), at(4, 6));
  EXPECT_EQ((Cell{'a', 0x17}), at(46, 6));
}

TEST_F(WinKitTest, FramedMessageGetsAShadow) {
  std::vector<Cell> shown;
  KeySettings.KeyIdleHook = [&] { shown = CopyScreenCells(0, 25 * 80); };
  ScriptKeyCodes({'y'});
  KeyCode key = 0;
  WinMessageKey(10, 3, 15, 1, 7, "Hi", &key);
  auto at = [&](int column, int row) { return shown[(row - 1) * 80 + column - 1]; };
  EXPECT_EQ((Cell{0xC9, 0x1F}), at(10, 3));  // style 7 draws as style 2
  // The box ends at column 13, row 5, so its shadow fills column 14 in rows 4-6 and row 6 from
  // column 11; (10, 6) and (14, 3) stay blank.
  EXPECT_EQ((Cell{0xDB, 0x08}), at(14, 4));
  EXPECT_EQ((Cell{0xDB, 0x08}), at(14, 6));
  EXPECT_EQ((Cell{0xDB, 0x08}), at(11, 6));
  EXPECT_EQ((Cell{' ', 0x07}), at(10, 6));
  EXPECT_EQ((Cell{' ', 0x07}), at(14, 3));
  EXPECT_EQ('y', key);
  EXPECT_EQ((Cell{' ', 0x07}), ScreenCellAt(14, 6));
}

TEST_F(WinKitTest, ShadowNeedsRoomRightAndBelow) {
  // The first box leaves no column, the second no row; either one drops the whole shadow.
  WinDrawShadow(70, 20, 80, 24);
  WinDrawShadow(10, 20, 20, 25);
  EXPECT_EQ(CopyScreenCells(0, 25 * 80), std::vector<Cell>(25 * 80));
}

TEST_F(WinKitTest, CursorShapesReadBack) {
  int column, row, top, bottom;
  WinCursorGoto(12, 7);
  WinCursorHalf();
  WinCursorRead(&column, &row, &top, &bottom);
  EXPECT_EQ((std::vector<int>{12, 7, 4, 7}), (std::vector<int>{column, row, top, bottom}));
  WinCursorOff();
  WinCursorRead(&column, &row, &top, &bottom);
  // The hidden bit is added to the current top line, 4 here, so only the bit is tested.
  EXPECT_TRUE(top & 0x20);
  WinCursorShape(6, 7);
  WinCursorGoto(3, 4);
  WinCursorRead(&column, &row, &top, &bottom);
  EXPECT_EQ((std::vector<int>{3, 4, 6, 7}), (std::vector<int>{column, row, top, bottom}));
}

TEST_F(WinKitTest, CopiesRoundTrip) {
  PutText(1, 1, 14, 4, "hello");
  std::vector<Cell> saved;
  WinCopyFromScreen(0, 25 * 80, &saved);
  BlankArea(1, 1, 80, 25, 7, 0);
  WinCopyToScreen(0, saved);
  EXPECT_EQ((Cell{'h', 0x4E}), ScreenCellAt(1, 1));
  EXPECT_EQ(saved, CopyScreenCells(0, 25 * 80));
}

}  // namespace
