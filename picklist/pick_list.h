// picklist/pick_list.h: a boxed, scrollable list of short texts from which the operator chooses one
// entry with the keys and the mouse, optionally tagging entries. PickList draws over the screen and
// leaves its box there (nothing is saved or restored); it never ends the program and reports only
// through PickLastKey, PickTagged and PickChosen. Layout, colours, marks and key sets come from
// PickSettings, which PickStart fills and a caller changes before a call.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "toolkit/keys.h"

struct PickSettingsRecord {
  int PickColumn = 0;              // 0: the box is centred; otherwise its left or right border column
  int PickTopRow = 0;              // row of the top border; 0 means row 7
  bool PickColumnIsLeft = true;    // PickColumn names the left border (true) or the right one
  int PickRows = 0;                // visible entries; 0 means 10
  int PickEntryWidth = 0;          // width of the text column; 0: the longest entry's length + 1
  bool PickEscAllowed = true;      // Esc and the right mouse button end the list
  int PickBoxStyle = 1;
  uint8_t PickBoxFg = 14, PickBoxBg = 1;    // border and scroll marks
  uint8_t PickTextBg = 1, PickTextFg = 7;   // entries and the inside of the box
  uint8_t PickBarFg = 15, PickBarBg = 4;    // the highlighted entry
  uint8_t PickLeftMark = 16;       // ends of the highlighted entry: a right- and a left-pointing triangle
  uint8_t PickRightMark = 17;
  uint8_t PickTagChar = 251;       // shown before a tagged entry: a check mark
  bool PickTagEnabled = true;
  KeySet PickEndKeys = KeySet().set(kKeyEnter);
  KeySet PickTagKeys = KeySet().set(kKeySpace);
  // Called after every key with the code (which it may change) and the highlighted index.
  std::function<void(KeyCode& key, int current_index)> PickKeyHook = [](KeyCode&, int) {};
};
extern PickSettingsRecord PickSettings;

// Results of the last PickList call.
extern KeyCode PickLastKey;            // the code that ended the list, after PickKeyHook had its say
extern std::vector<bool> PickTagged;   // Count + 1 flags; index 0 is unused
extern int PickChosen;                 // the highlighted index, 1..Count (also after Esc); 0 for no entries

// Fills PickSettings with its defaults: the colours above on a colour screen, white, light grey and
// white on black when VideoSegment is the monochrome one.
void PickStart();

// The state of one call. Columns and rows are 1-based screen cells; indexes are 1-based.
struct PickState {
  std::span<const std::string> Entries;
  int Width = 0;  // the declared maximum length of an entry; longer texts are cut to it
  int Count = 0;
  int BoxLeft = 0, BoxTop = 0, BoxRight = 0, BoxBottom = 0;
  int EntryWidth = 0;
  int VisibleRows = 0;
  int TopIndex = 1;
  int CurrentIndex = 1;
  bool Scrolls = false;
  std::vector<bool> Tagged;  // Count + 1 flags; index 0 is unused
};

// Where the box goes and how many entries it shows, from PickSettings, the entries and
// WinScreenRows. The box is kept on the screen: the text column is at most 74 wide, a box that
// would pass column 1 or 80 is moved inside, and the top row leaves room for one entry.
PickState PickLayout(std::span<const std::string> entries, int width);

// Shows `entries` (any number; entry i is entries[i - 1], taken with at most `width` and at most
// 80 characters) until an end key, or Esc / the right button when PickEscAllowed, then sets the
// results. A left click on an entry row first moves the bar there (KeyLastClick holds the cell).
// With no entries only the empty box is shown and only an end key or an allowed Esc ends it.
// The entries must stay in place during the call.
void PickList(std::span<const std::string> entries, int width);
