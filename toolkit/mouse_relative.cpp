#include "toolkit/mouse_relative.h"

#include <algorithm>

namespace {

using Action = MouseReport::ActionKind;

constexpr int kRowThreshold = 1;

bool OneButtonHeld(const RelativeMouse& mouse) { return mouse.LeftDown != mouse.RightDown; }

KeyCode HeldButtonCode(const RelativeMouse& mouse) {
  return mouse.LeftDown ? kMouseLeftButton : kMouseRightButton;
}

enum class Press { kNone, kCounted, kSwallowed };

// Where the pointer is and which buttons are down after `report`, and whether it pressed the left
// or the right button in a way that counts.
Press NoteReport(RelativeMouse* mouse, const MouseReport& report, int64_t now_ms, ClickCell* last_click) {
  mouse->PointerKnown = true;
  mouse->Column = report.Column;
  mouse->Row = report.Row;
  switch (report.Action) {
    case Action::kPress: {
      if (report.Button != 0 && report.Button != 2) return Press::kNone;
      const bool left = report.Button == 0;
      (left ? mouse->LeftDown : mouse->RightDown) = true;
      std::optional<int64_t>& clicked_ms = left ? mouse->LeftClickMs : mouse->RightClickMs;
      if (clicked_ms && now_ms - *clicked_ms < kMouseRepeatMs) return Press::kSwallowed;
      clicked_ms = now_ms;
      if (left) *last_click = {report.Column, report.Row};
      return Press::kCounted;
    }
    case Action::kRelease:  // the old report form does not say which button: then all are up
      if (report.Button == 0 || report.Button == -1) mouse->LeftDown = false;
      if (report.Button == 2 || report.Button == -1) mouse->RightDown = false;
      break;
    case Action::kMotion:
      if (report.Button == -1) mouse->LeftDown = mouse->RightDown = false;
      break;
    default: break;
  }
  return Press::kNone;
}

}  // namespace

void MouseBeginRead(RelativeMouse* mouse) {
  mouse->CentreKnown = mouse->PointerKnown;
  mouse->CentreColumn = mouse->Column;
  mouse->CentreRow = mouse->Row;
}

std::optional<KeyCode> MouseOnReport(RelativeMouse* mouse, const MouseReport& report, int column_threshold,
                                     int64_t now_ms, ClickCell* last_click) {
  const Press press = NoteReport(mouse, report, now_ms, last_click);
  if (!mouse->CentreKnown) {  // the first report ever only tells where the pointer is
    MouseBeginRead(mouse);
  }
  // A held button repeats 200 ms after its last press, also a swallowed one, so that a second
  // click held a little longer does not choose again.
  if (press != Press::kNone) mouse->ButtonDueMs = now_ms + kMouseRepeatMs;
  if (press == Press::kCounted && OneButtonHeld(*mouse)) return HeldButtonCode(*mouse);
  if (press == Press::kSwallowed) return std::nullopt;
  if (report.Action == Action::kWheelUp) return kMouseUp;
  if (report.Action == Action::kWheelDown) return kMouseDown;
  const int down = mouse->Row - mouse->CentreRow;
  const int right = mouse->Column - mouse->CentreColumn;
  if (down > kRowThreshold) return kMouseDown;
  if (-down > kRowThreshold) return kMouseUp;
  if (right > column_threshold) return kMouseRight;
  if (-right > column_threshold) return kMouseLeft;
  return std::nullopt;
}

void MouseNoteEarlierReport(RelativeMouse* mouse, const MouseReport& report, int64_t now_ms, ClickCell* last_click) {
  switch (NoteReport(mouse, report, now_ms, last_click)) {
    case Press::kCounted: mouse->ButtonDueMs = now_ms; break;  // still held: its code at once
    case Press::kSwallowed: mouse->ButtonDueMs = now_ms + kMouseRepeatMs; break;
    case Press::kNone: break;
  }
}

int MouseRepeatDelay(const RelativeMouse& mouse, int64_t now_ms) {
  if (!OneButtonHeld(mouse)) return -1;
  return static_cast<int>(std::clamp<int64_t>(mouse.ButtonDueMs - now_ms, 0, kMouseRepeatMs));
}

KeyCode MouseTakeRepeat(RelativeMouse* mouse, int64_t now_ms) {
  mouse->ButtonDueMs = now_ms + kMouseRepeatMs;
  return HeldButtonCode(*mouse);
}
