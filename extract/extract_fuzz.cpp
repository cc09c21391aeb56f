// Fuzzes the extraction on arbitrary index and messages.dat bytes. The input is the index's
// length (2 bytes, little-endian, taken modulo the bytes that follow), the index, then messages.dat.
// Any bytes give either error 100 (a partial record, a record or a block count past the end of
// messages.dat) or the whole text, which must be what the test-side packet builder, reading the
// same bytes by the QWK format, says it is. The same holds for the messages that a walk of
// messages.dat finds for one conference (the first input byte's number).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "extract/extract_conference.h"
#include "packet/message_walk.h"
#include "packet/record_number.h"
#include "platform/file_io.h"
#include "platform/run_time_error.h"
#include "tests/support/packet_builder.h"
#include "tests/support/temp_dir.h"
#include "writers/text_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  size_t index_size = (data[0] | data[1] << 8) % (rest.size() + 1);
  TempDir& dir = ProcessTempDir();
  std::string index_path = dir.File("001.ndx"), messages_path = dir.File("messages.dat");
  WriteFileBytes(index_path, std::string(rest.substr(0, index_size)));
  WriteFileBytes(messages_path, std::string(rest.substr(index_size)));

  std::string dat(rest.substr(index_size));
  std::string walked;
  bool walk_failed = false;
  try {
    std::map<uint16_t, std::vector<int64_t>> found = WalkMessages(messages_path, {data[0]});
    if (found.size() > 1) std::abort();
    for (const auto& [number, blocks] : found)
      ExtractMessagesAt(blocks, messages_path, [&walked](const MessageRecord& record) { AppendTextMessage(record, &walked); });
  } catch (const RunTimeError& error) {
    if (error.Code != kErrReadPastEnd) std::abort();
    walk_failed = true;
  }
  if (!walk_failed && walked != ExpectedMessagesText(MessagesOfConference(dat, data[0]))) std::abort();

  std::string written;
  InputFile index(index_path);
  try {
    ExtractConference(&index, messages_path, [&written](const MessageRecord& record) { AppendTextMessage(record, &written); });
  } catch (const RunTimeError& error) {
    if (error.Code != kErrReadPastEnd) std::abort();
    return 0;
  }
  if (index_size % kIndexRecordSize != 0) std::abort();  // a partial record must fail

  std::vector<QwkMessage> messages;
  try {
    messages = IndexedMessages(std::string(rest.substr(index_size)), std::string(rest.substr(0, index_size)));
  } catch (const std::out_of_range&) {
    return 0;  // a record number beyond 32 bits, which qwkx takes as 0
  }
  std::string expected;
  for (const QwkMessage& m : messages) {
    // The builder reads plain decimal block counts; "+3" and "$A" are numbers to qwkx as well.
    std::string count = m.block_count;
    std::erase(count, ' ');
    if (!count.empty() && (count[0] == '+' || count[0] == '$')) return 0;
    expected += ExpectedMessageText(m);
  }
  if (written != expected) std::abort();
  return 0;
}
