#include "toolkit/mouse_relative.h"

#include <gtest/gtest.h>

namespace {

using Action = MouseReport::ActionKind;

MouseReport At(int column, int row, Action action = Action::kMotion, int button = -1) {
  MouseReport r;
  r.Action = action;
  r.Button = button;
  r.Column = column;
  r.Row = row;
  return r;
}

class RelativeMouseTest : public ::testing::Test {
 protected:
  // A mouse whose pointer was last seen at the centre cell, at the start of a read.
  void SetUp() override {
    MouseOnReport(&mouse, At(40, 13), threshold, 0, &click);
    MouseBeginRead(&mouse);
  }
  int Code(const MouseReport& report, int64_t now = 0) {
    return MouseOnReport(&mouse, report, threshold, now, &click).value_or(0);
  }
  RelativeMouse mouse;
  ClickCell click;
  int threshold = 3;
};

TEST_F(RelativeMouseTest, FirstReportOnlyPlacesThePointer) {
  RelativeMouse fresh;
  EXPECT_FALSE(MouseOnReport(&fresh, At(70, 2), 3, 0, &click));
  EXPECT_EQ(-1, MouseRepeatDelay(fresh, 0));  // nothing held
}

TEST_F(RelativeMouseTest, MovesBeyondTheThresholds) {
  const struct {
    int column, row, threshold, want;
  } kCases[] = {
      {40, 12, 3, 0},                // one row up: inside the tolerance
      {40, 14, 3, 0},
      {40, 11, 3, kMouseUp},         // two rows
      {40, 15, 3, kMouseDown},
      {43, 13, 3, 0},                // three columns with the running threshold
      {44, 13, 3, kMouseRight},
      {36, 13, 3, kMouseLeft},
      {37, 13, 3, 0},
      {42, 13, 1, kMouseRight},      // the key unit's own start value
      {41, 13, 0, kMouseRight},      // no mouse threshold set
      {50, 16, 3, kMouseDown},       // up and down come before left and right
      {30, 10, 3, kMouseUp},
  };
  for (auto& c : kCases) {
    RelativeMouse m = mouse;
    EXPECT_EQ(c.want, MouseOnReport(&m, At(c.column, c.row), c.threshold, 0, &click).value_or(0))
        << c.column << "," << c.row << " threshold " << c.threshold;
  }
}

TEST_F(RelativeMouseTest, EachReadMeasuresFromThePointersLastCell) {
  EXPECT_EQ(0, Code(At(40, 14)));
  EXPECT_EQ(kMouseDown, Code(At(40, 15)));  // two rows from where the read began
  MouseBeginRead(&mouse);
  EXPECT_EQ(0, Code(At(40, 16)));           // one row from the new centre
  EXPECT_EQ(kMouseDown, Code(At(40, 17)));
}

TEST_F(RelativeMouseTest, ButtonsAloneGiveTheirCodes) {
  EXPECT_EQ(kMouseLeftButton, Code(At(41, 13, Action::kPress, 0)));
  EXPECT_EQ(41, click.Column);
  EXPECT_EQ(13, click.Row);
  EXPECT_EQ(0, Code(At(41, 13, Action::kRelease, 0)));
  EXPECT_EQ(kMouseRightButton, Code(At(41, 13, Action::kPress, 2)));
  EXPECT_EQ(41, click.Column);  // only left clicks are kept
  EXPECT_EQ(0, Code(At(41, 13, Action::kPress, 1)));  // the middle button has no code
  EXPECT_EQ(0, Code(At(41, 13, Action::kRelease, 1)));
  EXPECT_EQ(0, MouseRepeatDelay(mouse, 1000)) << "letting go of the middle button lets go of no other";
}

TEST_F(RelativeMouseTest, BothButtonsGiveNoButtonCode) {
  EXPECT_EQ(kMouseLeftButton, Code(At(40, 13, Action::kPress, 0)));
  EXPECT_EQ(0, Code(At(40, 13, Action::kPress, 2)));
  EXPECT_EQ(-1, MouseRepeatDelay(mouse, 1000));
  EXPECT_EQ(kMouseDown, Code(At(40, 15, Action::kMotion, 0)));  // moves still count
  MouseBeginRead(&mouse);
  EXPECT_EQ(0, Code(At(40, 15, Action::kRelease, 0)));
  EXPECT_EQ(0, MouseRepeatDelay(mouse, 1000));  // the right button alone is still held
  EXPECT_EQ(kMouseRightButton, MouseTakeRepeat(&mouse, 1000));
}

// A click acts on the cell it is on, however far the pointer went since the read began.
TEST_F(RelativeMouseTest, ClickWinsOverTheMoveItMade) {
  EXPECT_EQ(kMouseLeftButton, Code(At(40, 15, Action::kPress, 0), 500));
  EXPECT_EQ(40, click.Column);
  EXPECT_EQ(15, click.Row);
  MouseBeginRead(&mouse);
  EXPECT_EQ(0, Code(At(40, 15, Action::kRelease, 0), 550));
  EXPECT_EQ(kMouseRightButton, Code(At(10, 3, Action::kPress, 2), 1000));
  MouseBeginRead(&mouse);
  EXPECT_EQ(0, Code(At(10, 3, Action::kRelease, 2), 1050));
  MouseBeginRead(&mouse);
  EXPECT_EQ(0, Code(At(11, 3)));  // the centre is where the click was
}

// The second half of a double-click is swallowed: a press of the same button within 200 ms of its
// last click, whether the read already waited or not.
TEST_F(RelativeMouseTest, SecondClickWithin200MsIsSwallowed) {
  const struct {
    int64_t second_ms;
    bool before_the_read;
    int want;
  } kCases[] = {
      {1080, false, 0},
      {1199, false, 0},
      {1200, false, kMouseLeftButton},
      {1080, true, 0},
      {1250, true, 0},  // a click made while no read waited gives no code anyway
  };
  for (auto& c : kCases) {
    RelativeMouse m = mouse;
    ClickCell cell;
    ASSERT_EQ(kMouseLeftButton, MouseOnReport(&m, At(40, 13, Action::kPress, 0), threshold, 1000, &cell).value_or(0));
    MouseOnReport(&m, At(40, 13, Action::kRelease, 0), threshold, 1040, &cell);
    MouseBeginRead(&m);
    const MouseReport second = At(45, 20, Action::kPress, 0);
    int got;
    if (c.before_the_read) {
      MouseNoteEarlierReport(&m, second, c.second_ms, &cell);
      MouseNoteEarlierReport(&m, At(45, 20, Action::kRelease, 0), c.second_ms + 1, &cell);
      MouseBeginRead(&m);
      got = MouseOnReport(&m, At(45, 20), threshold, c.second_ms + 2, &cell).value_or(0);
    } else {
      got = MouseOnReport(&m, second, threshold, c.second_ms, &cell).value_or(0);
    }
    EXPECT_EQ(c.want, got) << c.second_ms << (c.before_the_read ? " before the read" : "");
    const bool counted = c.second_ms >= 1200;
    EXPECT_EQ(counted ? 45 : 40, cell.Column) << c.second_ms << ": a swallowed click leaves the last click";
  }
  // A swallowed press held down repeats only 200 ms after it.
  EXPECT_EQ(kMouseLeftButton, Code(At(40, 13, Action::kPress, 0), 1000));
  MouseBeginRead(&mouse);
  EXPECT_EQ(0, Code(At(40, 13, Action::kRelease, 0), 1050));
  EXPECT_EQ(0, Code(At(40, 13, Action::kPress, 0), 1150));
  EXPECT_EQ(200, MouseRepeatDelay(mouse, 1150));
  EXPECT_EQ(0, Code(At(40, 13, Action::kPress, 2), 1160));  // the other button is not swallowed...
  EXPECT_EQ(-1, MouseRepeatDelay(mouse, 1160));              // ...but both held give no code
}

TEST_F(RelativeMouseTest, HeldButtonRepeatsEvery200Ms) {
  EXPECT_EQ(kMouseLeftButton, Code(At(40, 13, Action::kPress, 0), 1000));
  EXPECT_EQ(150, MouseRepeatDelay(mouse, 1050));
  EXPECT_EQ(0, MouseRepeatDelay(mouse, 1200));
  EXPECT_EQ(kMouseLeftButton, MouseTakeRepeat(&mouse, 1200));
  EXPECT_EQ(200, MouseRepeatDelay(mouse, 1200));
  EXPECT_EQ(0, Code(At(40, 13, Action::kRelease, 0), 1300));
  EXPECT_EQ(-1, MouseRepeatDelay(mouse, 1400));
}

TEST_F(RelativeMouseTest, MotionWithoutButtonsEndsAHold) {
  EXPECT_EQ(kMouseRightButton, Code(At(40, 13, Action::kPress, 2)));
  EXPECT_EQ(0, Code(At(41, 13)));  // the release was lost; the motion says no button is down
  EXPECT_EQ(-1, MouseRepeatDelay(mouse, 1000));
}

TEST_F(RelativeMouseTest, WheelGivesUpAndDown) {
  EXPECT_EQ(kMouseUp, Code(At(40, 13, Action::kWheelUp)));
  EXPECT_EQ(kMouseDown, Code(At(40, 13, Action::kWheelDown)));
  EXPECT_EQ(-1, MouseRepeatDelay(mouse, 1000));
}

}  // namespace
