/*
 * Computes where the menu's box stands and paints it from the settings and the menu state.
 * ComputeLayout fixes the edges first, and the drawing functions take their coordinates from them.
 * DrawFrame blanks and borders the box, DrawStatus then fills the header and path, and RedrawList
 * paints the entries with the bar last. A separator row equal to the top row means that there is
 * no header area, and the drawing code tests that instead of the setting. Names and paths are
 * turned into code page 437 before they are measured, so that one byte is one screen cell.
 */
#include "dirmenu/dir_box.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "dirmenu/dir_menu_settings.h"
#include "dirmenu/entry_format.h"
#include "dirmenu/file_list.h"
#include "platform/cp437.h"
#include "toolkit/screen.h"
#include "toolkit/text.h"
#include "toolkit/winkit.h"

namespace {

constexpr std::string_view kEnterSymbol = "\x11\xD9";  // a left triangle and a corner: Enter
constexpr char kPathCut = '\x11';
constexpr std::string_view kNameCut = "...";

// ComputeLayout may drop the header for lack of room even when ShowHeader is set, so the rows
// decide here.
bool HasHeader(const DirMenuState& state) { return state.SeparatorRow > state.BoxTop; }

// The style DrawFrame draws the border in: 5-9 are 0-4 with a shadow.
int BorderStyle(int frame_style) { return frame_style >= 5 && frame_style <= 9 ? frame_style - 5 : frame_style; }

// The separator's ends where it meets the border, by the border's style.
void JunctionsOf(int style, char* left, char* right) {
  // DrawFrame passes FrameStyle unreduced, so styles 6 to 9 are listed beside 1 to 4. Styles
  // without a line border get blank ends.
  switch (style) {
    case 1: case 6: *left = '\xC3'; *right = '\xB4'; break;
    case 2: case 7: *left = '\xCC'; *right = '\xB9'; break;
    case 3: case 8: *left = '\xC7'; *right = '\xB6'; break;
    case 4: case 9: *left = '\xC6'; *right = '\xB5'; break;
    default: *left = *right = ' '; break;
  }
}

void PutFrameText(int column, int row, std::string_view text) {
  PutText(column, row, DirMenuSettings.FrameFg, DirMenuSettings.FrameBg, text);
}

void PutKeyText(int column, int row, std::string_view text) {
  PutText(column, row, DirMenuSettings.KeyFg, DirMenuSettings.FrameBg, text);
}

// The entry's text as the list shows it: one blank, the formatted entry, one blank.
void PutEntry(const DirMenuState& state, int i, const FileEntry& entry, bool bar) {
  const DirMenuSettingsRecord& s = DirMenuSettings;
  int foreground = bar ? s.BarFg : IsDirectory(entry.Attr) ? s.DirFg : s.FileFg;
  int background = bar ? s.BarBg : s.ListBg;
  PutText(EntryColumn(state, i), EntryRow(state, i), foreground, background,
          " " + FormatEntry(entry, state.LongView) + " ");
}

// The bottom border as DrawFrame draws it and, when the list shows the entry under the bar cut,
// its whole name on it, placed as the path is on the top border.
void ShowBarName(const DirMenuState& state, const FileEntry& entry) {
  const DirMenuSettingsRecord& s = DirMenuSettings;
  // The line is drawn first in any case, which wipes the name left by the previous bar position.
  // The corners lie outside its range and stay.
  DrawRowLine(state.BoxLeft + 1, state.BoxRight - 1, state.BoxBottom, s.FrameFg, s.FrameBg,
              BorderStyle(s.FrameStyle));
  std::string whole = Utf8ToCp437(EntryFileName(entry));
  if (whole == ShownName(entry)) return;
  // The long box is 54 wide, so a name gets 52 cells, from BoxLeft + 2 up to the last cell before
  // the corner.
  PutFrameText(state.BoxLeft + 2, state.BoxBottom, BorderNameText(whole, state.BoxRight - state.BoxLeft - 2));
}

// Both the range and the lookup are checked, so a call for an entry off the page, or one that
// EntryAt does not find, draws nothing.
void DrawShown(const DirMenuState& state, int i, bool bar) {
  if (i < state.FirstShown || i > state.LastShown) return;
  const FileEntry* entry = EntryAt(state, i);
  if (!entry) return;
  PutEntry(state, i, *entry, bar);
  if (bar) ShowBarName(state, *entry);
}

void DrawFullHeader(const DirMenuState& state) {
  const DirMenuSettingsRecord& s = DirMenuSettings;
  const int left = state.BoxLeft, right = state.BoxRight, top = state.BoxTop;
  // Clears the path row too, so ShowPath has to run after this.
  BlankArea(left + 1, top + 1, right - 1, state.SeparatorRow - 1, s.FrameFg, s.FrameBg);

  PutFrameText(left + 2, top + 3, "Matching files: ");
  PutFrameText(left + 18, top + 3, LongToText(state.EntryCount - state.DirCount));
  std::string total = "Total bytes: " + LongToText(state.TotalBytes);
  // Right-aligned: the last digit falls on right - 2, which leaves one blank before the border.
  PutFrameText(right - static_cast<int>(total.size()) - 1, top + 3, total);

  if (s.AllowHelp) {
    std::string help_label = DirMenuLabels.HelpLabel.substr(0, kHelpLabelShown);
    PutKeyText(left + 2, top + 1, help_label);
    PutFrameText(left + 3 + static_cast<int>(help_label.size()), top + 1, "Help");
  }
  std::string format_label = DirMenuLabels.FormatLabel.substr(0, kLabelShown);
  const int format_length = static_cast<int>(format_label.size());
  // Centres the Enter hint with an allowance for the format label. In a box from 13 to 67 with a
  // label of 5 characters, x is 12 + 27 - 6 = 33, and the toggle hint below starts at 67 - 5 - 8 =
  // 54.
  int x = left - 1 + (right - left) / 2 - (format_length + 7) / 2;
  PutKeyText(x, top + 1, kEnterSymbol);
  PutFrameText(x + 3, top + 1, "Select");
  if (s.AllowFormatToggle) {
    x = right - format_length - 8;
    PutKeyText(x, top + 1, format_label);
    PutFrameText(x + 1 + format_length, top + 1, "Toggle");
  }
}

// One or two short columns leave no room for the hints and the total: Enter, the file count.
void DrawCompactHeader(const DirMenuState& state) {
  // Clears nothing itself and counts on the blank header area that DrawFrame leaves.
  const int left = state.BoxLeft, top = state.BoxTop;
  PutKeyText(left + 2, top + 1, kEnterSymbol);
  PutFrameText(left + 5, top + 1, "Select");
  PutFrameText(left + 2, top + 3, "Files: ");
  PutFrameText(left + 9, top + 3, LongToText(state.EntryCount - state.DirCount));
}

}  // namespace

std::string BorderNameText(std::string_view name, int width) {
  const size_t room = static_cast<size_t>(std::max(width, 0));
  if (name.size() <= room) return std::string(name);
  // With room for no more than the dots, the plain start of the name says more than dots alone.
  if (room <= kNameCut.size()) return std::string(name.substr(0, room));
  // For 13 characters in a width of 12, kept is 9 and tail is 4: five from the start, the dots,
  // four from the end.
  const size_t kept = room - kNameCut.size(), tail = kept / 2;
  return std::string(name.substr(0, kept - tail)) + std::string(kNameCut) +
         std::string(name.substr(name.size() - tail));
}

void ComputeLayout(DirMenuState& state) {
  const DirMenuSettingsRecord& s = DirMenuSettings;
  // Five short columns give 5 * 14 + 1 = 71. The width is the distance between the two borders, so
  // the box covers one column more.
  const int width = state.LongView ? kLongBoxWidth : s.ShortColumns * kShortEntryWidth + 1;
  if (s.LeftColumn >= 1 && s.LeftColumn <= kScreenColumns)
    state.BoxLeft = std::min<int>(s.LeftColumn, kScreenColumns - width);
  else
    state.BoxLeft = (kScreenColumns - width) / 2;
  state.BoxRight = state.BoxLeft + width;

  // Values outside the accepted ranges, zero among them, select the defaults: 8 list rows and top
  // row 5.
  state.VisibleRows = s.ListRows >= 1 && s.ListRows <= 23 ? s.ListRows : 8;
  state.BoxTop = s.TopRow >= 1 && s.TopRow <= WinScreenRows - 2 ? s.TopRow : 5;
  // The header takes four rows above the separator. On 25 rows with top row 22 the test is 26 <
  // 23, so the header is dropped.
  const bool header = s.ShowHeader && state.BoxTop + 4 < WinScreenRows - 2;
  state.SeparatorRow = header ? state.BoxTop + 4 : state.BoxTop;
  state.BoxBottom = state.SeparatorRow + state.VisibleRows + 1;
  // Moves the box up and keeps its list rows. With 25 screen rows, 19 list rows and top row 5 the
  // bottom would be 29; it becomes 25, the separator 25 - 19 - 1 = 5 and the top 1.
  if (state.BoxBottom > WinScreenRows) {
    state.BoxBottom = WinScreenRows;
    state.SeparatorRow = state.BoxBottom - state.VisibleRows - 1;
    state.BoxTop = header ? state.SeparatorRow - 4 : state.SeparatorRow;
  }
}

void ApplyZoom(DirMenuState& state) {
  // Only the bottom edge moves; the separator stays. ShortBottom must therefore hold the unzoomed
  // bottom before the first zoom. With the separator on 9, a bottom of 25 gives 15 rows and one of
  // 18 gives 8.
  state.BoxBottom = state.Zoomed ? DirMenuSettings.ZoomBottom : state.ShortBottom;
  state.VisibleRows = state.BoxBottom - state.SeparatorRow - 1;
}

void DrawFrame(const DirMenuState& state) {
  const DirMenuSettingsRecord& s = DirMenuSettings;
  const int left = state.BoxLeft, right = state.BoxRight, top = state.BoxTop, bottom = state.BoxBottom;
  if (HasHeader(state)) {
    BlankArea(left, top, right, state.SeparatorRow - 1, s.FrameFg, s.FrameBg);
    BlankArea(left, state.SeparatorRow, right, bottom, s.FileFg, s.ListBg);
  } else {
    BlankArea(left, top, right, bottom, s.FileFg, s.ListBg);
  }
  if (s.FrameStyle >= 5 && s.FrameStyle <= 9) {
    DrawBox(left, top, right, bottom, s.FrameFg, s.FrameBg, s.FrameStyle - 5);
    WinDrawShadow(left, top, right, bottom);  // only where the box leaves room for it
  } else {
    DrawBox(left, top, right, bottom, s.FrameFg, s.FrameBg, s.FrameStyle);
  }
  if (HasHeader(state)) {
    DrawRowLine(left + 1, right - 1, state.SeparatorRow, s.FrameFg, s.FrameBg, s.FrameStyle);
    char left_end, right_end;
    JunctionsOf(s.FrameStyle, &left_end, &right_end);
    // The junctions overwrite border cells that DrawBox has put down, so the separator must come
    // after the box.
    PutFrameText(left, state.SeparatorRow, std::string(1, left_end));
    PutFrameText(right, state.SeparatorRow, std::string(1, right_end));
  }
}

void ShowPath(const DirMenuState& state) {
  // Shown as the names are: UTF-8 as the code page 437 characters it names, so a cut counts them.
  std::string path = Utf8ToCp437(state.Dir + state.Mask);
  const int width = state.BoxRight - state.BoxLeft;
  const bool header = HasHeader(state);
  // A cut path ends next to the corner on the top border, one blank before the border in the header.
  const int kept = header ? width - 4 : width - 3;
  // In a box 54 wide, up to 52 characters fit. A longer path keeps its last 50 in the header or 51
  // on the border, plus the triangle.
  if (static_cast<int>(path.size()) > width - 2)
    path = kPathCut + path.substr(path.size() - static_cast<size_t>(kept));
  PutFrameText(state.BoxLeft + 2, header ? state.BoxTop + 2 : state.BoxTop, path);
}

void DrawStatus(const DirMenuState& state) {
  if (HasHeader(state)) {
    if (state.Columns < 3 && !state.LongView)
      DrawCompactHeader(state);
    else
      DrawFullHeader(state);
  }
  ShowPath(state);
}

int EntryRow(const DirMenuState& state, int i) {
  // Entries fill a row from left to right before the next one starts. With five columns,
  // FirstShown 6 and the separator on row 9, entry 12 is at offset 6: row 1 + 9 + 1 = 11, second
  // column. Columns must not be zero.
  return (i - state.FirstShown) / state.Columns + state.SeparatorRow + 1;
}

int EntryColumn(const DirMenuState& state, int i) {
  return (i - state.FirstShown) % state.Columns * kShortEntryWidth + state.BoxLeft + 1;
}

void DrawEntry(const DirMenuState& state, int i) { DrawShown(state, i, false); }
void DrawBar(const DirMenuState& state, int i) { DrawShown(state, i, true); }

void RedrawList(const DirMenuState& state) {
  const DirMenuSettingsRecord& s = DirMenuSettings;
  // Only the page that reaches the last entry can have a partly filled row, where names from the
  // page before would remain.
  if (state.Columns > 1 && state.LastShown == state.EntryCount)
    BlankArea(state.BoxLeft + 1, state.BoxBottom - 1, state.BoxRight - 1, state.BoxBottom - 1, s.FileFg,
              s.ListBg);
  // One walk along the list for the whole page instead of one from the list's end per entry.
  const FileEntry* entry = EntryAt(state, state.FirstShown);
  const int last = std::min(state.LastShown, state.EntryCount);
  for (int i = state.FirstShown; i <= last && entry; ++i) {
    // The current entry is left to DrawBar, which also renews the bottom border with its name.
    if (i != state.Current) PutEntry(state, i, *entry, false);
    // The links hold one fixed order, and a descending list follows them backwards.
    entry = state.Ascending ? entry->Next : entry->Prev;
  }
  DrawBar(state, state.Current);
}

void BlankList(const DirMenuState& state) {
  const DirMenuSettingsRecord& s = DirMenuSettings;
  BlankArea(state.BoxLeft + 1, state.SeparatorRow + 1, state.BoxRight - 1, state.BoxBottom - 1, s.FileFg,
            s.ListBg);
}

void ShowListMessage(const DirMenuState& state, std::string_view text, bool blink) {
  constexpr uint8_t kBlink = 0x80;
  PutText(state.BoxLeft + 2, state.SeparatorRow + 1, DirMenuSettings.FileFg | (blink ? kBlink : 0),
          DirMenuSettings.ListBg, text);
  ScreenFlush();
}
