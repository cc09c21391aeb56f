/*
 * Runs whole menu calls against a real heap, screen and temporary directories, with only the view
 * replaced by hooks. The fixture paints a known picture, sets a known cursor and notes the heap in
 * use; each test then shapes the settings, the heap's budget or the key loop hook, makes the call
 * and compares what came back with those records. The hooks log their names in calls_, which shows
 * how far a call got and in what order. A separate test covers the budget arithmetic alone.
 */
#include "dirmenu/dir_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "dirmenu/file_list.h"
#include "dirmenu/screen_copy.h"
#include "tests/support/dir_test_view.h"
#include "tests/support/key_script.h"
#include "tests/support/temp_dir.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/winkit.h"

namespace fs = std::filesystem;

namespace {

// The settings, screen and heap are globals shared by the tests, so SetUp resets the first two and
// TearDown the heap's budget.
class DirMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenStart(nullptr);
    WinStart();
    DirMenuStart();
    // A stand-in for the box layout and frame: the default long box on a 25-row screen.
    view_.LayoutHook = [this](DirMenuState& s) {
      calls_.push_back("layout");
      // These rows agree with VisibleRows below: 18 - 9 - 1 = 8 list rows between separator and
      // bottom border.
      s.BoxLeft = 13, s.BoxRight = 67, s.BoxTop = 5, s.SeparatorRow = 9, s.BoxBottom = 18;
      s.VisibleRows = 8;
    };
    view_.FrameHook = [this](const DirMenuState& s) {
      calls_.push_back("frame");
      BlankArea(s.BoxLeft, s.BoxTop, s.BoxRight, s.BoxBottom, 7, 1);
    };
    view_.StatusHook = [this](const DirMenuState&) { calls_.push_back("status"); };
    view_.RedrawHook = [this](const DirMenuState&) { calls_.push_back("redraw"); };
    // Letter and attribute repeat together only after 3328 cells (26 and 256 combined), so cells
    // put back in the wrong place show up in the comparison.
    for (int offset = 0; offset < WinScreenRows * kScreenColumns; ++offset)
      SetScreenCell(offset, Cell{static_cast<uint8_t>('a' + offset % 26), static_cast<uint8_t>(offset)});
    WinCursorGoto(7, 9);
    WinCursorShape(4, 7);
    // Taken after the pattern is painted, as this is the picture a call has to bring back.
    picture_ = CopyScreenCells(0, WinScreenRows * kScreenColumns);
    used_before_ = DirMenuHeap.Used();
  }
  void TearDown() override {
    // A budget lowered by SetFreeHeap would otherwise carry over into the next test.
    DirMenuHeap.SetBudget(kDefaultArenaBudget);
  }

  // The budget counts what is already taken, so adding Used() leaves exactly this many bytes for
  // the call.
  void SetFreeHeap(size_t bytes) { DirMenuHeap.SetBudget(DirMenuHeap.Used() + bytes); }

  // Goes through RunDirectoryMenu because DirectoryMenu would set the budget from the machine and
  // undo SetFreeHeap.
  void Call(const std::string& spec) {
    // A name that is neither empty nor a path tells an untouched result from one the call cleared.
    chosen_ = "kept";
    code_ = DirMenuResult{-1};  // none yet
    RunDirectoryMenu(&chosen_, spec, &code_, view_);
  }

  void ExpectScreenAsBefore() const {
    EXPECT_TRUE(CopyScreenCells(0, WinScreenRows * kScreenColumns) == picture_) << "screen changed";
  }
  void ExpectCursorAsBefore() const {
    int column, row, top, bottom;
    WinCursorRead(&column, &row, &top, &bottom);
    // The numbers are the position and shape SetUp gave the cursor.
    EXPECT_EQ(std::vector<int>({column, row, top, bottom}), std::vector<int>({7, 9, 4, 7}));
  }
  void ExpectHeapGivenBack() const { EXPECT_EQ(DirMenuHeap.Used(), used_before_); }

  // Chooses the entry under the bar, as Enter on a file does, after drawing into the box.
  static void ChooseCurrent(DirMenuState& s) {
    // Column 20, row 12 lies inside the hooked box, so the text shows whether the picture was kept
    // or replaced on exit.
    PutText(20, 12, 15, 0, "PICTURE");
    // ResultCode is not set here: RunCall presets it to kDirMenuChosen before the key loop.
    s.ResultName = s.Dir + EntryName(s, s.Current);
    s.Done = true;
  }

  dir_testing::HookedDirView view_;
  std::vector<std::string> calls_;
  std::vector<Cell> picture_;
  size_t used_before_ = 0;
  std::string chosen_;
  DirMenuResult code_{-1};  // none yet
};

TEST_F(DirMenuTest, StartUpDefaultsByAdapter) {
  // Both values are moved off their defaults first, so the checks prove that DirMenuStart sets
  // them.
  KeySettings.MouseColumnThreshold = 0;
  DirMenuSettings.SortBy = DirSort::kSize;
  DirMenuStart();
  EXPECT_EQ(KeySettings.MouseColumnThreshold, 3);
  // A reference to the global record, so the later checks see the result of each further
  // DirMenuStart.
  const DirMenuSettingsRecord& s = DirMenuSettings;
  EXPECT_EQ(s.SortBy, DirSort::kDos);
  EXPECT_EQ(std::vector<int>({s.FrameFg, s.FrameBg, s.KeyFg, s.ListBg, s.FileFg, s.DirFg, s.BarFg, s.BarBg}),
            std::vector<int>({7, 1, 14, 0, 15, 14, 0, 3}));
  EXPECT_EQ(std::vector<int>({s.LeftColumn, s.TopRow, s.ListRows, s.SearchAttr, s.FrameStyle,
                              s.ShortColumns, s.ZoomBottom, static_cast<int>(s.SortOrder)}),
            std::vector<int>({0, 0, 0, 0x31, 1, 5, 25, 1}));
  EXPECT_EQ(std::vector<bool>({s.LongFormat, s.ShowHeader, s.RestoreOnExit, s.AllowHelp,
                               s.AllowFormatToggle, s.AllowZoom, s.AllowSort, s.AllowDirChange,
                               s.PickDirectory, s.AllowTyping}),
            std::vector<bool>({true, true, true, true, true, true, true, true, false, true}));

  uint16_t segment = VideoSegment;
  VideoSegment = kMonoSegment;
  DirMenuStart();
  // Put back before the checks, so a failing one cannot leave the tests on the monochrome segment.
  VideoSegment = segment;
  EXPECT_EQ(std::vector<int>({s.FrameFg, s.FrameBg, s.KeyFg, s.ListBg, s.FileFg, s.DirFg, s.BarFg, s.BarBg}),
            std::vector<int>({15, 0, 15, 0, 15, 7, 0, 7}));
  EXPECT_EQ(DirMenuLabels.HelpLabel, "F1");
  EXPECT_EQ(DirMenuLabels.DosLabel, "Alt-D");

  // The zoomed box ends on the screen's last row, as tall as the terminal is.
  const int rows = WinScreenRows;
  // 300 rows give 255, the most the one-byte ZoomBottom holds; the other heights pass through
  // unchanged.
  for (const auto& [screen_rows, zoom_bottom] : {std::pair{24, 24}, {50, 50}, {255, 255}, {300, 255}}) {
    WinScreenRows = screen_rows;
    DirMenuStart();
    EXPECT_EQ(s.ZoomBottom, zoom_bottom) << screen_rows << " rows";
  }
  WinScreenRows = rows;
  // Run again with the real height, so the settings match the screen once more.
  DirMenuStart();
}

TEST_F(DirMenuTest, AChosenFileComesBackWithTheScreenAndCursorAsBefore) {
  TempDir tmp;
  WriteFileBytes(tmp.File("b.qwk"), "x");
  WriteFileBytes(tmp.File("a.qwk"), "x");
  // Without 0x10 no directories are listed, so position 1 is sure to be a file.
  DirMenuSettings.SearchAttr = 0x21;
  // b.qwk is written first, so getting a.qwk shows that the list was sorted by name.
  DirMenuSettings.SortBy = DirSort::kName;
  bool cursor_hidden = false;
  view_.KeyLoopHook = [&](DirMenuState& s) {
    calls_.push_back("keys");
    int column, row, top, bottom;
    WinCursorRead(&column, &row, &top, &bottom);
    // Bit 0x20 in the cursor's first scan line is what marks it as hidden.
    cursor_hidden = (top & 0x20) != 0;
    ChooseCurrent(s);
  };
  Call(tmp.path + "/*.qwk");
  EXPECT_EQ(code_, kDirMenuChosen);
  EXPECT_EQ(chosen_, tmp.path + "/a.qwk");
  // The layout has to come before the first frame, as the frame is drawn from the box geometry.
  EXPECT_EQ(calls_, (std::vector<std::string>{"layout", "frame", "status", "redraw", "keys"}));
  EXPECT_TRUE(cursor_hidden);
  ExpectScreenAsBefore();
  ExpectCursorAsBefore();
  ExpectHeapGivenBack();
  EXPECT_FALSE(OutOfMemory);
}

TEST_F(DirMenuTest, WithoutRestoreOnExitTheLastPictureStays) {
  TempDir tmp;
  WriteFileBytes(tmp.File("a.qwk"), "x");
  DirMenuSettings.RestoreOnExit = false;
  view_.KeyLoopHook = ChooseCurrent;
  Call(tmp.path + "/");
  EXPECT_EQ(code_, kDirMenuChosen);
  // Column 20 is index 19 in the row's text.
  EXPECT_EQ(ScreenRowText(12).substr(19, 7), "PICTURE");
  // 0x17 is background 1 and foreground 7, the colours the frame hook blanks with; column 13, row
  // 5 is the box's top left corner.
  EXPECT_EQ(ScreenCellAt(13, 5).Attr, 0x17);  // the frame's blanks
  EXPECT_EQ(ScreenCellAt(1, 1), picture_[0]);  // outside the box nothing changed
  ExpectCursorAsBefore();
  ExpectHeapGivenBack();
}

TEST_F(DirMenuTest, EscapeGivesCode1AndAnEmptyName) {
  TempDir tmp;
  WriteFileBytes(tmp.File("a.qwk"), "x");
  Call(tmp.path + "/*.qwk");  // the stand-in key loop ends as Esc does
  EXPECT_EQ(code_, kDirMenuEscaped);
  EXPECT_EQ(chosen_, "");
  ExpectScreenAsBefore();
  ExpectCursorAsBefore();
}

TEST_F(DirMenuTest, AnEndThroughAnExceptionStillGivesTheHeapBack) {
  TempDir tmp;
  WriteFileBytes(tmp.File("a.qwk"), "x");
  // With an empty script the first ReadKeyCode throws, which leaves RunCall in the middle of the
  // key loop.
  ScriptKeyCodes({});
  view_.KeyLoopHook = [](DirMenuState&) { ReadKeyCode(); };
  EXPECT_THROW(Call(tmp.path + "/"), KeyScriptExhausted);
  // PutBack is not reached on this way out, so only the heap is checked.
  ExpectHeapGivenBack();
}

TEST_F(DirMenuTest, NoRoomForTheScreenCopyChangesNothing) {
  // One byte less than the copy takes, so the call fails at its first heap request.
  SetFreeHeap(ScreenCopyBytes() - 1);
  bool ran = false;
  view_.KeyLoopHook = [&](DirMenuState&) { ran = true; };
  Call("*.*");
  EXPECT_EQ(code_, kDirMenuNoMemory);
  EXPECT_EQ(chosen_, "kept");
  EXPECT_TRUE(OutOfMemory);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(calls_.empty());
  ExpectScreenAsBefore();
  ExpectCursorAsBefore();  // never hidden
  ExpectHeapGivenBack();
}

TEST_F(DirMenuTest, TheFirstReadingRunningOutGivesCode2AndPutsAllBack) {
  TempDir tmp;
  for (int i = 1; i <= 9; ++i) WriteFileBytes(tmp.File("f" + std::to_string(i) + ".dat"), "x");
  DirMenuSettings.SearchAttr = 0x21;
  DirMenuSettings.RestoreOnExit = false;  // a failed call leaves no picture all the same
  const struct {
    const char* what;
    // Bytes left once the screen copy is taken. The first case misses the check before a pass by
    // one byte; the second holds three of the nine entries, each with a six-character name such as
    // f1.dat.
    size_t free_after_copy;
  } kCases[] = {
      {"no room for a pass", kPassCheckBytes - 1},
      {"room for three entries", 3 * (kEntryBlockBytes + 6)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Worked out anew for each case from the heap in use, which the call before has given back.
    SetFreeHeap(ScreenCopyBytes() + c.free_after_copy);
    bool ran = false;
    view_.KeyLoopHook = [&](DirMenuState&) { ran = true; };
    Call(tmp.path + "/*.dat");
    EXPECT_EQ(code_, kDirMenuNoMemory);
    EXPECT_EQ(chosen_, "kept");
    EXPECT_TRUE(OutOfMemory);
    // A partial list from the first reading ends the call before the key loop, unlike one from a
    // later reading.
    EXPECT_FALSE(ran);
    ExpectScreenAsBefore();
    ExpectCursorAsBefore();
    ExpectHeapGivenBack();
  }
}

TEST_F(DirMenuTest, AnUnreadableCurrentDirectoryGivesCode99AndPutsAllBack) {
  const fs::path cwd = fs::current_path();
  TempDir tmp;
  const std::string gone = tmp.File("gone");
  fs::create_directory(gone);
  fs::current_path(gone);
  // The process now stands in a directory that no longer exists, so asking for its path fails. By
  // then the screen is copied and the cursor hidden, so both have to be put back.
  fs::remove(gone);
  DirMenuSettings.RestoreOnExit = false;  // a failed call leaves no picture all the same
  bool ran = false;
  view_.KeyLoopHook = [&](DirMenuState&) { ran = true; };
  Call("*.*");
  // Restored straight after the call, before the checks and before the temporary directory is
  // cleaned up.
  fs::current_path(cwd);
  EXPECT_EQ(code_, kDirMenuNoCurrentDir);
  EXPECT_EQ(chosen_, "kept");
  EXPECT_FALSE(ran);
  EXPECT_TRUE(calls_.empty());
  ExpectScreenAsBefore();
  ExpectCursorAsBefore();
  ExpectHeapGivenBack();
}

TEST_F(DirMenuTest, ALaterReadingRunningOutKeepsAShortenedListAndGoesOn) {
  TempDir tmp;
  fs::create_directory(tmp.File("small"));
  fs::create_directory(tmp.File("big"));
  for (int i = 1; i <= 2; ++i) WriteFileBytes(tmp.File("small/s" + std::to_string(i) + ".dat"), "x");
  for (int i = 10; i < 40; ++i) WriteFileBytes(tmp.File("big/f" + std::to_string(i) + ".dat"), "x");
  DirMenuSettings.SearchAttr = 0x21;
  // Room for eight entries with seven-character names such as f10.dat: both files of small fit,
  // but only 8 of the 30 in big.
  SetFreeHeap(ScreenCopyBytes() + 8 * (kEntryBlockBytes + 7));
  int first_count = 0, later_count = 0;
  bool truncated = false;
  view_.KeyLoopHook = [&](DirMenuState& s) {
    first_count = s.EntryCount;
    // The first list is given back before the next is read; its two entries would otherwise take
    // room the eight need.
    ReleaseList(s);
    // Only Dir changes, so the second reading still uses the mask *.dat from the call.
    s.Dir = tmp.path + "/big/";
    ReloadList(s, view_);
    later_count = s.EntryCount;
    truncated = s.ListTruncated;
    ChooseCurrent(s);
  };
  Call(tmp.path + "/small/*.dat");
  EXPECT_EQ(first_count, 2);
  EXPECT_EQ(later_count, 8);
  EXPECT_TRUE(truncated);
  EXPECT_TRUE(OutOfMemory);
  // OutOfMemory and a chosen file go together here: RunCall tests the flag only after the first
  // reading.
  EXPECT_EQ(code_, kDirMenuChosen);
  // The list is in reading order, which the file system decides, so the test asks only that the
  // chosen file exists.
  EXPECT_TRUE(fs::exists(chosen_)) << chosen_;
  ExpectScreenAsBefore();
  ExpectHeapGivenBack();
}

TEST_F(DirMenuTest, EveryCallStartsFromTheSettings) {
  TempDir tmp;
  WriteFileBytes(tmp.File("a.qwk"), "x");
  DirMenuSettings.SortBy = DirSort::kSize;
  DirMenuSettings.SortOrder = DirSortOrder::kDescending;
  DirMenuSettings.LongFormat = false;
  DirMenuSettings.ShortColumns = 3;
  std::vector<std::vector<int>> seen;
  view_.KeyLoopHook = [&](DirMenuState& s) {
    seen.push_back({static_cast<int>(s.SortKey), s.Ascending, s.LongView, s.Columns, s.Zoomed});
    // Everything the first call copied from the settings is changed in its state; the second call
    // must not see any of it.
    s.SortKey = DirSort::kName, s.Ascending = true, s.LongView = true, s.Columns = 1, s.Zoomed = true;
    ChooseCurrent(s);
  };
  Call(tmp.path + "/");
  Call(tmp.path + "/");
  // 4 is DirSort::kSize, and 3 columns come from ShortColumns because the long format is off.
  const std::vector<int> want = {4, false, false, 3, false};
  EXPECT_EQ(seen, (std::vector<std::vector<int>>{want, want}));
}

TEST_F(DirMenuTest, ABareMaskListsTheCurrentDirectoryAndLongSpecsAreUsedWhole) {
  TempDir tmp;
  const std::string deep = tmp.File(std::string(90, 'd'));
  fs::create_directory(deep);
  WriteFileBytes(deep + "/one.dat", "x");
  WriteFileBytes(tmp.File("here.qwk"), "x");
  DirMenuSettings.SearchAttr = 0x21;
  view_.KeyLoopHook = ChooseCurrent;

  Call(deep + "/*.dat");  // more than 80 characters
  EXPECT_EQ(code_, kDirMenuChosen);
  EXPECT_EQ(chosen_, deep + "/one.dat");

  const fs::path cwd = fs::current_path();
  fs::current_path(tmp.path);
  Call("*.qwk");
  // Read back from the system while still in the directory, as its path may differ from tmp.path
  // where a symbolic link is involved.
  const std::string here = fs::current_path().string() + "/here.qwk";
  fs::current_path(cwd);
  EXPECT_EQ(chosen_, here);
}

TEST(DirMenuBudgetTest, AQuarterOfTheAvailableMemoryButNeverBelowTheDefault) {
  constexpr size_t kMiB = size_t{1} << 20;
  struct Case {
    std::optional<size_t> available;
    size_t budget;
  };
  // The last two rows pass the default: 1024 MiB gives 256 and 24000 MiB gives 6000. At 256 MiB
  // the quarter, 64 MiB, is still not above it.
  const Case cases[] = {
      {std::nullopt, kDefaultArenaBudget},      // the machine does not say
      {size_t{0}, kDefaultArenaBudget},         // nothing left: the menu still gets its default
      {100 * kMiB, kDefaultArenaBudget},        // a quarter would be less than the default
      {256 * kMiB, kDefaultArenaBudget},
      {1024 * kMiB, 256 * kMiB},
      {24000 * kMiB, 6000 * kMiB},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DirMenuBudgetFor(c.available), c.budget) << (c.available ? *c.available / kMiB : 0) << " MiB";
}

}  // namespace
