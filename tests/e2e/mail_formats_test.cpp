// qwkx --format mbox and --format maildir end to end: the real binary writes a packet table's
// messages, and Python's mailbox and email packages (tests/e2e/mail_dump.py) read them back; what
// they read must be what the table says each message is.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "tests/support/packet_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A message as a mail reader shows it; "" leaves a header out.
struct MailView {
  std::string from, to, subject, date;
  std::string body;
  std::string number, refer;
  // The default id fits a message that brings none of its own: Read turns the program's 32-digit
  // hash into HASH, so the cases need not know the hash.
  std::string message_id = "<HASH@testbbs.qwk.invalid>", in_reply_to, references, reply_to;
};

// Sets the fields that differ in each case; the ids and reply fields keep their defaults, and a
// case that needs others sets them on the result.
MailView View(std::string from, std::string to, std::string subject, std::string date, std::string body,
              std::string number) {
  MailView view;
  view.from = std::move(from);
  view.to = std::move(to);
  view.subject = std::move(subject);
  view.date = std::move(date);
  view.body = std::move(body);
  view.number = std::move(number);
  return view;
}

// What mail_dump.py prints for it.
std::string Dump(const MailView& m, const std::string& conference) {
  // From, To and Subject are printed even when empty, so the "empty text" case expects a bare
  // "Subject: " line. The order of the headers is part of the comparison, since the tests compare
  // the whole text.
  std::string out = "From: " + m.from + "\nTo: " + m.to + "\nSubject: " + m.subject + "\n";
  if (!m.date.empty()) out += "Date: " + m.date + "\n";
  out += "Message-ID: " + m.message_id + "\n";
  if (!m.in_reply_to.empty()) out += "In-Reply-To: " + m.in_reply_to + "\n";
  if (!m.references.empty()) out += "References: " + m.references + "\n";
  if (!m.reply_to.empty()) out += "Reply-To: " + m.reply_to + "\n";
  out += "X-QWK-Conference: " + conference + "\n";
  if (!m.number.empty()) out += "X-QWK-Number: " + m.number + "\n";
  if (!m.refer.empty()) out += "X-QWK-Reply-To-Number: " + m.refer + "\n";
  out += "X-QWK-Packet: TESTBBS\nMIME-Version: 1.0\nContent-Type: text/plain; charset=\"utf-8\"\n"
         "Content-Transfer-Encoding: 8bit\n--body--\n" + m.body + "\n--end--\n";
  return out;
}

// Pairs the message that goes into the packet with the view that must come out. PacketOf reads the
// one and Expected the other from the same list, so both sides keep the same order.
struct MailCase {
  const char* what;
  QwkMessage message;
  MailView view;
};

// Fields not set here keep the defaults of QwkMessage; cases that leave them alone expect SYSOP,
// ALL, "Hello" and 2024-01-15 12:30 from them.
QwkMessage Message(std::string number, std::vector<std::string> lines) {
  QwkMessage message;
  message.number = std::move(number);
  message.text = QwkText(lines);
  return message;
}

// Messages with the classic fields and code page 437 text. Other tests count on there being five
// of them and on the plain one being first.
std::vector<MailCase> ClassicCases() {
  std::vector<MailCase> cases;
  const std::string kSysop = "SYSOP <sysop@testbbs.qwk.invalid>", kAll = "ALL <all@testbbs.qwk.invalid>";
  {
    QwkMessage m = Message("1", {"Hello all,", "", "a plain message."});
    m.to = "Joe Sysop";
    m.from = "Jane Q. Public";
    m.subject = "Meeting on Friday";
    m.date = "12-31-99";
    m.time = "23:59";
    // The address is made from the name: lower case, with the ". " and the spaces turned into
    // single dots, so "Jane Q. Public" gives jane.q.public. The two-digit year 99 must come out as
    // 1999.
    cases.push_back({"classic", m,
                     View("Jane Q. Public <jane.q.public@testbbs.qwk.invalid>",
                          "Joe Sysop <joe.sysop@testbbs.qwk.invalid>", "Meeting on Friday",
                          "1999-12-31T23:59:00", "Hello all,\n\na plain message.", "1")});
  }
  {
    QwkMessage m = Message("2", {"caf\x82 \xC9\xCD\xBB", "\xE1 \xFB \xAB"});
    m.from = "J\x81rgen";
    // The literal is split before the "e" because a hex escape takes in the hex digits that follow
    // it: "\xE1e" would be read as one escape, too large for a char.
    m.subject = "Gr\x81\xE1" "e";
    m.refer = "1";
    MailView v = View("Jürgen <jurgen@testbbs.qwk.invalid>", kAll, "Grüße", "2024-01-15T12:30:00", "café ╔═╗\nß √ ½", "2");
    v.refer = "1";
    // One hash looks like another once Read has replaced it, so this case shows that the reply
    // headers are there; that they lead to the right message is shown by the threads in the
    // notmuch test.
    v.in_reply_to = v.references = "<HASH@testbbs.qwk.invalid>";  // message 1 of this pass
    cases.push_back({"code page 437", m, v});
  }
  {
    // In an mbox a line that begins with "From " marks the start of a message, so such lines must
    // survive the trip with as many ">" as they had before, and the Maildir must give the same
    // text.
    QwkMessage m = Message("3", {"From the start", ">From a quote", ">>From deeper", "From"});
    MailView v = View(kSysop, kAll, "Hello", "2024-01-15T12:30:00", "From the start\n>From a quote\n>>From deeper\nFrom", "3");
    cases.push_back({"From lines", m, v});
  }
  {
    // Ctrl-A and the character after it go, so "\x01Hred\x01n and" becomes "red and"; the ANSI
    // colours go too. The line that starts with Ctrl-A and PATH disappears whole and leaves no
    // empty line before "end".
    QwkMessage m = Message("4", {"\x01" "Hred\x01" "n and \x1b[1;33myellow\x1b[0m", "\x01PATH: 1/2 3/4", "end"});
    MailView v = View(kSysop, kAll, "Hello", "2024-01-15T12:30:00", "red and yellow\nend", "4");
    cases.push_back({"Ctrl-A codes and ANSI", m, v});
  }
  {
    // Built without Message(), so the text stays as QwkMessage starts it. The message must still
    // be written, with an empty subject and body, and not be skipped.
    QwkMessage m;
    m.number = "5";
    m.subject = "";
    MailView v = View(kSysop, kAll, "", "2024-01-15T12:30:00", "", "5");
    cases.push_back({"empty text", m, v});
  }
  return cases;
}

// Messages of today's packets: HEADERS.DAT (UTF-8, long fields, ids, a zone), QWKE lines, kludges.
std::vector<MailCase> ModernCases() {
  std::vector<MailCase> cases;
  const std::string kSubject = "Ein sehr langer Betreff: Grüße aus Köln, weit über fünfundzwanzig Zeichen hinaus";
  const std::string kAll = "ALL <all@testbbs.qwk.invalid>";
  {
    QwkMessage m;
    m.number = "11";
    m.utf8 = true;
    // These fields must win over the defaults that m still has in its from, to, subject and date.
    // The zone 412C has to give -05:00, while C12C in the kludge case gives -04:00, so the first
    // digit matters too.
    m.headers = {{"Subject", kSubject},
                 {"Sender", "Jürgen Müller-Lüdenscheidt"},
                 {"To", "Alle Leserinnen und Leser"},
                 {"Message-ID", "<abc123@bbs.example.org>"},
                 {"WhenWritten", "20240115T123000412C"}};
    // Set directly and not through QwkText, with one line ending in LF and one in CR LF; the
    // expected body has plain line ends and none after the last line.
    m.text = "Grüße aus Köln\nテキスト ok\r\n";
    MailView v = View("Jürgen Müller-Lüdenscheidt <jurgen.muller-ludenscheidt@testbbs.qwk.invalid>",
                      "Alle Leserinnen und Leser <alle.leserinnen.und.leser@testbbs.qwk.invalid>", kSubject,
                      "2024-01-15T12:30:00-05:00", "Grüße aus Köln\nテキスト ok", "11");
    v.message_id = "<abc123@bbs.example.org>";
    cases.push_back({"HEADERS.DAT, UTF-8", m, v});
  }
  {
    QwkMessage m;
    m.number = "12";
    // The number and the In-Reply-To header name the same message, number 11. The header's id goes
    // into the reply headers, and the number is still kept in X-QWK-Reply-To-Number.
    m.refer = "11";
    m.utf8 = true;
    m.headers = {{"Subject", "Re: " + kSubject},
                 {"Message-ID", "<def456@bbs.example.org>"},
                 {"In-Reply-To", "<abc123@bbs.example.org>"}};
    m.text = "Danke!\n";
    MailView v = View("SYSOP <sysop@testbbs.qwk.invalid>", kAll, "Re: " + kSubject, "2024-01-15T12:30:00",
                      "Danke!", "12");
    v.refer = "11";
    v.message_id = "<def456@bbs.example.org>";
    v.in_reply_to = v.references = "<abc123@bbs.example.org>";
    cases.push_back({"HEADERS.DAT reply", m, v});
  }
  {
    // The first three lines replace the header fields and vanish from the body together with the
    // empty line that ends them. After that line, "To: this is text" is ordinary text and must
    // stay.
    QwkMessage m = Message("13", {"To: Somebody With A Very Long Name Indeed",
                                  "From: Another Person With A Long Name",
                                  "Subject: A QWKE subject that is longer than twenty-five", "", "Body after QWKE.",
                                  "To: this is text"});
    MailView v = View("Another Person With A Long Name <another.person.with.a.long.name@testbbs.qwk.invalid>",
                      "Somebody With A Very Long Name Indeed <somebody.with.a.very.long.name.indeed@testbbs.qwk.invalid>",
                      "A QWKE subject that is longer than twenty-five", "2024-01-15T12:30:00",
                      "Body after QWKE.\nTo: this is text", "13");
    cases.push_back({"QWKE lines", m, v});
  }
  {
    QwkMessage m = Message("14", {"@MSGID: 1:234/5 12ab34cd", "@REPLY: 1:234/5 0000ffff", "@TZ: C12C",
                                  "@REPLYTO: joe@example.com", "Kludged body."});
    MailView v = View("SYSOP <sysop@testbbs.qwk.invalid>", kAll, "Hello", "2024-01-15T12:30:00-04:00",
                      "Kludged body.", "14");
    // The id is the @MSGID value with the characters that do not fit escaped as "=" and two hex
    // digits: ":" becomes =3A and the space =20, so "1:234/5 12ab34cd" turns into
    // 1=3A234/5=2012ab34cd.
    v.message_id = "<1=3A234/5=2012ab34cd@qwk.invalid>";
    // Comes from @REPLY alone. The message has no refer number, so v.refer stays empty and no
    // X-QWK-Reply-To-Number line is expected.
    v.in_reply_to = v.references = "<1=3A234/5=200000ffff@qwk.invalid>";
    v.reply_to = "joe@example.com";
    cases.push_back({"kludge lines", m, v});
  }
  return cases;
}

// Googletest makes a new fixture object for each test, so each one starts with its own directory
// and with no ledger from another test. Tests write a packet to qwk/, run the program, and look at
// msgs/.
class MailFormatsTest : public ::testing::Test {
 protected:
  // The folders must be there before a test writes its packet into qwk/ and before Run names them
  // to the program.
  void SetUp() override {
    for (const char* sub : {"qwk", "msgs", "q-work"}) fs::create_directory(dir_.File(sub));
  }

  // The folder names are relative and so count from dir_.path, where the program is run; the
  // test's own arguments follow them.
  ProgramResult Run(std::vector<std::string> args) {
    std::vector<std::string> argv = {QWKX_BINARY, "-p", "qwk", "-o", "msgs"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, dir_.path);
  }

  // Everything in msgs/, the ledger too: the next run starts as the first did.
  void EmptyOutputDir() {
    for (const auto& entry : fs::directory_iterator(dir_.File("msgs"))) fs::remove_all(entry);
  }

  // The messages as Python reads them, the made-up Message-IDs' hashes as HASH.
  std::string Read(const std::string& kind, const std::string& path) {
    ProgramResult run = RunProgram({"/usr/bin/env", "python3", QWKX_SOURCE_DIR "/tests/e2e/mail_dump.py", kind, path}, dir_.path);
    // An EXPECT and not an ASSERT, because googletest's ASSERT macros return without a value and
    // cannot be used in a function that returns a string.
    EXPECT_EQ(0, run.exit_code) << run.out << run.err;
    return std::regex_replace(run.out, std::regex("<[0-9a-f]{32}@"), "<HASH@");
  }

  TempDir dir_;
};

// Joins the dumps with nothing between them. An mbox keeps the order of the packet, but the files
// of a Maildir have no such order, so for that format both sides are compared sorted.
std::string Expected(const std::vector<MailCase>& cases, const std::string& conference, bool sorted) {
  std::vector<std::string> dumps;
  for (const MailCase& c : cases) dumps.push_back(Dump(c.view, conference));
  if (sorted) std::sort(dumps.begin(), dumps.end());
  std::string out;
  for (const std::string& d : dumps) out += d;
  return out;
}

// Puts the cases into conference 1, "General Chat", which is why the outputs are named
// TESTBBS.001.
QwkPacket PacketOf(const std::vector<MailCase>& cases) {
  QwkPacket packet;
  packet.bbs_id = "TESTBBS";
  QwkConference conference{1, "General Chat"};
  for (const MailCase& c : cases) {
    // A conference lists its messages by their position in packet.messages, counted from 0. The
    // size is read before the push_back, when it is the position the new message will get.
    conference.messages.push_back(static_cast<int>(packet.messages.size()));
    packet.messages.push_back(c.message);
  }
  // Must come after the loop, since the conference is copied here with the list it has by then.
  packet.conferences = {conference};
  return packet;
}

TEST_F(MailFormatsTest, MailReadersReadEveryMessage) {
  std::vector<MailCase> cases = ClassicCases();
  for (const MailCase& c : ModernCases()) cases.push_back(c);
  WriteFileBytes(dir_.File("qwk/TEST.QWK"), BuildPacket(PacketOf(cases)));
  // Both passes write into the same msgs/ with the same ledger. The Maildir must still get the
  // full set, so what the mbox pass recorded must not count as written for the other format.
  for (const char* format : {"mbox", "maildir"}) {
    ProgramResult run = Run({"--format", format, "TEST.QWK", "1"});
    ASSERT_EQ(0, run.exit_code) << format << run.err;
  }
  EXPECT_EQ(Expected(cases, "1 General Chat", false), Read("mbox", dir_.File("msgs/TESTBBS.001.mbox")));
  EXPECT_EQ(Expected(cases, "1 General Chat", true), Read("maildir", dir_.File("msgs/TESTBBS.001")));
}

}  // namespace

namespace {

// Checks the printed lines, the files and their contents when two conferences are written at once,
// then two things that must not depend on the format or must stop the program early.
TEST_F(MailFormatsTest, AllGivesEachFormatsLinesAndLeavesVotesOut) {
  std::vector<MailCase> cases = ClassicCases();
  QwkPacket packet = PacketOf(cases);
  QwkMessage vote;
  vote.status = 'V';
  vote.number = "9";
  packet.messages.push_back(vote);
  // The vote is already in the packet here, so its position is the size less one: with five cases
  // before it, 6 - 1 = 5.
  packet.conferences[0].messages.push_back(static_cast<int>(packet.messages.size()) - 1);
  // The second conference lists message 0 again. It must be written there as well, although the
  // first conference has it already.
  packet.conferences.push_back({2, "Second", {0}});
  WriteFileBytes(dir_.File("qwk/TEST.QWK"), BuildPacket(packet));
  const struct {
    const char* format;
    std::string out;
  } kCases[] = {
      {"mbox", "Working!!!\nTESTBBS.001.mbox: 5 messages, 1 vote left out\nWorking!!!\nTESTBBS.002.mbox: 1 messages\nDone.\n"},
      {"maildir", "Working!!!\nTESTBBS.001/: 5 messages, 1 vote left out\nWorking!!!\nTESTBBS.002/: 1 messages\nDone.\n"},
  };
  for (const auto& c : kCases) {
    ProgramResult run = Run({"--format", c.format, "TEST.QWK", "all"});
    EXPECT_EQ(0, run.exit_code) << run.err;
    EXPECT_EQ(c.out, run.out);
  }
  EXPECT_EQ(Expected(cases, "1 General Chat", false), Read("mbox", dir_.File("msgs/TESTBBS.001.mbox")));
  EXPECT_EQ(Expected(cases, "1 General Chat", true), Read("maildir", dir_.File("msgs/TESTBBS.001")));
  // The ledger is left out by the start of its name, which also covers files that SQLite may keep
  // beside a database, such as one ending in -wal.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.File("msgs")))
    if (!entry.path().filename().string().starts_with(".qwkx-ledger.sqlite")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"TESTBBS.001", "TESTBBS.001.mbox", "TESTBBS.002", "TESTBBS.002.mbox"}), names);
  // --list is the same in every format; a format of another name is refused before anything.
  EXPECT_EQ(Run({"--list", "TEST.QWK"}).out, Run({"--format", "maildir", "--list", "TEST.QWK"}).out);
  ProgramResult refused = Run({"--format", "html", "TEST.QWK", "1"});
  EXPECT_EQ(1, refused.exit_code);
  // The refusal goes to stderr, and not even "Working!!!" is printed.
  EXPECT_EQ("", refused.out);
  EXPECT_NE(std::string::npos, refused.err.find("--format needs text, mbox or maildir")) << refused.err;
}

// X-QWK-Conference names the conference by its whole name, however the conference is chosen.
TEST_F(MailFormatsTest, TheConferenceHeaderHasTheWholeName) {
  const std::string long_name = "A conference whose name runs on well past the twelve characters of "
                                "the pick list and past one header line";
  const struct {
    std::string name;
    const char* conference;
    std::string header;
  } kCases[] = {
      {"General Chat Room", "1", "1 General Chat Room"},
      {"General Chat Room", "all", "1 General Chat Room"},
      {"Gr\x81\xE1" "e aus M\x81nchen", "1", "1 Grüße aus München"},
      {"  Chat Room   ", "all", "1 Chat Room"},
      {long_name, "1", "1 " + long_name},
      {"", "1", "1"},
  };
  for (const auto& c : kCases) {
    // Without this the mbox of the previous case would still be there, and since the first two
    // cases expect the same header, the second could pass on the output of the first.
    EmptyOutputDir();
    QwkPacket packet = PacketOf({ClassicCases()[0]});
    packet.conferences[0].name = c.name;
    WriteFileBytes(dir_.File("qwk/TEST.QWK"), BuildPacket(packet));
    ProgramResult run = Run({"--format", "mbox", "TEST.QWK", c.conference});
    ASSERT_EQ(0, run.exit_code) << run.err;
    std::string dump = Read("mbox", dir_.File("msgs/TESTBBS.001.mbox"));
    // The line ends on both sides make this match the whole header line; without the last one, the
    // expected "1" of the nameless conference would also match "1 General Chat".
    EXPECT_NE(std::string::npos, dump.find("\nX-QWK-Conference: " + c.header + "\n")) << c.conference << "\n" << dump;
  }
}

TEST_F(MailFormatsTest, AnMboxAppendedToStartsAfterAnEmptyLine) {
  std::vector<MailCase> cases = ClassicCases();
  WriteFileBytes(dir_.File("qwk/TEST.QWK"), BuildPacket(PacketOf(cases)));
  // Ends in the middle of a line, so the program has to add one line end to finish it and a second
  // one for the empty line that must stand before the next "From ".
  const std::string kOld = "From a@b Mon Jan  1 00:00:00 2024\nFrom: a@b\nTo: c@d\nSubject: old\n\nno empty line at its end";
  WriteFileBytes(dir_.File("msgs/TESTBBS.001.mbox"), kOld);
  ASSERT_EQ(0, Run({"--format", "mbox", "TEST.QWK", "1"}).exit_code);
  std::string mbox = ReadFileBytes(dir_.File("msgs/TESTBBS.001.mbox"));
  EXPECT_TRUE(mbox.starts_with(kOld + "\n\nFrom jane.q.public@testbbs.qwk.invalid ")) << mbox.substr(0, 200);
  std::string dump = Read("mbox", dir_.File("msgs/TESTBBS.001.mbox"));
  // The old message is dumped first, so the new ones are looked for at the end of the dump.
  EXPECT_TRUE(dump.ends_with(Expected(cases, "1 General Chat", false))) << dump;
}

}  // namespace

namespace {

// A real mail indexer reads the Maildir. The six messages must form three threads: 1 with its
// replies 2 and 4, then 3 alone, then the long subject and its reply.
TEST_F(MailFormatsTest, NotmuchFindsMessagesAndThreadsReplies) {
  QwkPacket packet;
  QwkMessage first = Message("1", {"Who has a 2400 baud modem?"});
  first.subject = "Modem settings";
  QwkMessage reply = Message("2", {"I do."});
  reply.subject = "Re: Modem settings";
  reply.refer = "1";
  QwkMessage other = Message("3", {"Welcome."});
  other.subject = "New file area";
  QwkMessage second_reply = Message("4", {"Me too."});
  second_reply.subject = "Re: Modem settings";
  second_reply.refer = "1";
  std::vector<MailCase> modern = ModernCases();  // a long subject and its reply, by their ids
  packet.messages = {first, reply, other, second_reply, modern[0].message, modern[1].message};
  packet.conferences = {{1, "General", {0, 1, 2, 3, 4, 5}}};
  WriteFileBytes(dir_.File("qwk/TEST.QWK"), BuildPacket(packet));
  ASSERT_EQ(0, Run({"--format", "maildir", "TEST.QWK", "1"}).exit_code);
  std::string config = dir_.File("notmuch-config");
  // With synchronize_flags off, notmuch does not rename the files of the Maildir to match its
  // tags.
  WriteFileBytes(config, "[database]\npath=" + dir_.File("msgs/TESTBBS.001") +
                             "\n[new]\ntags=new\n[maildir]\nsynchronize_flags=false\n");
  auto notmuch = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/env", "NOTMUCH_CONFIG=" + config, "notmuch"});
    ProgramResult run = RunProgram(args, dir_.path);
    EXPECT_EQ(0, run.exit_code) << run.err;
    return run.out;
  };
  // Builds the index that the queries below read, so it has to run before them.
  notmuch({"new"});
  EXPECT_EQ("6\n", notmuch({"count", "*"}));
  EXPECT_EQ("3\n", notmuch({"count", "--output=threads", "*"}));
  for (const std::string& subject : {modern[0].view.subject, modern[1].view.subject}) {
    std::string files = notmuch({"search", "--output=files", "subject:\"" + subject + "\""});
    // The search for the first subject finds two files because the reply's subject is "Re: " and
    // the same words; the search with "Re: " finds the reply alone. Notmuch prints one file a
    // line, so line ends are counted.
    EXPECT_EQ(subject == modern[0].view.subject ? 2 : 1, std::count(files.begin(), files.end(), '\n')) << files;
  }
  std::string long_thread = notmuch({"search", "--output=threads", "id:def456@bbs.example.org"});
  // Stops the test here, since pop_back on an empty string is undefined.
  ASSERT_FALSE(long_thread.empty());
  // Without its line end, the printed thread id can be used as a query of its own in the next
  // call.
  long_thread.pop_back();
  EXPECT_EQ("2\n", notmuch({"count", long_thread}));
  EXPECT_EQ(long_thread + "\n", notmuch({"search", "--output=threads", "id:abc123@bbs.example.org"}));
  std::string found = notmuch({"search", "--output=files", "subject:\"New file area\""});
  EXPECT_EQ(1, std::count(found.begin(), found.end(), '\n')) << found;
  std::string thread = notmuch({"search", "--output=threads", "subject:\"Modem settings\""});
  // The words match messages 1, 2 and 4, yet one thread is printed: the replies, which give just
  // the number 1, were joined to their original by the made-up ids.
  EXPECT_EQ(1, std::count(thread.begin(), thread.end(), '\n')) << thread;
  thread.pop_back();
  EXPECT_EQ("3\n", notmuch({"count", thread}));
}

}  // namespace

namespace {

// The contents of the messages of a Maildir (new/ and cur/), and how many files tmp/ holds; a
// folder that is not there (yet) holds none.
std::multiset<std::string> MaildirContents(const std::string& dir, size_t* in_tmp) {
  // A multiset, so that a message written twice counts twice. File names are left out, as they may
  // differ from run to run.
  std::multiset<std::string> contents;
  for (const char* folder : {"/new", "/cur"}) {
    if (!fs::exists(dir + folder)) continue;
    for (const auto& entry : fs::directory_iterator(dir + folder)) contents.insert(ReadFileBytes(entry.path()));
  }
  *in_tmp = fs::exists(dir + "/tmp") ? static_cast<size_t>(std::distance(fs::directory_iterator(dir + "/tmp"),
                                                                         fs::directory_iterator()))
                                     : 0;
  return contents;
}

// 80 messages, one of them listed twice.
QwkPacket KillPacket(size_t text_bytes) {
  // The texts are seeded with the message's position, so they differ between messages but are the
  // same in each run, which the comparisons with the uninterrupted output need.
  QwkPacket packet;
  QwkConference conference{1, "General"};
  for (int i = 0; i < 80; ++i) {
    conference.messages.push_back(i);
    packet.messages.push_back(Message(std::to_string(i + 1), {SampleText(static_cast<uint32_t>(i), text_bytes)}));
  }
  conference.messages.push_back(5);  // listed twice: written twice
  packet.conferences = {conference};
  return packet;
}

// QWKX_KILLS=200 for a longer run by hand.
int KillCount() { return std::getenv("QWKX_KILLS") ? std::atoi(std::getenv("QWKX_KILLS")) : 12; }

// First one pass is left to finish, for its file and its duration. Then each round starts from an
// empty msgs/, kills a pass, checks what is left, and runs the same command again.
TEST_F(MailFormatsTest, AnMboxKilledAnywhereIsTheUninterruptedOneAfterTheRerun) {
  WriteFileBytes(dir_.File("qwk/TEST.QWK"), BuildPacket(KillPacket(40000)));
  const std::string mbox = dir_.File("msgs/TESTBBS.001.mbox");
  const std::vector<std::string> argv = {QWKX_BINARY, "-p", "qwk", "-o", "msgs", "--format", "mbox", "TEST.QWK", "1"};
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, RunProgram(argv, dir_.path).exit_code);
  auto duration = std::chrono::steady_clock::now() - start;
  const std::string complete = ReadFileBytes(mbox);
  std::mt19937 random(22);
  // Goes up to 6/5 of the measured time: after a pass of 500,000 microseconds, up to 600,000. Some
  // kills can thus come when the program is already done.
  std::uniform_int_distribution<int64_t> delay_us(
      0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count() * 6 / 5);
  int partial = 0;
  for (int kill_number = 0; kill_number < KillCount(); ++kill_number) {
    SCOPED_TRACE("kill " + std::to_string(kill_number));
    EmptyOutputDir();
    RunningProgram program(argv, dir_.path);
    // Every other kill waits for the pass to have appended a random part of its text.
    if (kill_number % 2) {
      // The remainder is at most one less than the full size, so a pass that finishes still grows
      // the file past it and the wait can end.
      WaitForFileLargerThan(mbox, random() % complete.size());
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    }
    program.Signal(SIGKILL);
    ProgramResult run = program.Wait();
    // A killed program counts as 128 + 9 = 137; 0 means that it finished before the signal.
    ASSERT_TRUE(run.exit_code == 128 + SIGKILL || run.exit_code == 0) << run.exit_code << run.err;
    std::string left = ReadFileBytes(mbox);
    // What is left must be the beginning of the complete file, cut at any byte. Nothing at all is
    // also a valid beginning.
    ASSERT_TRUE(complete.starts_with(left)) << "the kill left " << left.size() << " other bytes";
    // Counts the kills that hit the appending itself, with some text in the file but not the
    // whole.
    partial += !left.empty() && left != complete;
    ProgramResult again = RunProgram(argv, dir_.path);
    ASSERT_EQ(0, again.exit_code) << again.err;
    // Byte for byte the same, so the rerun may neither repeat nor lose text, and nothing in the
    // file may depend on the time of the pass. Compared inside ASSERT_TRUE, so a failure does not
    // print both files.
    ASSERT_TRUE(complete == ReadFileBytes(mbox)) << "not the uninterrupted mbox";
  }
  // A run with fewer kills could miss the appending by chance, so this is not asked of it.
  if (KillCount() >= 12) {
    EXPECT_GT(partial, 0) << "no kill fell while the pass appended";
  }
}

// Here the files are compared by content, since a message may lie in new/ or have been moved to
// cur/ by a reader between the kill and the rerun.
TEST_F(MailFormatsTest, AMaildirKilledAnywhereGetsEachMessageOnceOnTheRerun) {
  WriteFileBytes(dir_.File("qwk/TEST.QWK"), BuildPacket(KillPacket(600)));
  const std::string maildir = dir_.File("msgs/TESTBBS.001");
  const std::vector<std::string> argv = {QWKX_BINARY, "-p", "qwk", "-o", "msgs", "--format", "maildir", "TEST.QWK", "1"};
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, RunProgram(argv, dir_.path).exit_code);
  auto duration = std::chrono::steady_clock::now() - start;
  size_t in_tmp = 0;
  const std::multiset<std::string> complete = MaildirContents(maildir, &in_tmp);
  // 80 messages and the one that is listed twice.
  ASSERT_EQ(81u, complete.size());

  std::mt19937 random(21);
  std::uniform_int_distribution<int64_t> delay_us(
      0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count() * 6 / 5);
  int during = 0;
  for (int kill_number = 0; kill_number < KillCount(); ++kill_number) {
    SCOPED_TRACE("kill " + std::to_string(kill_number));
    EmptyOutputDir();
    RunningProgram program(argv, dir_.path);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    program.Signal(SIGKILL);
    ProgramResult run = program.Wait();
    ASSERT_TRUE(run.exit_code == 128 + SIGKILL || run.exit_code == 0) << run.exit_code << run.err;
    // An early kill may come before the Maildir is made, and then there is nothing to look at.
    if (fs::exists(maildir)) {
      std::multiset<std::string> left = MaildirContents(maildir, &in_tmp);
      // Files in tmp/ show that the kill came while messages were being written and not yet
      // delivered.
      during += in_tmp > 0;
      // The renames into new/ come last: a kill among them leaves some of the messages there.
      EXPECT_TRUE(std::includes(complete.begin(), complete.end(), left.begin(), left.end()));
      // After every third kill a reader takes a message into cur/.
      if (kill_number % 3 == 0 && !left.empty()) {
        // Something in left means that new/ has a file, because cur/ was emptied for this round
        // and nobody has read a message yet; so the iterator can be dereferenced.
        fs::path first = fs::directory_iterator(maildir + "/new")->path();
        // The suffix ":2,S" is how a Maildir marks a message as seen. The rerun must know the
        // message although its name and folder have changed, and not deliver it again.
        fs::rename(first, maildir + "/cur/" + first.filename().string() + ":2,S");
      }
    }
    ProgramResult again = RunProgram(argv, dir_.path);
    ASSERT_EQ(0, again.exit_code) << again.err;
    EXPECT_TRUE(complete == MaildirContents(maildir, &in_tmp)) << "not each message once";
    // Whatever the killed pass left in tmp/ must be gone after the rerun.
    EXPECT_EQ(0u, in_tmp);
  }
  if (KillCount() >= 12) {
    EXPECT_GT(during, 0) << "no kill fell while the pass wrote";
  }
}

}  // namespace

namespace {

TEST_F(MailFormatsTest, ARerunAddsNothingAndAgainAddsCopies) {
  std::vector<MailCase> cases = ClassicCases();
  WriteFileBytes(dir_.File("qwk/TEST.QWK"), BuildPacket(PacketOf(cases)));
  const struct {
    const char* format;
    std::string name;
  } kFormats[] = {{"mbox", "TESTBBS.001.mbox"}, {"maildir", "TESTBBS.001/"}};
  for (const auto& f : kFormats) {
    SCOPED_TRACE(f.format);
    const std::string path = dir_.File("msgs/" + f.name);
    // Gives both formats one type to compare: the contents of the message files for a Maildir,
    // which the slash at the end of the name tells apart, or a set with the whole mbox as its one
    // element.
    auto state = [&] {
      size_t in_tmp = 0;
      return f.name.ends_with("/") ? MaildirContents(path, &in_tmp)
                                   : std::multiset<std::string>{ReadFileBytes(path)};
    };
    // The output directory is not emptied between the formats, so the Maildir's first pass must
    // report five new messages although the mbox has them by then.
    ProgramResult first = Run({"--format", f.format, "TEST.QWK", "1"});
    EXPECT_EQ("Working!!!\n" + f.name + ": 5 messages\nDone.\n", first.out);
    std::multiset<std::string> once = state();
    ProgramResult rerun = Run({"--format", f.format, "TEST.QWK", "1"});
    EXPECT_EQ("Working!!!\n" + f.name + ": 0 messages, 5 already there\nDone.\n", rerun.out);
    EXPECT_TRUE(once == state());
    ProgramResult again = Run({"--again", "--format", f.format, "TEST.QWK", "1"});
    EXPECT_EQ("Working!!!\n" + f.name + ": 5 messages\nDone.\n", again.out);
    std::multiset<std::string> twice = state();
    if (f.name.ends_with("/")) {
      // Each content has to be there twice as often as before, which the multisets compare without
      // regard to file names.
      std::multiset<std::string> doubled = once;
      doubled.insert(once.begin(), once.end());
      EXPECT_TRUE(doubled == twice);
    } else {
      // The file is exactly doubled, so the first pass must have ended it with what the next entry
      // needs before it, and no separator is added as for the old mbox without a final empty line.
      EXPECT_EQ(*once.begin() + *once.begin(), *twice.begin());  // the same entries once more
    }
  }
}

}  // namespace
