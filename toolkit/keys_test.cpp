#include "toolkit/keys.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptedKeys, CodesComeInOrderThroughTheHooksThenRunOut) {
  KeyStart();
  int idle_calls = 0;
  KeySettings.KeyIdleHook = [&] { ++idle_calls; };
  KeySettings.KeyResultHook = [](KeyCode& code) {
    if (code == 'a') code = 0;
  };
  ScriptKeyCodes({'a', kKeyUp, kKeyEnter});
  EXPECT_EQ(0, ReadKeyCode());
  EXPECT_EQ(kKeyUp, ReadKeyCode());
  EXPECT_EQ(kKeyEnter, ReadKeyCode());
  EXPECT_THROW(ReadKeyCode(), KeyScriptExhausted);
  EXPECT_EQ(3, idle_calls);
}

TEST(ScriptedKeys, StartSetsTheDefaults) {
  KeySettings.KeyClick = true;
  KeySettings.MouseColumnThreshold = 3;
  KeyLastClick = {5, 6};
  KeyStart();
  EXPECT_FALSE(KeySettings.MousePresent);
  EXPECT_EQ(0, KeySettings.MouseColumnThreshold);
  EXPECT_FALSE(KeySettings.KeyClick);
  EXPECT_EQ(0, KeyLastClick.column);
  EXPECT_THROW(ReadKeyCode(), KeyScriptExhausted);  // no keyboard in plain mode
}

}  // namespace
