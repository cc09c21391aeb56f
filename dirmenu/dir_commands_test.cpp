#include "dirmenu/dir_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "dirmenu/dir_menu.h"
#include "dirmenu/dir_menu_settings.h"
#include "dirmenu/dir_window.h"
#include "dirmenu/file_list.h"
#include "dirmenu/screen_copy.h"
#include "tests/support/dir_test_view.h"
#include "tests/support/headless.h"
#include "tests/support/key_script.h"
#include "tests/support/temp_dir.h"
#include "toolkit/keys.h"
#include "toolkit/line_input.h"
#include "toolkit/screen.h"
#include "toolkit/text.h"
#include "toolkit/winkit.h"

namespace fs = std::filesystem;

namespace {

using Screen = std::vector<Cell>;

std::vector<KeyCode> Keys(std::string_view typed) { return {typed.begin(), typed.end()}; }
std::vector<KeyCode> operator+(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string RowOf(const Screen& screen, int row, int column = 1, int count = kScreenColumns) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>(screen[(row - 1) * kScreenColumns + column - 1 + i].Char);
  return text;
}

// Puts the process's current directory back when the test ends.
struct CurrentDirGuard {
  explicit CurrentDirGuard(const std::string& dir) : old(fs::current_path()) { fs::current_path(dir); }
  ~CurrentDirGuard() { fs::current_path(old); }
  fs::path old;
};

// The Directory Menu with its real layout, drawing and key loop on the headless screen; keys
// come from a script, and the screen is recorded at every key read.
class DirCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenStart(&display_);
    WinStart();
    KeySettings = KeySettingsRecord{};
    LineStart();
    DirMenuStart();
    DirMenuSettings.SearchAttr = 0x21;  // files only, unless a test lists directories
    for (int offset = 0; offset < WinScreenRows * kScreenColumns; ++offset)
      SetScreenCell(offset, Cell{static_cast<uint8_t>('a' + offset % 26), 0x07});
    picture_ = WholeScreen();
    KeySettings.KeyResultHook = [this](KeyCode&) { seen_.push_back(WholeScreen()); };
    used_before_ = DirMenuHeap.Used();
  }
  void TearDown() override {
    KeySettings = KeySettingsRecord{};
    DirMenuHeap.SetBudget(kDefaultArenaBudget);
    DirMenuStart();
    ScreenStart(nullptr);
  }
  // The tones sounded so far: each rings the display's bell.
  int SoundToneCount() const { return display_.bells; }

  static Screen WholeScreen() { return CopyScreenCells(0, WinScreenRows * kScreenColumns); }
  // True when some recorded screen shows `text` on `row`.
  bool SeenOnRow(int row, std::string_view text) const {
    for (const Screen& screen : seen_)
      if (RowOf(screen, row).find(text) != std::string::npos) return true;
    return false;
  }
  int TimesSeenOnRow(int row, std::string_view text) const {
    int times = 0;
    for (const Screen& screen : seen_) times += RowOf(screen, row).find(text) != std::string::npos;
    return times;
  }

  // With `high_codes_typed`, codes 128-255 are characters typed on the keyboard, not keys.
  void Run(const std::string& spec, std::vector<KeyCode> keys, bool high_codes_typed = false) {
    ScriptKeyCodes(std::move(keys), high_codes_typed);
    chosen_ = "kept";
    code_ = DirMenuResult{-1};  // none yet
    RunDirectoryMenu(&chosen_, spec, &code_, view_);
    EXPECT_EQ(DirMenuHeap.Used(), used_before_) << "heap not given back";
  }
  // The menu on `spec` with `body` run on its state in place of the key loop.
  void RunOnState(const std::string& spec, const std::function<void(DirMenuState&)>& body) {
    std::function<void(DirMenuState&)> key_loop = view_.KeyLoopHook;
    view_.KeyLoopHook = [&](DirMenuState& s) {
      body(s);
      s.Done = true;
    };
    Run(spec, {});
    view_.KeyLoopHook = key_loop;
  }
  void ExpectChosen(DirMenuResult code, const std::string& name) {
    EXPECT_EQ(code_, code);
    EXPECT_EQ(chosen_, name);
    EXPECT_TRUE(WholeScreen() == picture_) << "screen not put back";
  }
  // Called within a call: the heap cannot hold a box's copy of the screen.
  void LeaveNoRoomForABox() { DirMenuHeap.SetBudget(DirMenuHeap.Used() + ScreenCopyBytes() - 1); }

  static int PositionOf(const DirMenuState& s, const std::string& name) {
    for (int p = 1; p <= s.EntryCount; ++p)
      if (EntryName(s, p) == name) return p;
    return 0;
  }

  dir_testing::ScreenViewWithKeyLoop view_;
  TempDir tmp_;
  HeadlessDisplay display_;
  Screen picture_;
  std::vector<Screen> seen_;
  size_t used_before_ = 0;
  std::string chosen_;
  DirMenuResult code_{-1};  // none yet
};

TEST_F(DirCommandsTest, ATypedNameEndsTheMenuInDirOrAsTyped) {
  WriteFileBytes(tmp_.File("a.qwk"), "x");
  const std::string dir = tmp_.path + "/";
  const std::string long_name = "Long" + std::string(100, 'n') + ".Qwk";
  const struct {
    std::string typed;
    std::string want;
  } kCases[] = {
      {"x.QWK\r", dir + "x.QWK"},                 // the case typed stays
      {"/abs/Dir/Y.z\r", "/abs/Dir/Y.z"},         // a path is taken as typed
      {"d:Name\r", "d:Name"},                     // so is a text with a drive part
      {long_name + "\r", dir + long_name},        // nothing is cut at the field or at 80
      {"b\x08Mine.qwk\r", dir + "Mine.qwk"},      // edited in the field
  };
  for (const auto& c : kCases) {
    seen_.clear();
    Run(tmp_.path + "/*.qwk", Keys(c.typed));
    ExpectChosen(kDirMenuChosen, c.want);
    EXPECT_TRUE(SeenOnRow(5, "  Enter filename (or Esc)  ")) << c.typed;
  }
  // The first character stands in the field, as typed; the box is drawn over the menu's top rows.
  ASSERT_GE(seen_.size(), 2u);
  EXPECT_EQ(RowOf(seen_[1], 6, 14, 4), std::string("b") + std::string(3, '\xFA'));
  EXPECT_EQ(RowOf(seen_[1], 5, 13, 1), "\xC9");
  EXPECT_EQ(RowOf(seen_[1], 7, 67, 1), "\xBC");
}

// The prompts edit in code page 437, as the menu shows names; on disk a typed text is its UTF-8.
TEST_F(DirCommandsTest, TypedCodePage437CharactersNameTheUtf8File) {
  const std::string dir = tmp_.path + "/gr\xC3\xBC\xC3\x9F" "e/";  // grüße/
  fs::create_directory(dir);
  WriteFileBytes(dir + "gr\xC3\xBC\xC3\x9F" "e.qwk", "x");
  WriteFileBytes(dir + "other.qwk", "x");
  const std::string uber = dir + "\xC3\xBC" "ber.qwk";  // über.qwk
  WriteFileBytes(uber, "x");
  const struct {
    std::string typed;
    std::string want;
  } kCases[] = {
      {"gr\x81\xE1" "e.qwk\r", dir + "gr\xC3\xBC\xC3\x9F" "e.qwk"},      // a name
      {"gr\x81*.*\r\r", dir + "gr\xC3\xBC\xC3\x9F" "e.qwk"},               // a mask, then the one it lists
      {"x\xCB\x82\xFB.qwk\r", dir + "x\xE2\x95\xA6\xC3\xA9\xE2\x88\x9A.qwk"},  // ╦é√, not keys
      {"\x81" "ber.qwk\r", uber},  // ü opens the prompt, not a move down
  };
  CurrentDirGuard cwd(dir);  // where a bare mask is listed
  for (const auto& c : kCases) {
    Run(dir + "*.qwk", Keys(c.typed), true);
    ExpectChosen(kDirMenuChosen, c.want);
  }
  fs::remove(uber);
  // Change directory shows Dir + Mask in code page 437: kept, or edited, it names the same directory.
  seen_.clear();
  Run(dir + "*.qwk", {kKeyAltC, kKeyEnter, kKeyEnd, kKeyEnter});
  ExpectChosen(kDirMenuChosen, dir + "other.qwk");
  EXPECT_TRUE(SeenOnRow(6, "gr\x81\xE1" "e/*.qwk"));
  Run(dir + "*.qwk", std::vector<KeyCode>{kKeyAltC, 8, 8, 8, 8, 8} + Keys("g*\r\r"));
  ExpectChosen(kDirMenuChosen, dir + "gr\xC3\xBC\xC3\x9F" "e.qwk");
}

TEST_F(DirCommandsTest, EscOrNoRoomInTheTypedNamePromptGoesOn) {
  WriteFileBytes(tmp_.File("a.qwk"), "x");
  Run(tmp_.path + "/*.qwk", Keys("abc\x1b\r"));
  ExpectChosen(kDirMenuChosen, tmp_.path + "/a.qwk");

  DirMenuSettings.AllowTyping = false;
  Run(tmp_.path + "/*.qwk", Keys("z\r"));
  ExpectChosen(kDirMenuChosen, tmp_.path + "/a.qwk");
  DirMenuSettings.AllowTyping = true;

  // Without heap for the box the key is ignored and the next key goes to the menu.
  view_.KeyLoopHook = [&](DirMenuState& s) {
    LeaveNoRoomForABox();
    TypeFileName(s, 'z', view_);
    EXPECT_FALSE(s.Done);
    DirMenuHeap.SetBudget(kDefaultArenaBudget);
    ChooseEntry(s, view_);
  };
  Run(tmp_.path + "/*.qwk", {});
  ExpectChosen(kDirMenuChosen, tmp_.path + "/a.qwk");
}

TEST_F(DirCommandsTest, ATypedMaskOrDirectoryIsListed) {
  WriteFileBytes(tmp_.File("a.qwk"), "x");
  WriteFileBytes(tmp_.File("b.txt"), "x");
  fs::create_directory(tmp_.File("Sub"));
  WriteFileBytes(tmp_.File("Sub/c.dat"), "x");

  {
    // A typed mask without a directory lists the directory on screen, not the current one.
    const struct {
      std::string on_screen, current, typed, chosen;
    } kMasks[] = {
        {tmp_.path + "/*.qwk", tmp_.path + "/Sub", "*.txt", tmp_.path + "/b.txt"},
        {tmp_.path + "/Sub/*.*", tmp_.path, "*.D?T", tmp_.path + "/Sub/c.dat"},
        {tmp_.path + "/Sub/*.*", tmp_.path, "c*.*", tmp_.path + "/Sub/c.dat"},
        {tmp_.path + "/Sub/*.*", "/", "?.dat", tmp_.path + "/Sub/c.dat"},
    };
    for (const auto& m : kMasks) {
      SCOPED_TRACE(m.typed + " on " + m.on_screen);
      CurrentDirGuard cwd(m.current);
      Run(m.on_screen, Keys(m.typed + "\r\r"));
      ExpectChosen(kDirMenuChosen, m.chosen);
    }
  }
  Run(tmp_.path + "/*.qwk", Keys(tmp_.path + "/Sub/\r\r"));  // a directory: every file of it
  ExpectChosen(kDirMenuChosen, tmp_.path + "/Sub/c.dat");
  Run(tmp_.path + "/*.qwk", Keys(tmp_.path + "/Sub/*.D?T\r\r"));
  ExpectChosen(kDirMenuChosen, tmp_.path + "/Sub/c.dat");
  {
    // A text ending in ":" gets "*.*"; the drive names nothing, so the current directory is listed.
    CurrentDirGuard cwd(tmp_.File("Sub"));
    Run(tmp_.path + "/*.qwk", Keys("x:\r\r"));
    ExpectChosen(kDirMenuChosen, tmp_.path + "/Sub/c.dat");
  }
}

TEST_F(DirCommandsTest, TheNoFilesPromptGivesANameANewListingOrCode3) {
  WriteFileBytes(tmp_.File("b.txt"), "x");
  fs::create_directory(tmp_.File("empty"));
  const std::string empty = tmp_.path + "/empty/*.*";
  const std::string title = "  No files  - enter filename  ";

  Run(empty, Keys("\x1b"));
  ExpectChosen(kDirMenuNoFiles, "");
  EXPECT_TRUE(SeenOnRow(5, title));
  Run(empty, Keys("\r"));  // an empty name
  ExpectChosen(kDirMenuNoFiles, "");

  Run(empty, Keys("New.Qwk\r"));
  ExpectChosen(kDirMenuChosen, tmp_.path + "/empty/New.Qwk");

  // A mask that lists something: result 1, and the menu goes on with the new list.
  Run(empty, Keys(tmp_.path + "/*.txt\r\r"));
  ExpectChosen(kDirMenuChosen, tmp_.path + "/b.txt");

  {
    // A mask is taken in the empty directory on screen, not in the current directory.
    CurrentDirGuard cwd(tmp_.path);
    Run(empty, Keys("*.txt\r\x1b"));
    ExpectChosen(kDirMenuNoFiles, "");
  }

  // A mask that lists nothing, or a drive alone, opens the prompt again.
  for (std::string again : {"*.none\r", "d:\r", "/some/dir/file\r"}) {
    seen_.clear();
    Run(empty, Keys(again + "\x1b"));
    ExpectChosen(kDirMenuNoFiles, "");
    EXPECT_EQ(TimesSeenOnRow(5, title), static_cast<int>(again.size()) + 1) << again;
  }
}

TEST_F(DirCommandsTest, NoRoomForTheNoFilesPromptEndsWithCode3) {
  fs::create_directory(tmp_.File("empty"));
  view_.KeyLoopHook = [&](DirMenuState& s) {
    LeaveNoRoomForABox();
    EXPECT_EQ(NoFilesPrompt(s, view_), NoFilesResult::kLeft);
    s.ResultCode = kDirMenuNoFiles;
  };
  Run(tmp_.path + "/empty/*.*", {});  // no key is read
  EXPECT_EQ(code_, kDirMenuNoFiles);
}

TEST_F(DirCommandsTest, ChangeDirectoryListsTheNewSpecOrBringsTheOldListingBack) {
  for (const char* d : {"a", "b", "empty"}) fs::create_directory(tmp_.File(d));
  WriteFileBytes(tmp_.File("a/x.qwk"), "x");
  WriteFileBytes(tmp_.File("b/y.qwk"), "x");
  const std::string start = tmp_.path + "/a/*.qwk";
  const std::vector<KeyCode> alt_c = {kKeyAltC, kKeyAltD};  // the prompt, its text emptied
  int tones = SoundToneCount();

  Run(start, alt_c + Keys(tmp_.path + "/b/*.QWK\r\r"));
  ExpectChosen(kDirMenuChosen, tmp_.path + "/b/y.qwk");
  EXPECT_TRUE(SeenOnRow(5, "  Directory of Files  "));
  EXPECT_EQ(SoundToneCount(), tones);

  // The prompt starts with Dir + Mask; Enter keeps it, however long it is.
  const std::string deep = tmp_.path + "/a/" + std::string(90, 'd') + "/";
  fs::create_directory(deep);
  WriteFileBytes(deep + "z.qwk", "x");
  Run(deep + "*.qwk", Keys("\xAE\r\r"));
  ExpectChosen(kDirMenuChosen, deep + "z.qwk");
  EXPECT_EQ(SoundToneCount(), tones);

  for (const std::string& nothing : {tmp_.path + "/empty/", tmp_.path + "/missing/*.*", std::string("*.none")}) {
    Run(start, alt_c + Keys(nothing + "\r\r"));
    ExpectChosen(kDirMenuChosen, tmp_.path + "/a/x.qwk");
    EXPECT_EQ(SoundToneCount(), ++tones) << nothing;
  }

  Run(start, alt_c + Keys("/elsewhere/\x1b\r"));  // Esc: nothing changes
  ExpectChosen(kDirMenuChosen, tmp_.path + "/a/x.qwk");
  DirMenuSettings.AllowDirChange = false;
  Run(start, Keys("\xAE\r"));
  ExpectChosen(kDirMenuChosen, tmp_.path + "/a/x.qwk");
  EXPECT_EQ(SoundToneCount(), tones);
}

TEST_F(DirCommandsTest, BackUpToParentStopsOnlyAtTheRoot) {
  DirMenuSettings.SearchAttr = 0x31;
  fs::create_directories(tmp_.File("sub/deeper"));
  Run(tmp_.path + "/sub/deeper/*.qwk", {kKeyAltB, kKeyAltB, 'q', '\r'});
  ExpectChosen(kDirMenuChosen, tmp_.path + "/q");

  Run("/*.none-such", {kKeyAltB, 'q', '\r'});
  ExpectChosen(kDirMenuChosen, "/q");

  {
    // A relative directory goes up through "..".
    CurrentDirGuard cwd(tmp_.File("sub/deeper"));
    std::vector<std::string> dirs;
    RunOnState("../*.qwk", [&](DirMenuState& s) {
      dirs.push_back(s.Dir);
      for (int i = 0; i < 2; ++i) {
        BackUpToParent(s, view_);
        dirs.push_back(s.Dir);
      }
      s.Current = PositionOf(s, "..");
      ChooseEntry(s, view_);
      dirs.push_back(s.Dir);
    });
    EXPECT_EQ(dirs, std::vector<std::string>({"../", "../../", "../../../", "../../../../"}));
  }
  DirMenuSettings.AllowDirChange = false;
  Run(tmp_.path + "/sub/*.qwk", {kKeyAltB, 'q', '\r'});
  ExpectChosen(kDirMenuChosen, tmp_.path + "/sub/q");
}

TEST_F(DirCommandsTest, EnterOnADirectoryListsItOrPicksIt) {
  DirMenuSettings.SearchAttr = 0x31;
  fs::create_directories(tmp_.File("sub"));
  WriteFileBytes(tmp_.File("sub/c.qwk"), "x");
  WriteFileBytes(tmp_.File("sub/c.txt"), "x");
  std::vector<std::string> names;
  RunOnState(tmp_.path + "/*.qwk", [&](DirMenuState& s) {
    s.Current = PositionOf(s, "sub");
    ChooseEntry(s, view_);
    EXPECT_EQ(s.Dir, tmp_.path + "/sub/");
    EXPECT_EQ(s.Mask, "*.qwk");
    for (int p = 1; p <= s.EntryCount; ++p) names.push_back(EntryName(s, p));
    s.Current = PositionOf(s, "..");
    ChooseEntry(s, view_);
    EXPECT_EQ(s.Dir, tmp_.path + "/");
    EXPECT_FALSE(s.Done);
  });
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, std::vector<std::string>({"..", "c.qwk"}));

  DirMenuSettings.PickDirectory = true;
  RunOnState(tmp_.path + "/sub/*.qwk", [&](DirMenuState& s) {
    s.Current = PositionOf(s, "..");
    ChooseEntry(s, view_);
  });
  ExpectChosen(kDirMenuChosen, tmp_.path);
  // The root keeps its "/": an empty name would name no directory.
  const fs::path tmp_path(tmp_.path);
  const std::string top = "/" + std::next(tmp_path.begin())->string() + "/";
  RunOnState(top + "*.qwk", [&](DirMenuState& s) {
    s.Current = PositionOf(s, "..");
    ChooseEntry(s, view_);
  });
  ExpectChosen(kDirMenuChosen, "/");
}

// Twelve files, a01 to a12, listed by name.
class FormatAndZoomTest : public DirCommandsTest {
 protected:
  void SetUp() override {
    DirCommandsTest::SetUp();
    DirMenuSettings.SortBy = DirSort::kName;
    for (int i = 1; i <= 12; ++i) WriteFileBytes(tmp_.File(i < 10 ? "a0" + std::to_string(i) : "a" + std::to_string(i)), "x");
  }
  std::string spec() const { return tmp_.path + "/*.*"; }
};

TEST_F(FormatAndZoomTest, SpaceSwitchesTheFormatOnThePageOfTheBar) {
  struct Window {
    int columns, left, right, first, last, current;
    bool operator==(const Window&) const = default;
  };
  auto window = [](const DirMenuState& s) {
    return Window{s.Columns, s.BoxLeft, s.BoxRight, s.FirstShown, s.LastShown, s.Current};
  };
  std::vector<Window> windows;
  Screen long_box, back_to_long;
  RunOnState(spec(), [&](DirMenuState& s) {
    s.Current = 12;
    s.FirstShown = 5;
    ComputeLastShown(s);
    view_.RedrawList(s);
    long_box = WholeScreen();
    ToggleFormat(s, view_);
    windows.push_back(window(s));
    EXPECT_EQ(RowOf(WholeScreen(), 12, 4, 1), "\xB3");  // the short box's left border
    ToggleFormat(s, view_);
    windows.push_back(window(s));
    back_to_long = WholeScreen();
  });
  EXPECT_EQ(windows, std::vector<Window>({{5, 4, 75, 1, 12, 12}, {1, 13, 67, 5, 12, 12}}));
  EXPECT_TRUE(back_to_long == long_box) << "the short box was not removed";

  // With the main program's settings Space does nothing.
  DirMenuSettings.AllowFormatToggle = false;
  RunOnState(spec(), [&](DirMenuState& s) {
    ToggleFormat(s, view_);
    EXPECT_TRUE(s.LongView);
    EXPECT_EQ(s.Columns, 1);
  });
}

TEST_F(FormatAndZoomTest, TheLastShortPageIsAlignedToTheBottomRow) {
  for (int i = 13; i <= 60; ++i) WriteFileBytes(tmp_.File("a" + std::to_string(i)), "x");
  RunOnState(spec(), [&](DirMenuState& s) {
    s.Current = 50;
    s.FirstShown = 43;
    ComputeLastShown(s);
    ToggleFormat(s, view_);  // pages of 40: 1-40, then 41-60 aligned to end on the bottom row
    EXPECT_EQ(std::vector<int>({s.FirstShown, s.LastShown, s.Current}), std::vector<int>({21, 60, 50}));
  });
}

TEST_F(FormatAndZoomTest, ZoomEnlargesTheBoxAndUnzoomKeepsTheBarInside) {
  DirMenuSettings.TopRow = 1;
  RunOnState(spec(), [&](DirMenuState& s) {
    Screen unzoomed = WholeScreen();
    EXPECT_EQ(s.BoxBottom, 14);
    ToggleZoom(s, view_);
    EXPECT_TRUE(s.Zoomed);
    EXPECT_EQ(std::vector<int>({s.BoxBottom, s.VisibleRows, s.LastShown}), std::vector<int>({25, 19, 12}));
    EXPECT_EQ(RowOf(WholeScreen(), 25, 13, 1), "\xC0");
    s.Current = 11;
    view_.RedrawList(s);
    // The format switch keeps the zoom.
    DirMenuSettings.AllowFormatToggle = true;
    ToggleFormat(s, view_);
    ToggleFormat(s, view_);
    EXPECT_EQ(s.BoxBottom, 25);
    ToggleZoom(s, view_);
    EXPECT_FALSE(s.Zoomed);
    EXPECT_EQ(std::vector<int>({s.BoxBottom, s.VisibleRows, s.FirstShown, s.LastShown, s.Current}),
              std::vector<int>({14, 8, 1, 8, 8}));
    EXPECT_EQ(RowOf(WholeScreen(), 20), RowOf(picture_, 20));  // the zoomed box is gone
    s.Current = 1;
    view_.RedrawList(s);
    EXPECT_TRUE(WholeScreen() == unzoomed);
  });
}

TEST_F(FormatAndZoomTest, ZoomDoesNothingWhenItCannotGrowOrIsOff) {
  for (int zoom_bottom : {18, 10, 26}) {  // the present bottom, above it, below the screen
    DirMenuSettings.ZoomBottom = static_cast<uint8_t>(zoom_bottom);
    RunOnState(spec(), [&](DirMenuState& s) {
      Screen before = WholeScreen();
      ToggleZoom(s, view_);
      EXPECT_FALSE(s.Zoomed) << zoom_bottom;
      EXPECT_EQ(s.BoxBottom, 18);
      EXPECT_TRUE(WholeScreen() == before);
    });
  }
  DirMenuSettings.ZoomBottom = 25;
  DirMenuSettings.AllowZoom = false;
  RunOnState(spec(), [&](DirMenuState& s) {
    ToggleZoom(s, view_);
    EXPECT_FALSE(s.Zoomed);
  });
}

// The help box as the screen shows it: 14 rows of 55 cells.
std::vector<std::string> HelpBox(std::string_view bottom, bool sort, bool zoom = true, bool dirs = true) {
  auto line = [](std::string_view text) { return "\xB3" + FitLeft(text, 53, ' ') + "\xB3"; };
  auto blank = [&] { return line(""); };
  std::vector<std::string> rows;
  rows.push_back("\xDA" + std::string(17, '\xC4') + " press any key ... " + std::string(17, '\xC4') + "\xBF");
  rows.push_back(blank());
  if (sort) {
    rows.push_back(line("   Alt-D   sort in native DOS order"));
    rows.push_back(line("   Alt-N   sort alphabetically by file Name"));
    rows.push_back(line("   Alt-E   sort alphabetically by file Extension"));
    rows.push_back(line("   Alt-S   sort by file Size"));
    rows.push_back(line("   Alt-T   sort by date/Time of file"));
    rows.push_back(line("   Alt-O   sort in ascending or descending Order"));
  } else {
    rows.push_back(blank());
    rows.push_back(line(std::string(19, ' ') + "SORTING DISABLED"));
    for (int i = 0; i < 4; ++i) rows.push_back(blank());
  }
  rows.push_back(blank());
  rows.push_back(zoom ? line("   Alt-Z   toggle long/short box size") : blank());
  rows.push_back(blank());
  rows.push_back(dirs ? line("   Alt-C   change to new drive/directory") : blank());
  rows.push_back(dirs ? line("   Alt-B   backup to parent directory") : blank());
  int dashes = 53 - static_cast<int>(bottom.size());
  int before = (56 - static_cast<int>(bottom.size())) / 2 - 1;
  rows.push_back("\xC0" + std::string(before, '\xC4') + std::string(bottom) + std::string(dashes - before, '\xC4') + "\xD9");
  return rows;
}

std::vector<std::string> BoxAt(const Screen& screen, int left, int top) {
  std::vector<std::string> rows;
  for (int row = top; row < top + 14; ++row) rows.push_back(RowOf(screen, row, left, 55));
  return rows;
}

TEST_F(FormatAndZoomTest, TheHelpBoxShowsEveryLineAndTheCurrentState) {
  Run(spec(), {kKeyF1, 'x', kKeyEsc});
  ExpectChosen(kDirMenuEscaped, "");
  ASSERT_EQ(seen_.size(), 3u);
  EXPECT_EQ(BoxAt(seen_[1], 13, 5), HelpBox(" Current:  NAME in ASCENDING order (not zoomed) ", true));
  EXPECT_TRUE(seen_[2] == seen_[0]) << "the help box did not put the screen back";
  // Colours: the blinking top text, a key label, a help text, the state line.
  const Screen& help = seen_[1];
  auto attr = [&](int column, int row) { return help[(row - 1) * kScreenColumns + column - 1].Attr; };
  EXPECT_EQ(std::vector<int>({attr(31, 5), attr(17, 7), attr(25, 7), attr(20, 18)}),
            std::vector<int>({0x97, 0x1E, 0x17, 0x1E}));

  seen_.clear();
  Run(spec(), {kKeyAltO, kKeyAltZ, kKeyF1, 'x', kKeyEsc});
  EXPECT_EQ(BoxAt(seen_[3], 13, 5), HelpBox(" Current:  NAME in DESCENDING order (Zoomed) ", true));

  seen_.clear();
  DirMenuSettings.AllowSort = false;
  DirMenuSettings.SortBy = DirSort::kDos;
  DirMenuSettings.AllowZoom = false;
  DirMenuSettings.AllowDirChange = false;
  Run(spec(), {kKeyF1, 'x', kKeyEsc});
  EXPECT_EQ(BoxAt(seen_[1], 13, 5), HelpBox(" Current:  DOS in ASCENDING order (not zoomed) ", false, false, false));
}

TEST_F(FormatAndZoomTest, TheHelpBoxShowsFiveCharactersOfALabel) {
  const DirMenuLabelsRecord labels = DirMenuLabels;
  DirMenuLabels.DosLabel = "Alt-Dos";
  DirMenuLabels.ZoomLabel = "Z";
  Run(spec(), {kKeyF1, 'x', kKeyEsc});
  DirMenuLabels = labels;
  ASSERT_EQ(seen_.size(), 3u);
  const std::vector<std::string> box = BoxAt(seen_[1], 13, 5);
  EXPECT_EQ(box[2], "\xB3" + FitLeft("   Alt-D   sort in native DOS order", 53, ' ') + "\xB3");
  EXPECT_EQ(box[9], "\xB3" + FitLeft("   Z   toggle long/short box size", 53, ' ') + "\xB3");
}

TEST_F(FormatAndZoomTest, TheHelpBoxMovesToFitAndNeedsRoomForItsCopy) {
  DirMenuSettings.LeftColumn = 70;  // box at 26-80: the help box goes to column 11
  DirMenuSettings.TopRow = 12;      // 12 + 14 is below the screen: row (25 - 14) div 2 - 1
  Run(spec(), {kKeyF1, 'x', kKeyEsc});
  ASSERT_EQ(seen_.size(), 3u);
  EXPECT_EQ(BoxAt(seen_[1], 11, 4), HelpBox(" Current:  NAME in ASCENDING order (not zoomed) ", true));

  // No room: no box and no key read; F1 is followed straight by Esc for the menu.
  DirMenuSettings.LeftColumn = 0;
  DirMenuSettings.TopRow = 0;
  view_.KeyLoopHook = [&](DirMenuState& s) {
    LeaveNoRoomForABox();
    Screen before = WholeScreen();
    ShowHelp(s);
    EXPECT_TRUE(WholeScreen() == before);
    DirMenuHeap.SetBudget(kDefaultArenaBudget);
    DirMenuSettings.AllowHelp = false;
    ShowHelp(s);  // off: no key read either
    LeaveMenu(s);
  };
  Run(spec(), {});
  EXPECT_EQ(code_, kDirMenuEscaped);
}

}  // namespace
