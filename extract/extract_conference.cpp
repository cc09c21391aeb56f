#include "extract/extract_conference.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "packet/message_fields.h"
#include "packet/message_header.h"
#include "packet/record_number.h"
#include "platform/file_io.h"
#include "platform/run_time_error.h"
#include "toolkit/keys.h"

namespace {
constexpr size_t kWindowSize = 256 * 1024;  // a multiple of the block size
constexpr size_t kIndexChunkRecords = 65536;  // also the records whose ends are guessed together

// A stretch of messages.dat to read at once, at most a window long.
struct Span {
  uint64_t Start;
  uint64_t Length;
};

// A window of messages.dat, read in large pieces where the messages are read in the order they
// follow one another (forwards or backwards), and just a message otherwise.
class MessageFile {
 public:
  explicit MessageFile(const std::string& path) : file_(path), size_(file_.Size()) {
    window_.resize(kWindowSize);
  }

  uint64_t Size() const { return size_; }
  const std::string& Path() const { return file_.path(); }

  // `count` (at most the window size) bytes at `offset`; throws 100 when the file ends before.
  // On a miss `span` is read when it holds them, else just these bytes.
  const char* Bytes(uint64_t offset, size_t count, std::optional<Span> span) {
    if (offset < window_offset_ || offset + count > window_offset_ + window_length_) {
      if (offset >= size_ || size_ - offset < count) ThrowRunTimeError(kErrReadPastEnd, file_.path());
      if (span && span->Start <= offset && offset + count <= span->Start + span->Length) {
        window_offset_ = span->Start;
        window_length_ = static_cast<size_t>(std::min(span->Length, size_ - span->Start));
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
  Extraction(const std::string& messages_path, const MessageSink& sink, HeadersDat* headers)
      : messages_path_(messages_path), sink_(sink), headers_(headers) {}

  // The messages whose headers are `blocks` (from 1; below 1 means block 1), in this order.
  // Where a message ends is known only from its header; it is guessed to end where the next
  // larger block of the list begins, as it does in a packet whose messages are listed together,
  // so that a message can be read at once. A guess that proved wrong is not used again until
  // the guess of a later message proves right.
  void Messages(const std::vector<int64_t>& blocks) {
    std::vector<int64_t> sorted;
    for (int64_t block : blocks) sorted.push_back(std::max<int64_t>(block, 1));
    std::sort(sorted.begin(), sorted.end());
    for (int64_t block : blocks) {
      auto next = std::upper_bound(sorted.begin(), sorted.end(), std::max<int64_t>(block, 1));
      std::optional<uint64_t> guessed_end;
      if (next != sorted.end()) guessed_end = static_cast<uint64_t>(*next - 1) * kMessageBlockSize;
      Message(block, guessed_end);
    }
  }

  uint64_t Count() const { return count_; }

 private:
  void Message(int64_t block_number, std::optional<uint64_t> guessed_end) {
    CheckBreak();
    if (!messages_) messages_ = std::make_unique<MessageFile>(messages_path_);
    ++count_;
    uint64_t block = block_number < 1 ? 0 : static_cast<uint64_t>(block_number) - 1;
    uint64_t offset = block * kMessageBlockSize;
    // Right after the last message the window reaches ahead. A message guessed to end where the
    // last one began is read with a window that ends there, for the messages before it; another
    // guessed end is read up to; otherwise the header and the text are read apart.
    // After a wrong guess (the messages of other conferences lie between those listed) the read
    // stops at twice the last message's length, which holds most messages whole without reading
    // far past them.
    bool ahead = offset == last_end_;
    std::optional<Span> span;
    if (!ahead && guessed_end && *guessed_end > offset) {
      uint64_t length = *guessed_end - offset;
      if (!guess_holds_) length = std::min(length, 2 * last_length_);
      if (guess_holds_ && *guessed_end == last_start_) {
        uint64_t back = std::min<uint64_t>(last_start_, kWindowSize);
        span = Span{last_start_ - back, back};
      } else if (length <= kWindowSize) {
        span = Span{offset, length};
      }
    }
    auto span_at = [&](uint64_t at) { return ahead ? std::optional<Span>(Span{at, kWindowSize}) : span; };
    record_.Header.assign(messages_->Bytes(offset, kMessageBlockSize, span_at(offset)), kMessageBlockSize);
    record_.HeaderOffset = offset;
    int32_t blocks = MessageBlockCount(record_.Header.data());
    uint64_t end = offset + static_cast<uint64_t>(std::max(blocks, 1)) * kMessageBlockSize;
    // The whole message is held: a block count past the end fails before its text is read.
    if (end > messages_->Size()) ThrowRunTimeError(kErrReadPastEnd, messages_->Path());
    if (guessed_end) guess_holds_ = end == *guessed_end;
    last_length_ = end - offset;
    last_start_ = offset;
    offset += kMessageBlockSize;
    uint64_t text_left = end - offset;
    record_.Text.clear();
    record_.Text.reserve(static_cast<size_t>(text_left));
    while (text_left > 0) {
      size_t piece = static_cast<size_t>(std::min<uint64_t>(text_left, kWindowSize));
      record_.Text.append(messages_->Bytes(offset, piece, span_at(offset)), piece);
      offset += piece;
      text_left -= piece;
      if (text_left > 0) CheckBreak();
    }
    last_end_ = offset;
    FillMessageRecord(headers_, &record_);
    sink_(record_);
  }

  const std::string& messages_path_;
  const MessageSink& sink_;
  HeadersDat* headers_;
  std::unique_ptr<MessageFile> messages_;
  MessageRecord record_;  // one for every message, so that its buffers are reused
  uint64_t count_ = 0;
  uint64_t last_start_ = 0;
  uint64_t last_length_ = 0;  // of the last message, in bytes
  uint64_t last_end_ = kMessageBlockSize;  // where the last message ended; block 2 at first
  bool guess_holds_ = true;
};
}  // namespace

uint64_t ExtractConference(InputFile* index, const std::string& messages_path, const MessageSink& sink,
                           HeadersDat* headers) {
  Extraction extraction(messages_path, sink, headers);
  uint64_t size = index->Size();
  std::vector<uint8_t> records(kIndexChunkRecords * kIndexRecordSize);
  for (uint64_t position = 0; position < size;) {
    // Whole records only: a partial last record is read alone and ends the pass with error 100.
    uint64_t whole = (size - position) / kIndexRecordSize;
    size_t count = static_cast<size_t>(std::clamp<uint64_t>(whole, 1, kIndexChunkRecords));
    index->ReadAt(position, records.data(), count * kIndexRecordSize);
    std::vector<int64_t> blocks;
    for (size_t i = 0; i < count; ++i) blocks.push_back(RecordNumberOf(records.data() + i * kIndexRecordSize));
    extraction.Messages(blocks);
    position += count * kIndexRecordSize;
  }
  return extraction.Count();
}

uint64_t ExtractMessagesAt(const std::vector<int64_t>& header_blocks, const std::string& messages_path,
                           const MessageSink& sink, HeadersDat* headers) {
  Extraction extraction(messages_path, sink, headers);
  extraction.Messages(header_blocks);
  return extraction.Count();
}
