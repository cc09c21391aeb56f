// qwkx-bench-packet: writes the benchmark's packet: one conference whose messages.dat holds about
// SIZE_MIB MiB of believable message text, deflated as BBS packets are.
//   qwkx-bench-packet OUTPUT.QWK [SIZE_MIB]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/support/packet_builder.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: qwkx-bench-packet OUTPUT.QWK [SIZE_MIB]\n");
    return 2;
  }
  const size_t target = static_cast<size_t>(argc == 3 ? std::atol(argv[2]) : 200) << 20;
  QwkPacket packet;
  packet.bbs_id = "BENCH";
  QwkConference conference;
  conference.number = 1;
  conference.name = "General";
  std::mt19937 random(1);
  size_t total = kQwkBlock;
  for (uint32_t n = 0; total < target; ++n) {
    QwkMessage message;
    message.number = std::to_string(n + 1);
    message.from = "CALLER " + std::to_string(random() % 500);
    message.subject = "Re: topic " + std::to_string(random() % 2000);
    // Most messages are short replies; a few are long articles.
    size_t size = random() % 20 == 0 ? 20000 + random() % 60000 : 300 + random() % 4000;
    message.text = SampleText(n, size);
    total += kQwkBlock + TextBlocks(message).size();
    conference.messages.push_back(static_cast<int>(packet.messages.size()));
    packet.messages.push_back(std::move(message));
  }
  packet.conferences.push_back(conference);
  WriteArchive(argv[1], PacketMembers(packet));
  std::printf("%s: %zu messages, messages.dat %zu bytes\n", argv[1], packet.messages.size(), total);
  return 0;
}
