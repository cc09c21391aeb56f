#include "toolkit/sound.h"

#include <gtest/gtest.h>

#include "toolkit/screen.h"

namespace {

struct BellCountingDisplay : Display {
  int Rows() const override { return 25; }
  bool Monochrome() const override { return false; }
  void WriteCell(int, int, uint8_t, uint8_t) override {}
  void PlaceCursor(int, int, CursorShape) override {}
  void Flush() override {}
  void Bell() override { ++bells; }
  int bells = 0;
};

TEST(SoundTest, EachToneRingsTheBellOnceAndIsCounted) {
  BellCountingDisplay display;
  ScreenStart(&display);
  int before = SoundToneCount();
  SoundTone(500, 50);
  SoundTone(800, 200);
  EXPECT_EQ(2, display.bells);
  EXPECT_EQ(2, SoundToneCount() - before);

  ScreenStart(nullptr);  // no display: counted, silent
  SoundTone(500, 50);
  EXPECT_EQ(3, SoundToneCount() - before);
  EXPECT_EQ(2, display.bells);
}

}  // namespace
