/*
 * Builds small packets in memory, turns them into index and messages.dat bytes, runs the
 * extraction over them and compares the text with what the packet builder expects from the same
 * data. Two routes lead to the extraction: `Extract` writes both files to a temporary directory,
 * while `StreamedPacket` unpacks an archive with messages.dat left inside and reads that member as
 * a stream. Further tests look at the fields of the records themselves, through `RecordsOf`, or at
 * the index check that decides whether streaming is possible. Each run works in its own directory,
 * so no test depends on files left by another.
 */
#include "extract/extract_conference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "packet/headers_dat.h"
#include "platform/file_io.h"
#include "writers/text_writer.h"
#include "platform/run_time_error.h"
#include "platform/unpack.h"
#include "tests/support/archive_builder.h"
#include "tests/support/run_time_error_of.h"
#include "tests/support/packet_builder.h"
#include "tests/support/temp_dir.h"

namespace {

// `dir` has to stay the first member: members are initialized in the order of declaration, and
// both paths are made from it.
struct Files {
  TempDir dir;
  std::string index_path = dir.File("001.ndx");
  std::string messages_path = dir.File("messages.dat");
};

// Runs the extraction over the two files; the text comes back, a run-time error as `error`.
std::string Extract(const std::string& index, const std::string* messages, int* error = nullptr,
                    size_t* pieces = nullptr) {
  // A new directory for each call, so that a messages.dat from an earlier call cannot stand in for
  // one that is meant to be missing.
  Files files;
  WriteFileBytes(files.index_path, index);
  // Null and empty differ here: null leaves no messages.dat at all, an empty string writes a file
  // of 0 bytes.
  if (messages) WriteFileBytes(files.messages_path, *messages);
  std::string out;
  // Set before the run, so that a 0 afterwards means that no run-time error was thrown, whatever
  // the caller had in the variable.
  if (error) *error = 0;
  try {
    InputFile index_file(files.index_path);
    ExtractConference(&index_file, files.messages_path, [&](const MessageRecord& record) {
      AppendTextMessage(record, &out);
      // Counts calls of the sink on top of the caller's value, which is not reset here.
      if (pieces) ++*pieces;
    });
  } catch (const RunTimeError& e) {
    // A caller that passes no `error` expects success; the exception then leaves the helper and
    // fails the test.
    if (!error) throw;
    *error = e.Code;
  }
  // After an error this holds the text of the messages handed on before it.
  return out;
}

// Three messages numbered 1 to 3, with sample texts of 0, 300 and 600 as the size asked for, so
// that they start at unevenly spaced blocks.
QwkPacket ThreeMessages() {
  QwkPacket packet;
  for (int i = 0; i < 3; ++i) {
    QwkMessage message;
    message.number = std::to_string(i + 1);
    message.subject = "Subject " + std::to_string(i + 1);
    message.text = SampleText(static_cast<uint32_t>(i), 300 * static_cast<size_t>(i));
    packet.messages.push_back(message);
  }
  // The list holds positions in `packet.messages`, counted from 0, not message numbers or blocks;
  // {2, 0} would list message 3 and then message 1.
  packet.conferences = {{1, "Main", {0, 1, 2}}};
  return packet;
}

TEST(ExtractConferenceTest, EveryMessageInIndexOrderWithDuplicates) {
  QwkPacket packet = ThreeMessages();
  std::string messages = MessagesDat(packet);
  // Forwards, backwards, one message three times, and an empty index. The first entry spells out
  // its type because the element type of the list is deduced from it; the bare braces after it
  // give the compiler nothing to deduce from.
  for (std::vector<int> order : {std::vector<int>{0, 1, 2}, {2, 0}, {1, 1, 1}, {}}) {
    packet.conferences[0].messages = order;
    EXPECT_EQ(ExpectedConferenceText(packet, packet.conferences[0]),
              Extract(IndexNdx(packet, packet.conferences[0]), &messages));
  }
}

// Enough messages for several read windows, one larger than a window, in every order: each
// message must come out whole, wherever the window that served it started and ended.
TEST(ExtractConferenceTest, AnyOrderOfManyMessages) {
  QwkPacket packet;
  for (uint32_t i = 0; i < 400; ++i) {
    QwkMessage message;
    message.number = std::to_string(i + 1);
    // Message 150 asks for 300 KiB, the others for 100 to 6099: i = 1 gives 1077, and i = 7 gives
    // 100 + 6839 % 6000 = 939.
    message.text = SampleText(i, i == 150 ? 300 * 1024 : 100 + (i * 977) % 6000);
    // This hits messages 5, 42, 79 and so on. Message 150 leaves a remainder of 2, so the large
    // one keeps its true block count and is read whole.
    if (i % 37 == 5) message.block_count = "1";  // its text is not read: the next one does not follow
    packet.messages.push_back(message);
  }
  std::vector<int> ascending(packet.messages.size());
  for (size_t i = 0; i < ascending.size(); ++i) ascending[i] = static_cast<int>(i);
  std::vector<int> reversed(ascending.rbegin(), ascending.rend());
  std::vector<int> shuffled = ascending;
  // A fixed seed, so that a failing order comes back on the next run with the same library.
  std::mt19937 random(5);
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  shuffled.insert(shuffled.begin() + 100, shuffled.begin(), shuffled.begin() + 50);  // duplicates
  std::vector<int> pairs_backwards;  // 1 0 3 2 5 4 ...
  // Each pair steps back one message and the next pair jumps ahead three (1, 0, 3, 2), so short
  // backward and forward moves alternate through the whole file.
  for (size_t i = 0; i + 1 < ascending.size(); i += 2) pairs_backwards.insert(pairs_backwards.end(), {ascending[i + 1], ascending[i]});
  // A conference whose messages alternate with another's in messages.dat: where a message ends is
  // guessed wrong every time, and the sizes vary enough that a message outgrows what is read for it.
  std::vector<int> every_other;
  // Takes the even positions, which include 150, so the message larger than a window is part of
  // these orders too.
  for (size_t i = 0; i < ascending.size(); i += 2) every_other.push_back(ascending[i]);
  std::vector<int> every_other_reversed(every_other.rbegin(), every_other.rend());
  std::vector<int> every_other_shuffled = every_other;
  // Goes on with the generator where the first shuffle left it; swapping the two shuffles would
  // change both orders.
  std::shuffle(every_other_shuffled.begin(), every_other_shuffled.end(), random);
  std::string messages = MessagesDat(packet);
  // `order` refers to the vectors above instead of copying them, so they must stay unchanged and
  // alive until the loop is done.
  const struct {
    const std::vector<int>& order;
    const char* note;
  } kOrders[] = {{ascending, "ascending"}, {reversed, "reversed"}, {shuffled, "shuffled with duplicates"},
                 {pairs_backwards, "pairs backwards"}, {every_other, "every other"},
                 {every_other_reversed, "every other, reversed"}, {every_other_shuffled, "every other, shuffled"}};
  for (const auto& c : kOrders) {
    // Replaces the conference only. The messages stay as they are, so the messages.dat built once
    // above serves every order and just the index is made anew.
    packet.conferences = {{1, "Main", c.order}};
    EXPECT_EQ(ExpectedConferenceText(packet, packet.conferences[0]),
              Extract(IndexNdx(packet, packet.conferences[0]), &messages)) << c.note;
  }
}

TEST(ExtractConferenceTest, EmptyIndexNeedsNoMessageFile) {
  int error = -1;
  // With no messages.dat on disk, an attempt to open it would end in error 2; error 0 therefore
  // shows that an index without records never gets that far.
  EXPECT_EQ("", Extract("", nullptr, &error));
  EXPECT_EQ(0, error);
}

TEST(ExtractConferenceTest, RecordNumbersBelowTwoReadBlockOne) {
  QwkPacket packet = ThreeMessages();
  std::string messages = MessagesDat(packet);
  // Block 1 is the packet's own block; read as a header it is this message.
  std::vector<QwkMessage> block_one = IndexedMessages(messages, IndexRecord(1, 1));
  // Must stop the test on failure, since `block_one[0]` is used next.
  ASSERT_EQ(1u, block_one.size());
  std::string want = ExpectedMessageText(block_one[0]);
  // 1 names the block directly and the rest end up there: 0.4 is nearest to 0, which is below 1
  // like the negative numbers.
  for (double record : {1.0, 0.0, -2.0, -40000.0, 0.4})
    EXPECT_EQ(want, Extract(IndexRecord(record, 1), &messages)) << record;
}

TEST(ExtractConferenceTest, NotWholeRecordNumbersGoToTheNearestBlock) {
  QwkPacket packet = ThreeMessages();
  std::string messages = MessagesDat(packet);
  int32_t second = FirstBlockOf(packet, 1);
  EXPECT_EQ(ExpectedMessageText(packet.messages[1]),
            Extract(IndexRecord(second + 0.25, 1), &messages));
  // This number lies halfway between two blocks and is expected to go up to `second`, not down to
  // the block before it.
  EXPECT_EQ(ExpectedMessageText(packet.messages[1]),
            Extract(IndexRecord(second - 0.5, 1), &messages));
}

TEST(ExtractConferenceTest, Failures) {
  QwkPacket packet = ThreeMessages();
  std::string messages = MessagesDat(packet);
  std::string index = IndexNdx(packet, packet.conferences[0]);
  int32_t last = FirstBlockOf(packet, 2);
  QwkPacket long_count = packet;
  // The count is changed in the last message on purpose: no later message follows whose blocks
  // could satisfy it, so 99 blocks must run past the end.
  long_count.messages[2].block_count = "99";
  std::string long_count_messages = MessagesDat(long_count);
  // The first two cases differ in where the odd bytes come from: one cuts the third record short,
  // the other leaves three whole records and adds a byte. Blocks are numbered from 1, so the file
  // size divided by `kQwkBlock` is the number of the last block, and one more is the first that
  // does not exist.
  const struct {
    std::string index;
    const std::string* messages;
    int error;
    const char* note;
  } kCases[] = {
      {index.substr(0, index.size() - 1), &messages, 100, "a partial last record"},
      {index + "\x01", &messages, 100, "one byte more than whole records"},
      {IndexRecord(last + 1000, 1), &messages, 100, "a record past the end"},
      {IndexRecord(static_cast<double>(messages.size() / kQwkBlock) + 1, 1), &messages, 100,
       "a record just past the last block"},
      {IndexRecord(last, 1), &long_count_messages, 100, "a block count that runs past the end"},
      {index, nullptr, 2, "no messages.dat"},
  };
  for (const auto& c : kCases) {
    int error = 0;
    Extract(c.index, c.messages, &error);
    EXPECT_EQ(c.error, error) << c.note;
  }
}

TEST(ExtractConferenceTest, PartialLastBlockOfMessagesIsReadPastEnd) {
  QwkPacket packet = ThreeMessages();
  std::string messages = MessagesDat(packet);
  // One byte less leaves the last block incomplete. The record below points at the last message,
  // whose block count takes in that block.
  messages.pop_back();
  int error = 0;
  Extract(IndexRecord(FirstBlockOf(packet, 2), 1), &messages, &error);
  EXPECT_EQ(100, error);
}

TEST(ExtractConferenceTest, LargeMessagesAndManyRecordsStreamInPieces) {
  QwkPacket packet;
  QwkMessage big;
  // 3 MiB are exactly 24576 blocks of 128 bytes; the extra 77 make the text end inside a block.
  big.text = SampleText(9, 3 * 1024 * 1024 + 77);  // more than 24576 blocks in one message
  packet.messages = {big, QwkMessage{}};
  packet.conferences = {{1, "Main", {}}};
  // Records 0, 2000 and 4000 point at the big message and the other 4997 at the small one, so the
  // reader must return to the start of the file twice after long runs of one repeated block.
  for (int i = 0; i < 5000; ++i) packet.conferences[0].messages.push_back(i % 2000 == 0 ? 0 : 1);
  std::string messages = MessagesDat(packet);
  size_t pieces = 0;
  std::string out = Extract(IndexNdx(packet, packet.conferences[0]), &messages, nullptr, &pieces);
  EXPECT_EQ(ExpectedConferenceText(packet, packet.conferences[0]), out);
  EXPECT_GT(pieces, 2u);
}

// The records of every message of `packet`, in file order, read with its HEADERS.DAT.
std::vector<MessageRecord> RecordsOf(const QwkPacket& packet) {
  Files files;
  std::string messages = MessagesDat(packet);
  WriteFileBytes(files.messages_path, messages);
  std::string headers_path = files.dir.File("headers.dat");
  WriteFileBytes(headers_path, HeadersDatText(packet));
  HeadersDat headers(headers_path, messages.size());
  std::vector<int64_t> blocks;
  for (size_t i = 0; i < packet.messages.size(); ++i) blocks.push_back(FirstBlockOf(packet, static_cast<int>(i)));
  std::vector<MessageRecord> records;
  // The record is copied because the sink may use it during the call only, while the tests look at
  // the results after the extraction has ended.
  ExtractMessagesAt(blocks, files.messages_path, [&](const MessageRecord& r) { records.push_back(r); }, &headers);
  return records;
}

TEST(ExtractConferenceTest, RecordsCarryHeadersDatQwkeAndKludgeLines) {
  // A string rather than a char, so that a literal can be joined to it with +; a literal plus a
  // char would move a pointer instead.
  const std::string e3(1, kQwkLineEnd);
  // 50 characters, twice what the 25-byte name field of a message header holds, so the full name
  // can only come from HEADERS.DAT or from a line of the text.
  const std::string long_name = "Someone Whose Name Is Much Longer Than Twenty-Five";
  struct Want {
    std::string to, from, subject, message_id, in_reply_to;
    // Minutes from UTC, negative to the west: -0500 is -300. Empty when neither HEADERS.DAT nor
    // the text gives a zone.
    std::optional<int> utc_offset;
    MessageCharset charset;
    // How many lines at the start of the text count as header, a closing blank line included: To,
    // Subject and the blank line make 3, From and To without one make 2. HEADERS.DAT adds none,
    // and a line counts even where its value gives way to HEADERS.DAT.
    size_t header_lines;
    // The beginning of the text's lines, header lines included; just as many are compared as are
    // given here.
    std::vector<std::string> first_lines;
  };
  const struct {
    QwkMessage message;
    Want want;
    const char* note;
  } kCases[] = {
      {{.date = "02-03-24", .to = long_name, .text = "\xE3\x81\x93\xE3\x82\x93\r\nline two\n",
        .headers = {{"To", long_name}, {"Sender", "A Sender"}, {"Subject", "Full subject of the message"},
                    {"Message-ID", "<1@vert>"}, {"In-Reply-To", "<0@vert>"},
                    {"WhenWritten", "20240203T101112-0500 412C"}},
        .utf8 = true},
       {long_name, "A Sender", "Full subject of the message", "1@vert", "0@vert", -300, MessageCharset::kUtf8, 0,
        {"\xE3\x81\x93\xE3\x82\x93", "line two"}},
       "HEADERS.DAT: long fields, UTF-8 split on LF, a time zone"},
      {{.to = "SHORT", .text = "To: " + long_name + e3 + "Subject: QWKE subject" + e3 + e3 + "Body" + e3 +
                               "To: not a header" + e3},
       {long_name, "SYSOP", "QWKE subject", "", "", {}, MessageCharset::kCp437, 3, {"To: " + long_name}},
       "QWKE lines with their blank line; a To: further down is text"},
      {{.text = "From: Far Away" + e3 + "To: Here" + e3 + "Body" + e3},
       {"Here", "Far Away", "Hello", "", "", {}, MessageCharset::kCp437, 2, {"From: Far Away"}},
       "QWKE lines in another order, no blank line"},
      {{.text = "@MSGID: <a@b>" + e3 + "@TZ: c12c" + e3 + "@REPLY: <z@b>" + e3 + "@VIA: NODE" + e3 + "Body" + e3,
        .headers = {{"Subject", "From HEADERS.DAT"}}},
       {"ALL", "SYSOP", "From HEADERS.DAT", "a@b", "z@b", -240, MessageCharset::kCp437, 4, {"@MSGID: <a@b>"}},
       "@ kludges, with a section that lacks their fields"},
      {{.text = "Subject: QWKE" + e3, .headers = {{"Subject", "HEADERS.DAT counts first"}}},
       {"ALL", "SYSOP", "HEADERS.DAT counts first", "", "", {}, MessageCharset::kCp437, 1, {"Subject: QWKE"}},
       "HEADERS.DAT before QWKE lines"},
  };
  QwkPacket packet;
  for (const auto& c : kCases) packet.messages.push_back(c.message);
  std::vector<MessageRecord> records = RecordsOf(packet);
  // The loop pairs records and cases by position, so a differing count has to end the test first.
  ASSERT_EQ(std::size(kCases), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const Want& want = kCases[i].want;
    const MessageRecord& r = records[i];
    SCOPED_TRACE(kCases[i].note);
    EXPECT_EQ(want.to, r.To);
    EXPECT_EQ(want.from, r.From);
    EXPECT_EQ(want.subject, r.Subject);
    EXPECT_EQ(want.message_id, r.MessageId);
    EXPECT_EQ(want.in_reply_to, r.InReplyTo);
    EXPECT_EQ(want.utc_offset, r.Date.UtcOffsetMinutes);
    EXPECT_EQ(want.charset, r.Charset);
    EXPECT_EQ(want.header_lines, r.HeaderLines);
    std::vector<std::string_view> lines = MessageLines(r);
    // Cuts the lines to the length of the wanted list. When there are fewer, the list stays short
    // and the comparison fails instead of growing empty lines.
    lines.resize(std::min(lines.size(), want.first_lines.size()));
    EXPECT_EQ(want.first_lines, std::vector<std::string>(lines.begin(), lines.end()));
    std::string text;
    AppendTextMessage(r, &text);
    EXPECT_EQ(ExpectedMessageText(packet.messages[i]), text) << "the text format keeps its bytes";
  }
  EXPECT_EQ(2024, records[0].Date.Year);
  EXPECT_EQ(11, records[0].Date.Minute) << "WhenWritten, not the header's date";
}

TEST(ExtractConferenceTest, VoteRecordsAndMessagesOfNoConference) {
  QwkPacket packet;
  // The vote carries a conference number in its header, yet its record must come back without one;
  // the plain message beside it shows that the default, conference 1, is kept.
  packet.messages = {QwkMessage{.status = 'V', .conference = 8224}, QwkMessage{.text = "x"}};
  std::vector<MessageRecord> records = RecordsOf(packet);
  ASSERT_EQ(2u, records.size());
  EXPECT_TRUE(records[0].IsVote);
  EXPECT_EQ(std::nullopt, records[0].Conference);
  EXPECT_TRUE(records[0].Text.empty());
  EXPECT_FALSE(records[1].IsVote);
  EXPECT_EQ(std::optional<uint16_t>(1), records[1].Conference);
}

}  // namespace

// messages.dat read from the packet while it is decompressed, against the text of the index.
struct StreamedPacket {
  TempDir dir;
  std::string packet_path = dir.File("TEST.QWK");
  std::string work = dir.File("work");
  UnpackResult unpacked;

  explicit StreamedPacket(const std::string& zip) {
    // The packet and the work directory must both exist before the constructor unpacks; the result
    // is kept because its entry and size are what a later stream is opened with.
    WriteFileBytes(packet_path, zip);
    std::filesystem::create_directory(work);
    unpacked = UnpackPacket(packet_path, work, "messages.dat", 0);
  }

  // The text of conference 1, messages.dat read from the packet; throws what the pass throws.
  std::string Extract(std::string* handed = nullptr) {
    // A stream runs forwards only, so each call opens a new one at the start of the member; this
    // lets one object be extracted more than once.
    MemberStream stream(packet_path, unpacked.DeferredEntry);
    InputFile index(work + "/001.ndx");
    std::string out;
    // No file exists under this path, since messages.dat stayed in the packet; it serves as the
    // name in errors.
    MessagesSource source{work + "/messages.dat", &stream, unpacked.DeferredSize};
    ExtractConference(&index, source, [&](const MessageRecord& record) {
      // With `handed`, the text goes straight to the caller's string and survives an exception;
      // the returned string is then empty.
      AppendTextMessage(record, handed ? handed : &out);
    });
    return out;
  }
};

TEST(ExtractConferenceTest, StreamedMessagesAreTheFilesText) {
  QwkPacket packet = ThreeMessages();
  // Ascending lists only, as a stream requires: all messages, a late start, a gap that has to be
  // passed over, the last one alone, and none.
  for (std::vector<int> order : {std::vector<int>{0, 1, 2}, {1, 2}, {0, 2}, {2}, {}}) {
    packet.conferences[0].messages = order;
    StreamedPacket streamed(BuildPacket(packet));
    ASSERT_EQ(UnpackStatus::kDone, streamed.unpacked.Status);
    // Shows that messages.dat was really left in the packet; otherwise the stream below would have
    // no entry to read.
    ASSERT_LT(0, streamed.unpacked.DeferredEntry);
    EXPECT_FALSE(std::filesystem::exists(streamed.work + "/messages.dat"));
    InputFile index(streamed.work + "/001.ndx");
    EXPECT_TRUE(IndexListsForwards(&index));
    EXPECT_EQ(ExpectedConferenceText(packet, packet.conferences[0]), streamed.Extract()) << order.size();
  }
}

// Without an index, the walk of the stream gives each conference what the walk of the file gives:
// its messages in file order, one larger than a read window among them, and not a text block that
// looks like a header of conference 1; none for a number that no header carries.
TEST(ExtractConferenceTest, WalkedMessagesOfAStreamAreTheFilesText) {
  QwkPacket packet;
  for (int i = 0; i < 9; ++i) {
    QwkMessage message;
    message.number = std::to_string(i + 1);
    // Conference 1 gets the five messages at even positions and conference 7 the four at odd ones,
    // among them the large message at position 3.
    message.conference = static_cast<uint16_t>(i % 2 ? 7 : 1);
    message.text = SampleText(static_cast<uint32_t>(i), i == 3 ? 300 * 1024 : 500 * static_cast<size_t>(i));
    packet.messages.push_back(message);
  }
  QwkMessage decoy;
  decoy.text = "not a message";
  // 2 * 128 bytes fill two whole blocks, so the false header starts exactly on a block, where a
  // search of every block would find it. It sits in a message of conference 7; taking it for a
  // header would give conference 1 six messages instead of five.
  packet.messages[5].text = std::string(2 * 128, 'x') + HeaderBlock(decoy) + TextBlocks(decoy);
  packet.conferences = {{1, "One", {}, false}, {7, "Seven", {}, false}};
  const std::string messages_dat = MessagesDat(packet);
  StreamedPacket streamed(BuildPacket(packet));
  ASSERT_LT(0, streamed.unpacked.DeferredEntry);
  for (uint16_t conference : {1, 7, 2}) {
    // A walk uses up its stream, so each conference needs one of its own.
    MemberStream stream(streamed.packet_path, streamed.unpacked.DeferredEntry);
    MessagesSource source{streamed.work + "/messages.dat", &stream, streamed.unpacked.DeferredSize};
    std::string out;
    uint64_t count = ExtractWalkedMessages(conference, source, [&](const MessageRecord& record) {
      AppendTextMessage(record, &out);
    });
    // Worked out from the bytes of messages.dat, not from `packet`, so the expected messages are
    // found without an index as well.
    const std::vector<QwkMessage> want = MessagesOfConference(messages_dat, conference);
    EXPECT_EQ(want.size(), count) << conference;
    EXPECT_EQ(ExpectedMessagesText(want), out) << conference;
  }
}

TEST(ExtractConferenceTest, OnlyAnIndexListingForwardsCanBeStreamed) {
  // Equal blocks are not forwards: {2, 2} fails, and so does {0, 1}, which becomes 1, 1 once the 0
  // counts as block 1. {0, 2} becomes 1, 2 and passes.
  const struct {
    std::vector<double> blocks;
    bool forwards;
  } kCases[] = {
      {{2, 5, 9}, true}, {{}, true},   {{0, 2}, true},  // a record below 1 is block 1
      {{5, 2}, false},   {{2, 2}, false}, {{0, 1}, false},
  };
  for (const auto& c : kCases) {
    Files files;
    std::string index;
    for (double block : c.blocks) index += IndexRecord(block, 1);
    WriteFileBytes(files.index_path, index + "xy");  // a partial last record is left out
    InputFile index_file(files.index_path);
    EXPECT_EQ(c.forwards, IndexListsForwards(&index_file)) << c.blocks.size();
  }
}

TEST(ExtractConferenceTest, StreamedErrorsAreTheFilesErrors) {
  // A record past the end of messages.dat: error 100, named as the work directory's file.
  QwkPacket packet = ThreeMessages();
  std::vector<ArchiveMember> members = PacketMembers(packet);
  // The bad record comes after the three good ones, so the stream is already in use when the error
  // arises.
  for (ArchiveMember& member : members)
    if (member.name == "001.ndx") member.data += IndexRecord(9999, 1);
  StreamedPacket past_end(BuildArchive(members));
  std::string file;
  EXPECT_EQ(kErrReadPastEnd, RunTimeErrorOf([&] { past_end.Extract(); }, &file));
  EXPECT_EQ(past_end.work + "/messages.dat", file);

  // A damaged member: the messages before the damage are handed on, then PacketDamaged.
  packet.messages[2].text = SampleText(7, 2 << 20);
  std::string zip = BuildPacket(packet);
  // Unpacked while the archive is still whole, so that the damage written below is first met by
  // the stream and not by the unpacking.
  StreamedPacket damaged(zip);
  size_t middle = zip.size() / 2;
  // Inverting changes every one of the 64 bytes for certain and keeps the archive's length. The 2
  // MiB text of the third message makes up most of the archive, which puts the middle inside
  // messages.dat.
  for (size_t i = middle; i < middle + 64; ++i) zip[i] = static_cast<char>(~zip[i]);
  WriteFileBytes(damaged.packet_path, zip);
  std::string handed;
  EXPECT_THROW(damaged.Extract(&handed), PacketDamaged);
  // A packet gone since it was unpacked, or without that member any more.
  EXPECT_THROW(MemberStream(damaged.dir.File("GONE.QWK"), 1), PacketDamaged);
  // This archive is intact; it is the entry number 99 that it does not have.
  EXPECT_THROW(MemberStream(past_end.packet_path, 99), PacketDamaged);
  // Searching back from position 0 can match at the start only, so the result is 0 exactly when
  // the expected text begins with what was handed on.
  EXPECT_EQ(0u, ExpectedConferenceText(packet, packet.conferences[0]).rfind(handed, 0));
}
