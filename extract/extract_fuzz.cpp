// Fuzzes the extraction on arbitrary index and messages.dat bytes. The input is the index's
// length (2 bytes, little-endian, taken modulo the bytes that follow), the index, then messages.dat.
// Any bytes give either the whole text or error 100 (a partial record, a record or a block count
// past the end of messages.dat); the text of a message is never shorter than its header lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "extract/extract_conference.h"
#include "extract/record_number.h"
#include "platform/file_io.h"
#include "platform/run_time_error.h"
#include "tests/support/temp_dir.h"

namespace {
constexpr size_t kHeaderTextSize = 46 + 47 + 31 + 31 + 5 * 2 + 5;  // five lines, the end lines

TempDir& WorkDir() {
  static TempDir* dir = [] {
    auto* d = new TempDir;
    std::atexit([] { delete dir; });
    return d;
  }();
  return *dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  size_t index_size = (data[0] | data[1] << 8) % (rest.size() + 1);
  TempDir& dir = WorkDir();
  std::string index_path = dir.File("001.ndx"), messages_path = dir.File("messages.dat");
  WriteFileBytes(index_path, std::string(rest.substr(0, index_size)));
  WriteFileBytes(messages_path, std::string(rest.substr(index_size)));

  uint64_t written = 0;
  InputFile index(index_path);
  try {
    ExtractConference(&index, messages_path, [&written](std::string_view text) { written += text.size(); });
  } catch (const RunTimeError& error) {
    if (error.code != kErrReadPastEnd) std::abort();
    return 0;
  }
  if (index_size % kIndexRecordSize != 0) std::abort();  // a partial record must fail
  if (written < index_size / kIndexRecordSize * kHeaderTextSize) std::abort();
  return 0;
}
