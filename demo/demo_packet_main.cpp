// qwkx-demo-packet: writes the demo's sample packet DEMO.QWK: a few conferences of a small BBS with
// believable messages, one long article, a conference with an empty index and one without any.
//   qwkx-demo-packet OUTPUT.QWK
#include <cstdio>
#include <string>

#include "tests/support/packet_builder.h"

namespace {

// Builds one message record from text given at the call site. The strings come by value and are
// moved into the record, so a parameter must not be read again after its line here. The body
// arrives as separate lines without line ends, and QwkText makes the stored text from them.
QwkMessage Message(std::string number, std::string date, std::string time, std::string from,
                   std::string to, std::string subject, std::vector<std::string> lines) {
  QwkMessage m;
  m.number = std::move(number);
  m.date = std::move(date);
  m.time = std::move(time);
  m.from = std::move(from);
  m.to = std::move(to);
  m.subject = std::move(subject);
  m.text = QwkText(lines);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qwkx-demo-packet OUTPUT.QWK\n");
    return 2;
  }
  QwkPacket packet;
  packet.bbs_id = "DEMOBBS";
  // A reference, so each push_back lands in the packet itself. The order of the pushes matters:
  // the conferences below name messages by their position in this vector, not by their number.
  auto& m = packet.messages;
  m.push_back(Message("101", "12-01-26", "19:04", "SYSOP", "ALL", "Welcome to the new board",
                      {"Welcome, everybody!", "",
                       "The board now takes QWK packets for every conference. Grab a packet",
                       "from the offline menu, reply at your leisure, and upload the REP.", "",
                       "-- your sysop"}));
  m.push_back(Message("102", "12-02-26", "08:15", "JANE DOE", "SYSOP", "Re: Welcome to the new board",
                      {"Thanks! Packets come down fast even at 2400 baud.", "",
                       "Is there a limit on the messages per packet?"}));
  m.push_back(Message("103", "12-02-26", "21:40", "SYSOP", "JANE DOE", "Re: Welcome to the new board",
                      {"No limit here, but keep them under a megabyte or two", "for the callers on slow lines."}));
  m.push_back(Message("201", "12-03-26", "13:22", "BOB SMITH", "ALL", "Modem for sale",
                      {"US Robotics Courier 14.4 HST, works fine, original box.", "Twenty dollars or a trade.",
                       "", "Call node 2 after six."}));
  m.push_back(Message("202", "12-04-26", "17:51", "ALICE WONG", "BOB SMITH", "Re: Modem for sale",
                      {"Still available? I can pick it up Saturday."}));
  QwkMessage article = Message("301", "12-05-26", "23:59", "HISTORIAN", "ALL",
                               "A short history of FidoNet", {});
  // Takes the place of the body made from the empty line list above, so this one message is long
  // while its other fields are filled like the rest.
  article.text = SampleText(301, 40000);
  m.push_back(article);
  m.push_back(Message("302", "12-06-26", "10:10", "JANE DOE", "HISTORIAN", "Re: A short history of FidoNet",
                      {"Great read. Could you post the part about the nodelist too?"}));

  // The inner lists are zero-based positions in packet.messages: 0 to 2 are messages 101 to 103, 3
  // and 4 are 201 and 202, 5 and 6 are 301 and 302. A message inserted in the middle shifts every
  // later position, and these lists must follow.
  packet.conferences = {
      {0, "Main Board", {0, 1, 2}},
      {1, "For Sale", {3, 4}},
      {2, "History", {5, 6}},
      {7, "Announcements", {}},              // an index with no records
      {9, "Sysop Only", {}, /*has_index=*/false},  // listed in control.dat, no index: not offered
  };
  WriteArchive(argv[1], PacketMembers(packet));
  return 0;
}
