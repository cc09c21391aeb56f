#include "extract/extract_conference.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "extract/message_output.h"
#include "extract/record_number.h"
#include "platform/file_io.h"
#include "platform/run_time_error.h"
#include "toolkit/keys.h"

namespace {
constexpr size_t kWindowSize = 256 * 1024;  // a multiple of the block size
constexpr size_t kOutputPiece = 1024 * 1024;
constexpr size_t kIndexChunkRecords = 4096;

// A window of messages.dat. Where the messages follow one another, forwards or backwards, most
// reads are served from the window and the file is read in large pieces; a message reached by a
// jump is read alone, so that no order of the index reads the file much more than once.
class MessageFile {
 public:
  explicit MessageFile(const std::string& path) : file_(path), size_(file_.Size()) {
    window_.resize(kWindowSize);
  }

  // `count` (at most the window size) bytes at `offset`; throws 100 when the file ends before.
  // On a miss the window is read from `window_start` when that window holds them, else just these
  // bytes are read (also without a `window_start`).
  const char* Bytes(uint64_t offset, size_t count, std::optional<uint64_t> window_start) {
    if (offset < window_offset_ || offset + count > window_offset_ + window_length_) {
      if (offset >= size_ || size_ - offset < count) ThrowRunTimeError(kErrReadPastEnd, file_.path());
      if (window_start && *window_start <= offset && offset + count <= *window_start + kWindowSize) {
        window_offset_ = *window_start;
        window_length_ = static_cast<size_t>(std::min<uint64_t>(kWindowSize, size_ - window_offset_));
      } else {
        window_offset_ = offset;
        window_length_ = count;
      }
      file_.ReadAt(window_offset_, window_.data(), window_length_);
    }
    return window_.data() + (offset - window_offset_);
  }

 private:
  InputFile file_;
  uint64_t size_;
  std::string window_;
  uint64_t window_offset_ = 0;
  size_t window_length_ = 0;
};

class Extraction {
 public:
  Extraction(const std::string& messages_path, const OutputSink& write)
      : messages_path_(messages_path), write_(write) {}

  // The message whose header is block `block_number` (from 1; below 1 means block 1).
  void Message(int64_t block_number) {
    CheckBreak();
    if (!messages_) messages_ = std::make_unique<MessageFile>(messages_path_);
    ++count_;
    uint64_t block = block_number < 1 ? 0 : static_cast<uint64_t>(block_number) - 1;
    uint64_t offset = block * kMessageBlockSize;
    // Right after the last message the window reaches ahead. A message that ends where the last
    // one began is read with a window that ends there, for the messages before it. Other
    // messages are read alone.
    bool ahead = offset == last_end_;
    const char* header = messages_->Bytes(offset, kMessageBlockSize, ahead ? std::optional<uint64_t>(offset) : std::nullopt);
    int32_t blocks = AppendMessageHeader(header, &out_);
    uint64_t end = offset + static_cast<uint64_t>(std::max(blocks, 1)) * kMessageBlockSize;
    std::optional<uint64_t> behind;
    if (!ahead && end == last_start_) behind = last_start_ - std::min<uint64_t>(last_start_, kWindowSize);
    auto window_start = [&](uint64_t at) { return ahead ? std::optional<uint64_t>(at) : behind; };
    last_start_ = offset;
    offset += kMessageBlockSize;
    uint64_t text_left = blocks > 1 ? static_cast<uint64_t>(blocks - 1) * kMessageBlockSize : 0;
    while (text_left > 0) {
      size_t piece = static_cast<size_t>(std::min<uint64_t>(text_left, kWindowSize));
      AppendMessageText(messages_->Bytes(offset, piece, window_start(offset)), piece, &out_);
      offset += piece;
      text_left -= piece;
      if (out_.size() >= kOutputPiece) Flush();
      if (text_left > 0) CheckBreak();
    }
    AppendMessageEnd(&out_);
    last_end_ = offset;
    if (out_.size() >= kOutputPiece) Flush();
  }

  // Writes what is left; returns the number of messages.
  uint64_t Finish() {
    Flush();
    return count_;
  }

 private:
  void Flush() {
    if (!out_.empty()) write_(out_);
    out_.clear();
  }

  const std::string& messages_path_;
  const OutputSink& write_;
  std::unique_ptr<MessageFile> messages_;
  std::string out_;
  uint64_t count_ = 0;
  uint64_t last_start_ = 0;
  uint64_t last_end_ = kMessageBlockSize;  // where the last message ended; block 2 at first
};
}  // namespace

uint64_t ExtractConference(InputFile* index, const std::string& messages_path, const OutputSink& write) {
  Extraction extraction(messages_path, write);
  uint64_t size = index->Size();
  std::vector<uint8_t> records(kIndexChunkRecords * kIndexRecordSize);
  for (uint64_t position = 0; position < size;) {
    // Whole records only: a partial last record is read alone and ends the pass with error 100.
    uint64_t whole = (size - position) / kIndexRecordSize;
    size_t count = static_cast<size_t>(std::clamp<uint64_t>(whole, 1, kIndexChunkRecords));
    index->ReadAt(position, records.data(), count * kIndexRecordSize);
    for (size_t i = 0; i < count; ++i)
      extraction.Message(RecordNumberOf(records.data() + i * kIndexRecordSize));
    position += count * kIndexRecordSize;
  }
  return extraction.Finish();
}

uint64_t ExtractMessagesAt(const std::vector<int64_t>& header_blocks, const std::string& messages_path,
                           const OutputSink& write) {
  Extraction extraction(messages_path, write);
  for (int64_t block : header_blocks) extraction.Message(block);
  return extraction.Finish();
}
