/*
 * Counts the bells of a headless display: one for each tone, whatever its pitch or length, and
 * none without a display.
 */
#include "toolkit/sound.h"

#include <gtest/gtest.h>

#include "tests/support/headless.h"
#include "toolkit/screen.h"

namespace {

TEST(SoundTest, EachToneRingsTheBellOnce) {
  HeadlessDisplay display;
  ScreenStart(&display);
  SoundTone(500, 50);
  SoundTone(800, 200);
  EXPECT_EQ(2, display.bells);

  ScreenStart(nullptr);  // no display: silent
  SoundTone(500, 50);
  EXPECT_EQ(2, display.bells);
}

}  // namespace
