/*
 * Tests the reading of real directories, made anew in a TempDir, into the list and the lookup by
 * position. The fixture prepares the screen, the menu and a box position, and its Read helper
 * calls ReloadList with a view whose hooks let a test look at the state in the middle of a
 * reading. The order in which a disk returns its names is not fixed, so the tests compare sorted
 * names or sort the list first. A test that reads twice must release the list in between.
 */
#include "dirmenu/file_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dirmenu/dir_menu_settings.h"
#include "tests/support/headless.h"
#include "tests/support/dir_test_view.h"
#include "tests/support/temp_dir.h"
#include "toolkit/screen.h"
#include "toolkit/winkit.h"

namespace fs = std::filesystem;

namespace {

class FileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts without a display; the messages are then checked in the screen's own cells.
    ScreenStart(nullptr);
    WinStart();
    DirMenuStart();
    mark_ = DirMenuHeap.Mark();
    // ReloadList never asks for ComputeLayout, so the box geometry is set by hand. The first list
    // row is SeparatorRow + 1 = 10, and its text starts at column BoxLeft + 2 = 15.
    state_.BoxLeft = 13;
    state_.SeparatorRow = 9;
    state_.VisibleRows = 8;
  }
  void TearDown() override {
    // The heap is shared by the tests: what a test left in its list is given back, and a budget
    // that it shrank is restored.
    DirMenuHeap.Release(mark_);
    DirMenuHeap.SetBudget(kDefaultArenaBudget);
  }

  void Read(const std::string& dir, const std::string& mask) {
    // Sets Dir and Mask directly, without SplitSpec, so the separator that ReadEntries relies on
    // is added here.
    state_.Dir = dir + "/";
    state_.Mask = mask;
    ReloadList(state_, view_);
  }

  // Names in the current order, walking every position.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // Goes through EntryAt for each position; after the first, each lookup is one step from the
    // last one.
    for (int p = 1; p <= state_.EntryCount; ++p) names.push_back(EntryName(state_, p));
    return names;
  }

  static std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }

  // The list text at the first list row, where reading and empty messages go.
  std::string MessageText() const {
    // Both messages are 13 characters long, the blank at the end of "No files ... " included. The
    // row text is indexed from 0, so column 15 is index BoxLeft + 1 = 14.
    return ScreenRowText(state_.SeparatorRow + 1).substr(static_cast<size_t>(state_.BoxLeft + 1), 13);
  }
  ScreenAttr MessageAttr() const { return ScreenCellAt(state_.BoxLeft + 2, state_.SeparatorRow + 1).Attr; }

  DirMenuState state_;
  dir_testing::HookedDirView view_;
  ArenaMark mark_;
};

// Two cases turn on where the colon stands. In "AB:C" it is at place 3, not 2, so the text is no
// drive and, with no separator to cut at, becomes the mask with an empty Dir. In "/x/D:*.*" the
// separator at place 3 decides and the colon stays in the mask.
TEST_F(FileListTest, SplitSpecCases) {
  const struct {
    std::string start_dir, spec, dir, mask;
  } kCases[] = {
      {"/home/op", "*.QW?", "/home/op/", "*.QW?"},                 // a bare mask: the start directory
      {"/", "*.*", "/", "*.*"},                                    // at the root, one separator
      {"/home/op", "/bbs/qwk/", "/bbs/qwk/", "*.*"},               // a directory: every file
      {"/home/op", "/", "/", "*.*"},
      {"/home/op", "D:*.QWK", "/home/op/", "*.QWK"},               // no drive D: the start directory
      {"/home/op", "d:", "/home/op/", ""},                         // a drive alone: an empty mask
      {"/home/op", "/bbs/qwk/*.qw?", "/bbs/qwk/", "*.qw?"},
      {"/home/op", "qwk/in/door*.*", "qwk/in/", "door*.*"},        // relative directory
      {"/home/op", "/bbs/averyveryverylongname.message", "/bbs/", "averyveryverylongname.message"},
      {"/home/op", "AB:C", "", "AB:C"},                            // a colon past the drive place
      {"/home/op", "/x/D:*.*", "/x/", "D:*.*"},
  };
  for (const auto& c : kCases) {
    state_.MenuStartDir = c.start_dir;
    state_.Spec = c.spec;
    SplitSpec(state_);
    EXPECT_EQ(state_.Dir, c.dir) << c.spec;
    EXPECT_EQ(state_.Mask, c.mask) << c.spec;
  }
}

TEST_F(FileListTest, ReadingAdmitsEntriesBySearchAttribute) {
  TempDir tmp;
  // ".git" is in none of the expected lists: it is a hidden directory, and the directory pass
  // drops those even when 0x33 asks for hidden entries.
  fs::create_directory(tmp.File("sub"));
  fs::create_directory(tmp.File("locked"));
  fs::create_directory(tmp.File(".git"));
  WriteFileBytes(tmp.File("a.txt"), "12345");
  WriteFileBytes(tmp.File("b.QWK"), std::string(1000, 'q'));
  WriteFileBytes(tmp.File("ro.dat"), "abc");
  WriteFileBytes(tmp.File(".hidden"), "hh");
  fs::permissions(tmp.File("ro.dat"), fs::perms::owner_read | fs::perms::group_read);
  // Not writable: read-only to a user (0x11), a plain directory to root; listed either way.
  fs::permissions(tmp.File("locked"), fs::perms::owner_read | fs::perms::owner_exec);

  using Names_ = std::vector<std::string>;
  const Names_ dirs = {"..", "locked", "sub"};
  // Their sizes are 5 + 1000 + 3 = 1008; ".hidden" adds 2 where the hidden bit is set.
  const Names_ files = {"a.txt", "b.QWK", "ro.dat"};
  const struct {
    const char* what;
    uint8_t search_attr;
    bool allow_dir_change, pick_directory;
    std::string mask;
    Names_ dirs, files;
    int64_t total;
  } kCases[] = {
      {"default 0x31", 0x31, true, false, "*.*", dirs, files, 1008},
      {"no directory bit", 0x21, true, false, "*.*", {}, files, 1008},
      {"hidden files, never hidden directories", 0x33, true, false, "*.*", dirs,
       {".hidden", "a.txt", "b.QWK", "ro.dat"}, 1010},
      {"directories not allowed", 0x31, false, false, "*.*", {}, files, 1008},
      {"directories for picking", 0x31, false, true, "*.*", dirs, files, 1008},
      {"a mask, matched without case", 0x10, true, false, "*.qwk", dirs, {"b.QWK"}, 1000},
      {"a mask that matches no file", 0x31, true, false, "none*.*", dirs, {}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    DirMenuSettings.SearchAttr = c.search_attr;
    DirMenuSettings.AllowDirChange = c.allow_dir_change;
    DirMenuSettings.PickDirectory = c.pick_directory;
    // Before the first reading ListMark has not been taken, so there is nothing to release to. A
    // list that came out empty holds no memory either.
    if (state_.EntryCount > 0) ReleaseList(state_);
    Read(tmp.path, c.mask);
    Names_ names = Names();
    // Has to stop the test on a mismatch, since the iterator sums below rely on these counts.
    ASSERT_EQ(state_.EntryCount, static_cast<int>(c.dirs.size() + c.files.size()));
    EXPECT_EQ(state_.DirCount, static_cast<int>(c.dirs.size()));
    // DOS order: the directory pass first, then the file pass.
    EXPECT_EQ(Sorted(Names_(names.begin(), names.begin() + state_.DirCount)), c.dirs);
    EXPECT_EQ(Sorted(Names_(names.begin() + state_.DirCount, names.end())), c.files);
    EXPECT_EQ(state_.TotalBytes, c.total);
    for (int p = 1; p <= state_.EntryCount; ++p) {
      // No sort has run, so the order of reading and the position are the same number. The
      // directories must fill the first DirCount places.
      EXPECT_EQ(EntryAt(state_, p)->Order, p);
      EXPECT_EQ(IsDirectory(EntryAt(state_, p)->Attr), p <= state_.DirCount);
    }
    EXPECT_FALSE(state_.ListTruncated);
  }
  // One check after the loop covers all the readings, because a new reading does not clear
  // OutOfMemory.
  EXPECT_FALSE(state_.OutOfMemory);

  // ro.dat carries the read-only bit exactly when the process may not write it.
  bool writable = std::ofstream(tmp.File("ro.dat"), std::ios::app).is_open();
  for (int p = 1; p <= state_.EntryCount; ++p) {
    if (EntryName(state_, p) != "ro.dat") continue;
    EXPECT_EQ((EntryAt(state_, p)->Attr & 0x01) != 0, !writable);
  }
}

TEST_F(FileListTest, ReloadShowsTheFirstPageOrTheEmptyMessage) {
  TempDir tmp;
  for (const char* name : {"c.dat", "a.dat", "b.dat"}) WriteFileBytes(tmp.File(name), "x");
  int status_count = -1;
  // The count is caught when the status is drawn, which proves that both passes are over by then.
  view_.StatusHook = [&](const DirMenuState& s) { status_count = s.EntryCount; };
  std::vector<int> redrawn;  // FirstShown, LastShown, Current at each redraw
  view_.RedrawHook = [&](const DirMenuState& s) { redrawn = {s.FirstShown, s.LastShown, s.Current}; };
  state_.SortKey = DirSort::kName;
  // Two rows with one column show positions 1 and 2 of the 4, hence {1, 2, 1} below.
  state_.VisibleRows = 2;
  Read(tmp.path, "*.dat");
  EXPECT_EQ(status_count, 4);  // ".." from the directory pass and the three files
  // Sorted by name; the dot comes before letters.
  EXPECT_EQ(Names(), (std::vector<std::string>{"..", "a.dat", "b.dat", "c.dat"}));
  EXPECT_EQ(redrawn, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(MessageText(), "Reading files");  // the drawn entries would cover it
  // 0x8F is 0x0F with the blink bit 0x80; the empty message below does not blink and has 0x0F.
  EXPECT_EQ(MessageAttr(), 0x8F);             // FileFg with the blink bit on ListBg

  ReleaseList(state_);
  // Emptied so that a redraw during the second reading would show: an empty list must get the
  // message and no redraw.
  redrawn.clear();
  // The directory does not exist, so FindFirst fails in each pass and the list stays as ResetList
  // left it.
  Read(tmp.path + "/missing", "*.*");
  EXPECT_EQ(state_.EntryCount, 0);
  EXPECT_EQ(state_.FirstEntry, nullptr);
  EXPECT_EQ(EntryAt(state_, 1), nullptr);
  EXPECT_TRUE(redrawn.empty());
  EXPECT_EQ(MessageText(), "No files ... ");
  EXPECT_EQ(MessageAttr(), 0x0F);
}

// "Reading files" reaches the terminal before the reading, not only with the next key wait.
TEST_F(FileListTest, TheReadingMessageIsOnTheTerminalWhileTheDirectoryIsRead) {
  TempDir tmp;
  WriteFileBytes(tmp.File("a.dat"), "x");
  HeadlessDisplay display;
  // Replaces the start without a display from SetUp, so that the output can be read back.
  ScreenStart(&display);
  std::string shown_while_reading;
  // DrawStatus comes after the reading but before the list or the empty message is drawn, so the
  // reading message must still stand there. Appending also shows up a second call, which would
  // double the text.
  view_.StatusHook = [&](const DirMenuState&) { shown_while_reading += display.TextAt(15, 10, 13); };
  Read(tmp.path, "*.dat");
  // Detaches the display, a local of this test, before it goes out of scope.
  ScreenStart(nullptr);
  EXPECT_EQ(shown_while_reading, "Reading files");
  EXPECT_EQ(display.At(15, 10).attr, 0x8F);
}

TEST_F(FileListTest, DescendingPositionsAreTheExactReverse) {
  TempDir tmp;
  for (int i = 0; i < 7; ++i) WriteFileBytes(tmp.File("f" + std::to_string(i) + ".dat"), "x");
  Read(tmp.path, "*.dat");
  std::vector<std::string> up = Names();
  // Only the flag changes, with no new reading or sort: position 1 now maps to the last place. The
  // lookup remembered from the first walk stays valid, as it is kept by place.
  state_.Ascending = false;
  std::vector<std::string> down = Names();
  std::reverse(down.begin(), down.end());
  EXPECT_EQ(up, down);
  EXPECT_EQ(EntryAt(state_, 0), state_.LastEntry);  // 1 or less: the first of the order
  EXPECT_EQ(EntryAt(state_, state_.EntryCount + 1), nullptr);
}

TEST_F(FileListTest, AShortHeapShortensTheListAndAReleaseGivesItAllBack) {
  TempDir tmp;
  for (int i = 1; i <= 9; ++i) WriteFileBytes(tmp.File("f" + std::to_string(i) + ".dat"), "x");
  DirMenuSettings.SearchAttr = 0x21;  // files only, so every entry costs the same
  // The names, as "f1.dat", are 6 bytes each.
  const size_t entry_bytes = kEntryBlockBytes + 6;
  // Room for three entries, and then one byte less than the check before the next FindNext asks
  // for. The reading therefore stops at 3 of the 9 files.
  const size_t free_before = 3 * entry_bytes + kEntryBlockBytes - 1;
  DirMenuHeap.SetBudget(DirMenuHeap.Used() + free_before);

  Read(tmp.path, "*.dat");
  EXPECT_EQ(state_.EntryCount, 3);
  EXPECT_TRUE(state_.ListTruncated);
  EXPECT_TRUE(state_.OutOfMemory);
  // Which three files were read depends on the disk, so the names are only checked to be real
  // ones.
  for (const std::string& name : Names()) EXPECT_TRUE(fs::exists(tmp.File(name))) << name;

  ReleaseList(state_);
  // The free space must match to the byte, which shows that a release leaves nothing of the list
  // behind.
  EXPECT_EQ(DirMenuHeap.LargestFreeBlock(), free_before);
  EXPECT_EQ(state_.EntryCount, 0);

  // A later reading with room enough reads the whole directory again.
  DirMenuHeap.SetBudget(kDefaultArenaBudget);
  Read(tmp.path, "*.dat");
  EXPECT_EQ(state_.EntryCount, 9);
  // OutOfMemory is not checked here, since it is still set from the short reading.
  EXPECT_FALSE(state_.ListTruncated);
}

TEST_F(FileListTest, TooLittleHeapForAPassReadsNothing) {
  TempDir tmp;
  WriteFileBytes(tmp.File("a.dat"), "x");
  // One byte short of what a pass needs, so each pass returns before it searches or shows its
  // message, although the directory has a file.
  DirMenuHeap.SetBudget(DirMenuHeap.Used() + kPassCheckBytes - 1);
  Read(tmp.path, "*.*");
  EXPECT_EQ(state_.EntryCount, 0);
  EXPECT_TRUE(state_.OutOfMemory);
  EXPECT_EQ(MessageText(), "No files ... ");
}

TEST_F(FileListTest, SizesAndTotalsPass32Bits) {
  TempDir tmp;
  WriteFileBytes(tmp.File("big.iso"), "");
  WriteFileBytes(tmp.File("small.txt"), "12");
  // With an error code the resize does not throw, and a file system that cannot hold such a file
  // skips the test.
  std::error_code ec;
  fs::resize_file(tmp.File("big.iso"), 5000000000, ec);  // sparse: no disk space used
  if (ec) GTEST_SKIP() << "no sparse 5 GB file here: " << ec.message();
  Read(tmp.path, "*.*");
  // 5000000000 + 2, past the 4294967295 that 32 bits hold; the ".." entry must add nothing.
  EXPECT_EQ(state_.TotalBytes, 5000000002);
  int64_t biggest = 0;
  for (int p = 1; p <= state_.EntryCount; ++p) biggest = std::max(biggest, EntryAt(state_, p)->Size);
  EXPECT_EQ(biggest, 5000000000);
}

TEST_F(FileListTest, EntryNamesRebuildTheNameOnDisk) {
  TempDir tmp;
  // The names split in different ways: at the last dot only ("backup.tar" and "gz"), with nothing
  // before the dot, and without a dot. "odd." must keep its dot in Name, since EntryFileName adds
  // none when Ext is empty.
  const std::vector<std::string> names = {"backup.tar.gz", ".profile", "odd.", "Makefile",
                                          "door-news-1993-07-05.qwk"};
  for (const std::string& name : names) WriteFileBytes(tmp.File(name), "x");
  // The hidden bit 0x02 admits ".profile"; without the directory bit 0x10 no ".." joins the names.
  DirMenuSettings.SearchAttr = 0x23;
  Read(tmp.path, "*.*");
  EXPECT_EQ(Sorted(Names()), Sorted(names));
}

}  // namespace
