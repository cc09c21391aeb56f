#include "dirmenu/dir_commands.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dirmenu/dir_box.h"
#include "dirmenu/dir_menu_result.h"
#include "dirmenu/dir_menu_settings.h"
#include "dirmenu/dir_path.h"
#include "dirmenu/dir_window.h"
#include "dirmenu/file_list.h"
#include "dirmenu/screen_copy.h"
#include "dirmenu/sort.h"
#include "platform/cp437.h"
#include "toolkit/keys.h"
#include "toolkit/line_input.h"
#include "toolkit/screen.h"
#include "toolkit/sound.h"
#include "toolkit/winkit.h"

namespace {

constexpr int kBoxWidth = 55;     // prompt and help boxes span columns x..x+54
constexpr int kFieldLength = 53;  // the prompt's field; longer texts scroll in it
constexpr int kHelpRows = 14;
constexpr int kFallbackColumn = 11;
constexpr uint8_t kBlink = 0x80;
constexpr int kFailedChangeHertz = 800;
constexpr int kFailedChangeMilliseconds = 200;

// The prompt and help boxes stand at the menu box's left column when they fit there.
int BoxColumn(const DirMenuState& state) {
  return state.BoxLeft + kBoxWidth <= kScreenColumns ? state.BoxLeft : kFallbackColumn;
}

// A copy of the whole screen for one prompt or help box: put back, and its block given back to
// the heap, when the box closes.
class ScreenUnderBox {
 public:
  ScreenUnderBox() : mark_(DirMenuHeap.Mark()), copy_(TakeScreenCopy()) {}
  ~ScreenUnderBox() {
    if (copy_) PutScreenCopyBack(*copy_);
    DirMenuHeap.Release(mark_);
  }
  ScreenUnderBox(const ScreenUnderBox&) = delete;
  ScreenUnderBox& operator=(const ScreenUnderBox&) = delete;
  bool Taken() const { return copy_ != nullptr; }

 private:
  ArenaMark mark_;
  std::vector<Cell>* copy_;
};

// The one-line prompt box titled `title` over the menu's top rows, editing `text`, a name or mask
// as on disk (UTF-8 as a rule). The prompt shows and edits it in code page 437, as the menu shows
// names; an edited text is the UTF-8 of what was typed, an unchanged one keeps its own bytes.
// False after Esc or when the box cannot be shown (`text` is then as it was).
bool EditInPromptBox(const DirMenuState& state, std::string_view title, std::string* text) {
  ScreenUnderBox screen;
  if (!screen.Taken()) return false;
  const DirMenuSettingsRecord& s = DirMenuSettings;
  const int x = BoxColumn(state), y = state.BoxTop;
  DrawFilledBox(x, y, x + kBoxWidth - 1, y + 2, s.FrameFg, s.FrameBg, 2);
  PutTextCentred(x, x + kBoxWidth, y, s.KeyFg, s.FrameBg, title);
  const std::string shown = Utf8ToCp437(*text);
  std::string typed = shown;
  EditLine(x + 1, y + 1, kFieldLength, "", 0, &typed);
  if (LineLastKey == kKeyEsc) return false;
  if (typed != shown) *text = Cp437ToUtf8(typed);
  return true;
}

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }
bool EndsIn(std::string_view text, char c) { return !text.empty() && text.back() == c; }
// A typed text that names a directory or a drive as well is taken as it stands, not inside Dir.
bool HasPathPart(std::string_view text) { return text.find_first_of("/:") != std::string_view::npos; }
// A typed text that asks for a new listing rather than a file.
bool IsListing(std::string_view text) { return HasWildcard(text) || EndsIn(text, kDirSeparator); }
bool IsRoot(std::string_view dir) { return !dir.empty() && dir.find_first_not_of(kDirSeparator) == std::string_view::npos; }

// The directory above `dir`. A directory typed as a relative path may have nothing left to cut
// ("" is the current directory) or end in "." or "..": it goes up through "..".
std::string UpOneDir(std::string_view dir) {
  if (dir.empty()) return "../";
  std::string stripped = StripBackslash(dir);
  std::string_view last = std::string_view(stripped).substr(stripped.rfind(kDirSeparator) + 1);
  if (last == "." || last == "..") return JoinDir(dir, "..");
  return ParentDir(dir);
}

// A typed name or mask without a directory or drive part stands for one in the directory on
// screen; one with such a part is taken as typed.
std::string InDirOnScreen(const DirMenuState& state, const std::string& typed) {
  return HasPathPart(typed) ? typed : state.Dir + typed;
}

void Relist(DirMenuState& state, DirMenuView& view) {
  ReleaseList(state);
  ReloadList(state, view);
}

void ListSpec(DirMenuState& state, std::string spec, DirMenuView& view) {
  state.Spec = std::move(spec);
  SplitSpec(state);
  Relist(state, view);
}

void DrawWholeBox(DirMenuState& state, DirMenuView& view) {
  view.DrawFrame(state);
  view.DrawStatus(state);
  view.RedrawList(state);
}

// FirstShown and LastShown of the page that holds Current, counted in whole pages from the top;
// the last page is aligned so that the last entry's row is the bottom row when the list fills
// the box.
void FindPageOfCurrent(DirMenuState& state) {
  const int page = state.VisibleRows * state.Columns;
  state.FirstShown = 1;
  if (state.EntryCount == 0) {
    ComputeLastShown(state);
    return;
  }
  for (;;) {
    state.LastShown = state.FirstShown + page - 1;
    if (state.LastShown > state.EntryCount) {
      state.LastShown = state.EntryCount;
      if (state.EntryCount >= page) AlignLastPage(state);
    }
    if (state.FirstShown <= state.Current && state.Current <= state.LastShown) return;
    state.FirstShown += page;
  }
}

void PutHelpLine(int x, int row, std::string_view label, std::string_view text) {
  const DirMenuSettingsRecord& s = DirMenuSettings;
  label = label.substr(0, kLabelShown);
  PutText(x + 4, row, s.KeyFg, s.FrameBg, label);
  PutText(x + 7 + static_cast<int>(label.size()), row, s.FrameFg, s.FrameBg, text);
}

}  // namespace

void ChooseEntry(DirMenuState& state, DirMenuView& view) {
  const FileEntry* entry = EntryAt(state, state.Current);
  if (!entry) return;
  std::string name = EntryFileName(*entry);
  if (!IsDirectory(entry->Attr)) {
    state.Done = true;
    state.ResultName = state.Dir + name;
    return;
  }
  state.Dir = name == ".." ? UpOneDir(state.Dir) : JoinDir(state.Dir, name);
  if (DirMenuSettings.PickDirectory) {
    state.Done = true;
    state.ResultName = IsRoot(state.Dir) ? state.Dir : StripBackslash(state.Dir);
    return;
  }
  Relist(state, view);
}

void LeaveMenu(DirMenuState& state) {
  state.Done = true;
  state.ResultCode = kDirMenuEscaped;
  state.ResultName.clear();
}

std::string PromptFileName(DirMenuState& state, std::optional<char> first) {
  // The first character is a code page 437 code, as typed; the prompt's text is UTF-8.
  std::string text = first ? Cp437ToUtf8(std::string(1, *first)) : std::string();
  std::string_view title = first ? "  Enter filename (or Esc)  " : "  No files  - enter filename  ";
  if (!EditInPromptBox(state, title, &text)) return {};
  return text;
}

void TypeFileName(DirMenuState& state, KeyCode first, DirMenuView& view) {
  if (!DirMenuSettings.AllowTyping) return;
  std::string name = PromptFileName(state, static_cast<char>(first));
  if (name.empty()) return;
  if (EndsIn(name, ':')) name += "*.*";
  if (IsListing(name)) {
    ListSpec(state, InDirOnScreen(state, name), view);
    return;
  }
  state.ResultName = InDirOnScreen(state, name);
  state.Done = true;
}

NoFilesResult NoFilesPrompt(DirMenuState& state, DirMenuView& view) {
  std::string name = PromptFileName(state, std::nullopt);
  if (name.empty()) return NoFilesResult::kLeft;
  if (IsListing(name)) {
    ListSpec(state, InDirOnScreen(state, name), view);
    return NoFilesResult::kRetry;
  }
  if (HasPathPart(name)) return NoFilesResult::kRetry;  // a drive or directory without a file: asked again
  state.ResultName = state.Dir + name;
  return NoFilesResult::kChosen;
}

void BackUpToParent(DirMenuState& state, DirMenuView& view) {
  if (!DirMenuSettings.AllowDirChange || IsRoot(state.Dir)) return;
  state.Dir = UpOneDir(state.Dir);
  Relist(state, view);
}

void ChangeDirectory(DirMenuState& state, DirMenuView& view) {
  if (!DirMenuSettings.AllowDirChange) return;
  const std::string kept_dir = state.Dir, kept_mask = state.Mask;
  std::string spec = state.Dir + state.Mask;
  if (!EditInPromptBox(state, "  Directory of Files  ", &spec)) return;
  ListSpec(state, spec, view);
  if (state.EntryCount != 0) return;
  SoundTone(kFailedChangeHertz, kFailedChangeMilliseconds);
  state.Dir = kept_dir;
  state.Mask = kept_mask;
  Relist(state, view);
}

void ToggleFormat(DirMenuState& state, DirMenuView& view) {
  if (!DirMenuSettings.AllowFormatToggle) return;
  state.LongView = !state.LongView;
  state.Columns = state.LongView ? 1 : DirMenuSettings.ShortColumns;
  PutScreenCopyBack(*state.ScreenCopy);  // the old box goes
  view.ComputeLayout(state);
  state.ShortBottom = state.BoxBottom;
  if (state.Zoomed) ApplyZoom(state);
  FindPageOfCurrent(state);
  DrawWholeBox(state, view);
}

void ToggleZoom(DirMenuState& state, DirMenuView& view) {
  if (!DirMenuSettings.AllowZoom) return;
  const int zoom_bottom = DirMenuSettings.ZoomBottom;
  if (!state.Zoomed && !(state.BoxBottom < zoom_bottom && zoom_bottom <= WinScreenRows)) return;
  PutScreenCopyBack(*state.ScreenCopy);
  state.Zoomed = !state.Zoomed;
  ApplyZoom(state);
  ComputeLastShown(state);
  if (state.Current > state.LastShown) state.Current = state.LastShown;
  DrawWholeBox(state, view);
}

void ShowHelp(DirMenuState& state) {
  if (!DirMenuSettings.AllowHelp) return;
  const DirMenuSettingsRecord& s = DirMenuSettings;
  const DirMenuLabelsRecord& l = DirMenuLabels;
  const int x = BoxColumn(state);
  const int y = state.BoxTop + kHelpRows <= WinScreenRows ? state.BoxTop : (WinScreenRows - kHelpRows) / 2 - 1;
  ScreenUnderBox screen;
  if (!screen.Taken()) return;
  DrawFilledBox(x, y, x + kBoxWidth - 1, y + kHelpRows - 1, s.FrameFg, s.FrameBg, 1);

  std::string current = " Current: ";
  current += SortKeyText(state.SortKey);
  current += SortOrderText(state.Ascending);
  current += state.Zoomed ? " (Zoomed) " : " (not zoomed) ";
  PutTextCentred(x, x + kBoxWidth, y + kHelpRows - 1, s.KeyFg, s.FrameBg, current);

  if (s.AllowSort) {
    PutHelpLine(x, y + 2, l.DosLabel, "sort in native DOS order");
    PutHelpLine(x, y + 3, l.NameLabel, "sort alphabetically by file Name");
    PutHelpLine(x, y + 4, l.ExtLabel, "sort alphabetically by file Extension");
    PutHelpLine(x, y + 5, l.SizeLabel, "sort by file Size");
    PutHelpLine(x, y + 6, l.TimeLabel, "sort by date/Time of file");
    PutHelpLine(x, y + 7, l.OrderLabel, "sort in ascending or descending Order");
  } else {
    PutTextCentred(x, x + kBoxWidth, y + 3, s.FrameFg, s.FrameBg, "SORTING DISABLED");
  }
  if (s.AllowZoom) PutHelpLine(x, y + 9, l.ZoomLabel, "toggle long/short box size");
  if (s.AllowDirChange) {
    PutHelpLine(x, y + 11, l.ChangeLabel, "change to new drive/directory");
    PutHelpLine(x, y + 12, l.ParentLabel, "backup to parent directory");
  }
  PutTextCentred(x, x + kBoxWidth, y, s.FrameFg | kBlink, s.FrameBg, " press any key ... ");
  ReadKeyCode();
}
