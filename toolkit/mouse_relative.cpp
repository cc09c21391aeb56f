#include "toolkit/mouse_relative.h"

#include <algorithm>

namespace {

using Action = MouseReport::Action;

constexpr int kRowThreshold = 1;

bool OneButtonHeld(const RelativeMouse& mouse) { return mouse.left_down != mouse.right_down; }

KeyCode HeldButtonCode(const RelativeMouse& mouse) {
  return mouse.left_down ? kMouseLeftButton : kMouseRightButton;
}

// Where the pointer is and which buttons are down after `report`; true for a press of the left or
// the right button.
bool NoteReport(RelativeMouse* mouse, const MouseReport& report, ClickCell* last_click) {
  mouse->pointer_known = true;
  mouse->column = report.column;
  mouse->row = report.row;
  switch (report.action) {
    case Action::kPress:
      if (report.button == 0) {
        mouse->left_down = true;
        *last_click = {report.column, report.row};
      }
      if (report.button == 2) mouse->right_down = true;
      return report.button == 0 || report.button == 2;
    case Action::kRelease:  // the old report form does not say which button: then all are up
      if (report.button == 0 || report.button == -1) mouse->left_down = false;
      if (report.button == 2 || report.button == -1) mouse->right_down = false;
      break;
    case Action::kMotion:
      if (report.button == -1) mouse->left_down = mouse->right_down = false;
      break;
    default: break;
  }
  return false;
}

}  // namespace

void MouseBeginRead(RelativeMouse* mouse) {
  mouse->centre_known = mouse->pointer_known;
  mouse->centre_column = mouse->column;
  mouse->centre_row = mouse->row;
}

std::optional<KeyCode> MouseOnReport(RelativeMouse* mouse, const MouseReport& report, int column_threshold,
                                     int64_t now_ms, ClickCell* last_click) {
  const bool pressed = NoteReport(mouse, report, last_click);
  if (!mouse->centre_known) {  // the first report ever only tells where the pointer is
    MouseBeginRead(mouse);
  }
  if (report.action == Action::kWheelUp) return kMouseUp;
  if (report.action == Action::kWheelDown) return kMouseDown;
  const int down = mouse->row - mouse->centre_row;
  const int right = mouse->column - mouse->centre_column;
  std::optional<KeyCode> code;
  if (down > kRowThreshold)
    code = kMouseDown;
  else if (-down > kRowThreshold)
    code = kMouseUp;
  else if (right > column_threshold)
    code = kMouseRight;
  else if (-right > column_threshold)
    code = kMouseLeft;
  if (pressed && OneButtonHeld(*mouse)) {
    // A click's 200 ms pass also when a move took its place: the click is lost then, and a button
    // still held gives its code only once they are over.
    mouse->button_due_ms = now_ms + kMouseRepeatMs;
    if (!code) code = HeldButtonCode(*mouse);
  }
  return code;
}

void MouseNoteEarlierReport(RelativeMouse* mouse, const MouseReport& report, int64_t now_ms, ClickCell* last_click) {
  if (NoteReport(mouse, report, last_click)) mouse->button_due_ms = now_ms;
}

int MouseRepeatDelay(const RelativeMouse& mouse, int64_t now_ms) {
  if (!OneButtonHeld(mouse)) return -1;
  return static_cast<int>(std::clamp<int64_t>(mouse.button_due_ms - now_ms, 0, kMouseRepeatMs));
}

KeyCode MouseTakeRepeat(RelativeMouse* mouse, int64_t now_ms) {
  mouse->button_due_ms = now_ms + kMouseRepeatMs;
  return HeldButtonCode(*mouse);
}
