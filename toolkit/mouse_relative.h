// toolkit/mouse_relative.h: the terminal's absolute mouse reports as the relative mouse of the
// key reader. At each read the pointer's last reported cell is the centre, and what the mouse did
// before the read only sets where the pointer and the buttons are; a move of two rows or
// more (up or down first), or of more than the column threshold, gives 128-131; a press of one
// button alone gives 133 (left) or 132 (right) wherever the pointer was before, so a click acts
// on the cell it is on; both buttons together give no button code. A press of a button less than
// 200 ms after its last click is swallowed (the second half of a double-click). A button held
// down gives its code again every 200 ms; the wheel gives 128 (up) and 129 (down).
// Pure: the caller passes the time in milliseconds.
#pragma once

#include <cstdint>
#include <optional>

#include "toolkit/key_codes.h"
#include "toolkit/key_decode.h"

constexpr int kMouseRepeatMs = 200;

struct RelativeMouse {
  bool PointerKnown = false;
  int Column = 0, Row = 0;  // the last reported cell
  bool CentreKnown = false;
  int CentreColumn = 0, CentreRow = 0;
  bool LeftDown = false, RightDown = false;
  int64_t ButtonDueMs = 0;  // when a held button gives its code again
  std::optional<int64_t> LeftClickMs, RightClickMs;  // the last press that counted
};

// A read begins: the last reported cell becomes the centre.
void MouseBeginRead(RelativeMouse* mouse);
// The code of one report, if it gives one. A left press that counts is kept in `last_click`.
std::optional<KeyCode> MouseOnReport(RelativeMouse* mouse, const MouseReport& report, int column_threshold,
                                     int64_t now_ms, ClickCell* last_click);
// A report the terminal sent before the read began: it only says where the pointer and the buttons
// are now (a move or a click made while no read waited gives no code); a button pressed then and
// still held gives its code at once. Not for the wheel, whose turns count as keys do.
void MouseNoteEarlierReport(RelativeMouse* mouse, const MouseReport& report, int64_t now_ms, ClickCell* last_click);
// Milliseconds until a button held alone gives its code again (0: now), -1 when none is held.
int MouseRepeatDelay(const RelativeMouse& mouse, int64_t now_ms);
// The held button's code, when MouseRepeatDelay said 0.
KeyCode MouseTakeRepeat(RelativeMouse* mouse, int64_t now_ms);
