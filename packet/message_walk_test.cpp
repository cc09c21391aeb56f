#include "packet/message_walk.h"

#include <gtest/gtest.h>

#include "tests/support/packet_builder.h"
#include "tests/support/temp_dir.h"

namespace {

// Messages small and large (a few bytes to past the read window), of three conferences in turn:
// every header is found, whatever window it falls in.
TEST(MessageWalkTest, FindsEveryHeaderAcrossTheReadWindows) {
  QwkPacket packet;
  const size_t kSizes[] = {10, 4000, 300 * 1024, 128, 127, 129, 600 * 1024, 0, 50000};
  for (int i = 0; i < 60; ++i) {
    QwkMessage message;
    message.text = SampleText(static_cast<uint32_t>(i), kSizes[i % std::size(kSizes)]);
    message.conference = static_cast<uint16_t>(1 + i % 3);
    packet.messages.push_back(message);
  }
  std::map<uint16_t, std::vector<int64_t>> want;
  for (int i = 0; i < 60; ++i) want[packet.messages[i].conference].push_back(FirstBlockOf(packet, i));
  TempDir dir;
  WriteFileBytes(dir.File("messages.dat"), MessagesDat(packet));
  EXPECT_EQ(want, WalkMessages(dir.File("messages.dat"), {1, 2, 3}));
  want.erase(2);
  EXPECT_EQ(want, WalkMessages(dir.File("messages.dat"), {1, 3, 9}));
}

}  // namespace
