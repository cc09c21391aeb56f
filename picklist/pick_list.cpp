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

std::string_view EntryText(const PickState& s, int index) {
  std::string_view text = s.entries[static_cast<size_t>(index - 1)];
  return text.substr(0, static_cast<size_t>(std::clamp(s.width, 0, kMaxEntryText)));
}

int LastVisibleIndex(const PickState& s) { return s.top_index + s.visible_rows - 1; }

void DrawPickEntry(const PickState& s, int index, bool highlighted) {
  const PickSettingsRecord& p = PickSettings;
  char tag = s.tagged[static_cast<size_t>(index)] ? static_cast<char>(p.PickTagChar) : ' ';
  std::string text;
  text += highlighted ? static_cast<char>(p.PickLeftMark) : ' ';
  text += tag;
  text += ' ';
  text += FitLeft(EntryText(s, index), s.entry_width, ' ');
  text += highlighted ? static_cast<char>(p.PickRightMark) : ' ';
  ScreenAttr attr = highlighted ? ScreenAttrOf(p.PickBarFg, p.PickBarBg) : ScreenAttrOf(p.PickTextFg, p.PickTextBg);
  PutAttrText(s.box_left + 1, s.box_top + 1 + index - s.top_index, attr, text);
}

// An arrow on the right border, or the border itself back in its place. The border character is
// taken from the left side of the same row, as DrawBox drew it: the line table of DrawColumnLine
// differs from the box table for several styles (3, 4 and 6-9).
void DrawBorderMark(const PickState& s, int row, bool shown, KeyCode arrow) {
  ScreenAttr attr = ScreenAttrOf(PickSettings.PickBoxFg, PickSettings.PickBoxBg);
  uint8_t ch = shown ? arrow : ScreenCellAt(s.box_left, row).ch;
  PutAttrText(s.box_right, row, attr, std::string(1, static_cast<char>(ch)));
}

void DrawPickMarks(const PickState& s) {
  if (!s.scrolls) return;
  DrawBorderMark(s, s.box_top + 1, s.top_index > 1, kUpArrow);
  DrawBorderMark(s, s.box_bottom - 1, LastVisibleIndex(s) < s.count, kDownArrow);
}

void DrawPickPage(const PickState& s) {
  if (s.count == 0) return;
  for (int i = s.top_index; i <= LastVisibleIndex(s); ++i) DrawPickEntry(s, i, false);
  DrawPickEntry(s, s.current_index, true);
  DrawPickMarks(s);
}

void DrawPickBox(const PickState& s) {
  const PickSettingsRecord& p = PickSettings;
  DrawBox(s.box_left, s.box_top, s.box_right, s.box_bottom, p.PickBoxFg, p.PickBoxBg, p.PickBoxStyle);
  BlankArea(s.box_left + 1, s.box_top + 1, s.box_right - 1, s.box_bottom - 1, p.PickTextFg, p.PickTextBg);
}

// Moves the bar to `index` on the visible page, redrawing only the two entries concerned.
void MoveBarWithinPage(PickState& s, int index) {
  DrawPickEntry(s, s.current_index, false);
  s.current_index = index;
  DrawPickEntry(s, s.current_index, true);
}

void MoveDown(PickState& s, bool wraps) {
  DrawPickEntry(s, s.current_index, false);
  if (s.current_index < s.count) {
    ++s.current_index;
  } else if (!s.scrolls && wraps) {
    s.current_index = 1;
  }
  if (s.current_index > LastVisibleIndex(s)) {
    ++s.top_index;
    DrawPickPage(s);
  } else {
    DrawPickEntry(s, s.current_index, true);
  }
}

void MoveUp(PickState& s, bool wraps) {
  DrawPickEntry(s, s.current_index, false);
  if (s.current_index > 1) {
    --s.current_index;
  } else if (!s.scrolls && wraps) {
    s.current_index = s.count;
  }
  if (s.current_index < s.top_index) {
    --s.top_index;
    DrawPickPage(s);
  } else {
    DrawPickEntry(s, s.current_index, true);
  }
}

void PageUp(PickState& s) {
  if (!s.scrolls) {
    if (s.current_index > 1) MoveBarWithinPage(s, 1);
    return;
  }
  if (s.current_index > s.visible_rows) {
    s.current_index -= s.visible_rows;
    s.top_index = s.top_index > s.visible_rows ? s.top_index - s.visible_rows : 1;
  } else {
    s.current_index = 1;
    s.top_index = 1;
  }
  DrawPickPage(s);
}

void PageDown(PickState& s) {
  if (!s.scrolls) {
    if (s.current_index < s.count) MoveBarWithinPage(s, s.count);
    return;
  }
  int last_page_top = s.count - s.visible_rows + 1;
  if (s.current_index + s.visible_rows <= s.count) {
    s.current_index += s.visible_rows;
    s.top_index = s.top_index + 2 * s.visible_rows - 1 > s.count ? last_page_top : s.top_index + s.visible_rows;
  } else {
    s.current_index = s.count;
    s.top_index = last_page_top;
  }
  DrawPickPage(s);
}

// The key actions; true when the key ends the list. Up and Down wrap round only when the whole
// list is visible, and the mouse movements never do.
bool ActOnKey(PickState& s, KeyCode key) {
  if (key == kKeyEsc || key == kMouseRightButton) return PickSettings.PickEscAllowed;
  if (s.count == 0) return false;
  switch (key) {
    case kKeyDown: MoveDown(s, true); break;
    case kMouseDown: MoveDown(s, false); break;
    case kKeyUp: MoveUp(s, true); break;
    case kMouseUp: MoveUp(s, false); break;
    case kKeyHome:
      if (s.current_index != 1) {
        s.current_index = 1;
        s.top_index = 1;
        DrawPickPage(s);
      }
      break;
    case kKeyEnd:
      if (s.current_index != s.count) {
        s.current_index = s.count;
        s.top_index = s.count - s.visible_rows + 1;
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
  int column = KeyLastClick.column, row = KeyLastClick.row;
  if (column <= s.box_left || column >= s.box_right) return;
  if (row <= s.box_top || row > s.box_top + s.visible_rows) return;
  int index = s.top_index + row - s.box_top - 1;
  if (index != s.current_index) MoveBarWithinPage(s, index);
}

}  // namespace

void PickStart() {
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
  s.entries = entries;
  s.width = width;
  s.count = static_cast<int>(entries.size());
  s.tagged.assign(static_cast<size_t>(s.count) + 1, false);

  s.entry_width = p.PickEntryWidth;
  if (s.entry_width == 0) {
    int longest = 0;
    for (int i = 1; i <= s.count; ++i) longest = std::max(longest, static_cast<int>(EntryText(s, i).size()));
    s.entry_width = longest + 1;
  }
  s.entry_width = std::clamp(s.entry_width, 1, kScreenColumns - kBoxExtraColumns);
  int box_width = s.entry_width + kBoxExtraColumns;

  s.visible_rows = std::min(p.PickRows != 0 ? p.PickRows : 10, s.count);
  if (p.PickColumn == 0) {
    s.box_left = (kScreenColumns - box_width) / 2;
  } else if (p.PickColumnIsLeft) {
    s.box_left = p.PickColumn;
  } else {
    s.box_left = p.PickColumn - box_width + 1;
  }
  s.box_left = std::clamp(s.box_left, 1, kScreenColumns - box_width + 1);
  s.box_right = s.box_left + box_width - 1;

  s.box_top = std::max(1, std::min(p.PickTopRow != 0 ? p.PickTopRow : 7, WinScreenRows - 2));
  if (s.box_top + s.visible_rows + 1 > WinScreenRows) {
    s.box_bottom = WinScreenRows;
    s.visible_rows = s.box_bottom - s.box_top - 1;
  } else {
    s.box_bottom = s.box_top + s.visible_rows + 1;
  }
  s.scrolls = s.visible_rows < s.count;
  return s;
}

void PickList(std::span<const std::string> entries, int width) {
  PickState s = PickLayout(entries, width);
  DrawPickBox(s);
  DrawPickPage(s);
  KeyCode key;
  for (;;) {
    key = ReadKeyCode();
    PickSettings.PickKeyHook(key, s.current_index);
    if (key == kMouseLeftButton && s.count > 0) MoveBarToClickedEntry(s);
    if (PickSettings.PickEndKeys[key]) break;
    if (key == 0) continue;
    if (PickSettings.PickTagKeys[key] && PickSettings.PickTagEnabled) {
      if (s.count > 0) {
        std::vector<bool>::reference tag = s.tagged[static_cast<size_t>(s.current_index)];
        tag = !tag;
        DrawPickEntry(s, s.current_index, true);
      }
      continue;
    }
    if (ActOnKey(s, key)) break;
  }
  PickLastKey = key;
  PickTagged = s.tagged;
  PickChosen = s.count > 0 ? s.current_index : 0;
}
