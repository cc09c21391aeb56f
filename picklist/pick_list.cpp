/*
 * Shows a boxed list and lets the operator move a bar through it. PickLayout turns PickSettings
 * and the entries into a PickState, PickList draws it and then reads keys in a loop, and the
 * movement functions change the state and redraw what changed. The functions keep CurrentIndex
 * between TopIndex and the last visible index, since an entry's screen row is computed from its
 * distance to TopIndex. The globals are written when the loop ends, so a key hook still sees the
 * results of the previous call.
 */
#include "picklist/pick_list.h"

#include <algorithm>
#include <string_view>

#include "toolkit/screen.h"
#include "toolkit/text.h"
#include "toolkit/winkit.h"

PickSettingsRecord PickSettings;
KeyCode PickLastKey = 0;
std::vector<bool> PickTagged;
int PickChosen = 0;

namespace {

constexpr int kMaxEntryText = 80;
constexpr int kBoxExtraColumns = 6;  // two borders, two marks, the tag and the blank after it
constexpr KeyCode kUpArrow = 24;
constexpr KeyCode kDownArrow = 25;

// Gives a view into the caller's string, cut to Width. A negative Width counts as 0 and one above
// 80 as 80.
std::string_view EntryText(const PickState& s, int index) {
  std::string_view text = s.Entries[static_cast<size_t>(index - 1)];
  return text.substr(0, static_cast<size_t>(std::clamp(s.Width, 0, kMaxEntryText)));
}

int LastVisibleIndex(const PickState& s) { return s.TopIndex + s.VisibleRows - 1; }

void DrawPickEntry(const PickState& s, int index, bool highlighted) {
  const PickSettingsRecord& p = PickSettings;
  char tag = s.Tagged[static_cast<size_t>(index)] ? static_cast<char>(p.PickTagChar) : ' ';
  std::string text;
  text += highlighted ? static_cast<char>(p.PickLeftMark) : ' ';
  text += tag;
  text += ' ';
  text += FitLeft(EntryText(s, index), s.EntryWidth, ' ');
  text += highlighted ? static_cast<char>(p.PickRightMark) : ' ';
  ScreenAttr attr = highlighted ? ScreenAttrOf(p.PickBarFg, p.PickBarBg) : ScreenAttrOf(p.PickTextFg, p.PickTextBg);
  // The text fills the row between the borders. With BoxTop 1 and TopIndex 11, entry 13 lands on
  // row 1 + 1 + 13 - 11 = 4.
  PutAttrText(s.BoxLeft + 1, s.BoxTop + 1 + index - s.TopIndex, attr, text);
}

// An arrow on the right border, or the border itself back in its place. The border character is
// taken from the left side of the same row, as DrawBox drew it: the line table of DrawColumnLine
// differs from the box table for several styles (3, 4 and 6-9).
void DrawBorderMark(const PickState& s, int row, bool shown, KeyCode arrow) {
  ScreenAttr attr = ScreenAttrOf(PickSettings.PickBoxFg, PickSettings.PickBoxBg);
  uint8_t ch = shown ? arrow : ScreenCellAt(s.BoxLeft, row).Char;
  PutAttrText(s.BoxRight, row, attr, std::string(1, static_cast<char>(ch)));
}

void DrawPickMarks(const PickState& s) {
  if (!s.Scrolls) return;
  DrawBorderMark(s, s.BoxTop + 1, s.TopIndex > 1, kUpArrow);
  DrawBorderMark(s, s.BoxBottom - 1, LastVisibleIndex(s) < s.Count, kDownArrow);
}

void DrawPickPage(const PickState& s) {
  // CurrentIndex is 1 even without entries, so drawing the bar would reach past the end of Tagged
  // and Entries.
  if (s.Count == 0) return;
  for (int i = s.TopIndex; i <= LastVisibleIndex(s); ++i) DrawPickEntry(s, i, false);
  DrawPickEntry(s, s.CurrentIndex, true);
  DrawPickMarks(s);
}

void DrawPickBox(const PickState& s) {
  const PickSettingsRecord& p = PickSettings;
  DrawBox(s.BoxLeft, s.BoxTop, s.BoxRight, s.BoxBottom, p.PickBoxFg, p.PickBoxBg, p.PickBoxStyle);
  BlankArea(s.BoxLeft + 1, s.BoxTop + 1, s.BoxRight - 1, s.BoxBottom - 1, p.PickTextFg, p.PickTextBg);
}

// Moves the bar to `index` on the visible page, redrawing only the two entries concerned.
void MoveBarWithinPage(PickState& s, int index) {
  DrawPickEntry(s, s.CurrentIndex, false);
  s.CurrentIndex = index;
  DrawPickEntry(s, s.CurrentIndex, true);
}

// Takes the bar off before the index changes, then scrolls by one entry if the new index lies
// below the page. With ten rows and TopIndex 1, going from entry 10 to 11 makes TopIndex 2.
// Wrapping needs no change of TopIndex, because it happens only when the whole list is visible.
void MoveDown(PickState& s, bool wraps) {
  DrawPickEntry(s, s.CurrentIndex, false);
  if (s.CurrentIndex < s.Count) {
    ++s.CurrentIndex;
  } else if (!s.Scrolls && wraps) {
    s.CurrentIndex = 1;
  }
  if (s.CurrentIndex > LastVisibleIndex(s)) {
    ++s.TopIndex;
    DrawPickPage(s);
  } else {
    DrawPickEntry(s, s.CurrentIndex, true);
  }
}

void MoveUp(PickState& s, bool wraps) {
  DrawPickEntry(s, s.CurrentIndex, false);
  if (s.CurrentIndex > 1) {
    --s.CurrentIndex;
  } else if (!s.Scrolls && wraps) {
    s.CurrentIndex = s.Count;
  }
  if (s.CurrentIndex < s.TopIndex) {
    --s.TopIndex;
    DrawPickPage(s);
  } else {
    DrawPickEntry(s, s.CurrentIndex, true);
  }
}

// Moves the bar and the page up by the same number of rows, stopping at 1. With 25 entries in ten
// rows, entry 25 on top 16 becomes entry 15 on top 6. A list that does not scroll just sends the
// bar to its first entry.
void PageUp(PickState& s) {
  if (!s.Scrolls) {
    if (s.CurrentIndex > 1) MoveBarWithinPage(s, 1);
    return;
  }
  if (s.CurrentIndex > s.VisibleRows) {
    s.CurrentIndex -= s.VisibleRows;
    s.TopIndex = s.TopIndex > s.VisibleRows ? s.TopIndex - s.VisibleRows : 1;
  } else {
    s.CurrentIndex = 1;
    s.TopIndex = 1;
  }
  DrawPickPage(s);
}

void PageDown(PickState& s) {
  if (!s.Scrolls) {
    if (s.CurrentIndex < s.Count) MoveBarWithinPage(s, s.Count);
    return;
  }
  int last_page_top = s.Count - s.VisibleRows + 1;
  if (s.CurrentIndex + s.VisibleRows <= s.Count) {
    s.CurrentIndex += s.VisibleRows;
    // The sum is the last index the next page would show. With 25 entries in ten rows, top 1 gives
    // 20 and the page moves to 11; top 11 gives 30, so the page stops at 25 - 10 + 1 = 16 and
    // stays full.
    s.TopIndex = s.TopIndex + 2 * s.VisibleRows - 1 > s.Count ? last_page_top : s.TopIndex + s.VisibleRows;
  } else {
    s.CurrentIndex = s.Count;
    s.TopIndex = last_page_top;
  }
  DrawPickPage(s);
}

// The key actions; true when the key ends the list. Up and Down wrap round only when the whole
// list is visible, and the mouse movements never do.
bool ActOnKey(PickState& s, KeyCode key) {
  // Tested before the check for an empty list, so that an allowed Esc can end that one too.
  if (key == kKeyEsc || key == kMouseRightButton) return PickSettings.PickEscAllowed;
  if (s.Count == 0) return false;
  switch (key) {
    case kKeyDown: MoveDown(s, true); break;
    case kMouseDown: MoveDown(s, false); break;
    case kKeyUp: MoveUp(s, true); break;
    case kMouseUp: MoveUp(s, false); break;
    case kKeyHome:
      if (s.CurrentIndex != 1) {
        s.CurrentIndex = 1;
        s.TopIndex = 1;
        DrawPickPage(s);
      }
      break;
    case kKeyEnd:
      if (s.CurrentIndex != s.Count) {
        s.CurrentIndex = s.Count;
        // Comes out as 1 when the whole list is visible, since VisibleRows then equals Count.
        s.TopIndex = s.Count - s.VisibleRows + 1;
        DrawPickPage(s);
      }
      break;
    case kKeyPgUp: PageUp(s); break;
    case kKeyPgDn: PageDown(s); break;
    default: break;
  }
  return false;
}

// A left click on a visible entry row inside the box puts the bar on that entry first.
void MoveBarToClickedEntry(PickState& s) {
  int column = KeyLastClick.Column, row = KeyLastClick.Row;
  if (column <= s.BoxLeft || column >= s.BoxRight) return;
  if (row <= s.BoxTop || row > s.BoxTop + s.VisibleRows) return;
  // With TopIndex 1 and BoxTop 1, a click on row 4 gives entry 1 + 4 - 1 - 1 = 3.
  int index = s.TopIndex + row - s.BoxTop - 1;
  if (index != s.CurrentIndex) MoveBarWithinPage(s, index);
}

}  // namespace

void PickStart() {
  // Replaces the whole record, so key sets, hook and layout values set by a caller are lost too.
  // VideoSegment must be set before this call.
  PickSettings = PickSettingsRecord{};
  if (VideoSegment != kColourSegment) {
    PickSettings.PickBoxFg = 15;
    PickSettings.PickBoxBg = 0;
    PickSettings.PickTextBg = 0;
    PickSettings.PickTextFg = 7;
    PickSettings.PickBarFg = 15;
    PickSettings.PickBarBg = 0;
  }
}

PickState PickLayout(std::span<const std::string> entries, int width) {
  const PickSettingsRecord& p = PickSettings;
  PickState s;
  s.Entries = entries;
  s.Width = width;
  s.Count = static_cast<int>(entries.size());
  s.Tagged.assign(static_cast<size_t>(s.Count) + 1, false);

  s.EntryWidth = p.PickEntryWidth;
  if (s.EntryWidth == 0) {
    int longest = 0;
    // Measures the texts after the cut to Width, so an overlong entry cannot widen the box.
    for (int i = 1; i <= s.Count; ++i) longest = std::max(longest, static_cast<int>(EntryText(s, i).size()));
    s.EntryWidth = longest + 1;
  }
  s.EntryWidth = std::clamp(s.EntryWidth, 1, kScreenColumns - kBoxExtraColumns);
  int box_width = s.EntryWidth + kBoxExtraColumns;

  s.VisibleRows = std::min(p.PickRows != 0 ? p.PickRows : 10, s.Count);
  if (p.PickColumn == 0) {
    s.BoxLeft = (kScreenColumns - box_width) / 2;
  } else if (p.PickColumnIsLeft) {
    s.BoxLeft = p.PickColumn;
  } else {
    s.BoxLeft = p.PickColumn - box_width + 1;
  }
  s.BoxLeft = std::clamp(s.BoxLeft, 1, kScreenColumns - box_width + 1);
  s.BoxRight = s.BoxLeft + box_width - 1;

  s.BoxTop = std::max(1, std::min(p.PickTopRow != 0 ? p.PickTopRow : 7, WinScreenRows - 2));
  // With top row 20, ten entries wanted and 25 screen rows, the bottom border would fall on row
  // 31; it goes to row 25 instead and 25 - 20 - 1 = 4 entries stay visible.
  if (s.BoxTop + s.VisibleRows + 1 > WinScreenRows) {
    s.BoxBottom = WinScreenRows;
    s.VisibleRows = s.BoxBottom - s.BoxTop - 1;
  } else {
    s.BoxBottom = s.BoxTop + s.VisibleRows + 1;
  }
  // Has to follow the cut above, which can turn a fully visible list into a scrolling one.
  s.Scrolls = s.VisibleRows < s.Count;
  return s;
}

void PickList(std::span<const std::string> entries, int width) {
  PickState s = PickLayout(entries, width);
  DrawPickBox(s);
  DrawPickPage(s);
  KeyCode key;
  for (;;) {
    key = ReadKeyCode();
    // Runs before the key is looked at, so a changed code counts in the tests below and in
    // PickLastKey.
    PickSettings.PickKeyHook(key, s.CurrentIndex);
    // Comes before the end-key test: when the left button is an end key, the clicked entry is
    // already the current one as the loop ends.
    if (key == kMouseLeftButton && s.Count > 0) MoveBarToClickedEntry(s);
    if (PickSettings.PickEndKeys[key]) break;
    if (key == 0) continue;
    // With tagging off the key falls through to ActOnKey and keeps its normal action.
    if (PickSettings.PickTagKeys[key] && PickSettings.PickTagEnabled) {
      if (s.Count > 0) {
        std::vector<bool>::reference tag = s.Tagged[static_cast<size_t>(s.CurrentIndex)];
        tag = !tag;
        DrawPickEntry(s, s.CurrentIndex, true);
      }
      continue;
    }
    if (ActOnKey(s, key)) break;
  }
  PickLastKey = key;
  PickTagged = s.Tagged;
  PickChosen = s.Count > 0 ? s.CurrentIndex : 0;
}
