// Fuzzes the readers of a message's fields on arbitrary HEADERS.DAT and messages.dat bytes: the
// input is HEADERS.DAT's length (2 bytes, little-endian, taken modulo the bytes that follow),
// HEADERS.DAT, then messages.dat. Every block from the second on is read as a message header with
// up to eight text blocks after it and filled from HEADERS.DAT, QWKE and kludge lines; the fields
// must stay within what the bytes allow (the header lines within the text, dates that are dates,
// UTC offsets within 14 hours). DOOR.ID and TOREADER.EXT are read from the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "packet/headers_dat.h"
#include "packet/message_fields.h"
#include "packet/message_header.h"
#include "packet/packet_files.h"
#include "tests/support/temp_dir.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckDate(const MessageDate& date) {
  if (date.Year == 0) return;
  Check(date.Month >= 1 && date.Month <= 12 && date.Day >= 1 && date.Day <= 31);
  Check(date.Hour >= 0 && date.Hour <= 23 && date.Minute >= 0 && date.Minute <= 59 && date.Second >= 0 &&
        date.Second <= 60);
  if (date.UtcOffsetMinutes) Check(*date.UtcOffsetMinutes >= -14 * 60 && *date.UtcOffsetMinutes <= 14 * 60);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  size_t headers_size = (data[0] | data[1] << 8) % (rest.size() + 1);
  std::string headers_bytes(rest.substr(0, headers_size));
  std::string_view messages = rest.substr(headers_size);
  const std::string path = ProcessTempDir().File("headers.dat");
  WriteFileBytes(path, headers_bytes);

  HeadersDat headers(path, messages.size());
  Check(headers.Exists());
  Check(headers.SectionCount() <= messages.size() / kMessageBlockSize + 1);
  for (uint64_t offset = kMessageBlockSize; offset + kMessageBlockSize <= messages.size(); offset += kMessageBlockSize) {
    MessageRecord record;
    record.Header = std::string(messages.substr(offset, kMessageBlockSize));
    record.HeaderOffset = offset;
    record.Text = std::string(messages.substr(offset + kMessageBlockSize, 8 * kMessageBlockSize));
    FillMessageRecord(&headers, &record);
    Check(record.HeaderTextBytes <= record.Text.size());
    Check(record.HeaderLines <= MessageLines(record).size());
    CheckDate(record.Date);
    for (const std::string* field : {&record.To, &record.From, &record.Subject, &record.MessageId})
      Check(field->size() <= std::max(kMaxValueBytes, record.Text.size()));
  }
  HeadersSection section = ParseHeadersSection(headers_bytes);
  CheckDate(section.WhenWritten);
  ParseDoorId(headers_bytes);
  for (const ReaderArea& area : ParseToReaderExt(headers_bytes)) Check(area.Flags.size() < headers_bytes.size());
  return 0;
}
