#include "extract/extract_conference.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "packet/message_fields.h"
#include "packet/message_header.h"
#include "packet/message_walk.h"
#include "packet/record_number.h"
#include "platform/file_io.h"
#include "platform/run_time_error.h"
#include "platform/unpack.h"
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
// Read from the packet while it is decompressed (MessagesSource::Stream), it is read forwards only,
// keeping what lies from the current message's start on.
class MessageFile {
 public:
  explicit MessageFile(const MessagesSource& source)
      : path_(source.Path), stream_(source.Stream), size_(source.Size) {
    if (!stream_) {
      file_.emplace(source.Path);
      size_ = file_->Size();
      // A small messages.dat needs no more; not zeroed, so that only the pages read into are
      // touched.
      file_window_ = std::make_unique_for_overwrite<char[]>(std::min<uint64_t>(kWindowSize, size_));
    }
  }

  uint64_t Size() const { return size_; }
  const std::string& Path() const { return path_; }

  // Bytes before `offset` are not asked for again (a stream may let them go).
  void KeepFrom(uint64_t offset) { keep_from_ = offset; }

  // `count` (at most the window size) bytes at `offset`; throws 100 when the file ends before.
  // On a miss `span` is read when it holds them, else just these bytes.
  const char* Bytes(uint64_t offset, size_t count, std::optional<Span> span) {
    if (offset >= size_ || size_ - offset < count) ThrowRunTimeError(kErrReadPastEnd, path_);
    if (stream_) return StreamBytes(offset, count);
    if (offset < window_offset_ || offset + count > window_offset_ + window_length_) {
      if (span && span->Start <= offset && offset + count <= span->Start + span->Length) {
        window_offset_ = span->Start;
        window_length_ = static_cast<size_t>(std::min(span->Length, size_ - span->Start));
      } else {
        window_offset_ = offset;
        window_length_ = count;
      }
      file_->ReadAt(window_offset_, file_window_.get(), window_length_);
    }
    return file_window_.get() + (offset - window_offset_);
  }

 private:
  const char* StreamBytes(uint64_t offset, size_t count) {
    // The stream is read on up to the bytes asked for; before each read, what lies before the
    // current message goes (then little is left to move).
    const uint64_t keep = std::min(keep_from_, offset);
    if (offset < window_offset_) throw std::logic_error("messages.dat is read forwards only");
    while (window_offset_ + window_.size() < offset + count) {
      DropBefore(keep);
      size_t have = window_.size();
      window_.resize(have + kWindowSize);
      long n = stream_->Read(window_.data() + have, kWindowSize);
      window_.resize(have + static_cast<size_t>(std::max(n, 0L)));
      if (n < 0) CheckBreak();
      if (n == 0) ThrowRunTimeError(kErrReadPastEnd, path_);
    }
    return window_.data() + (offset - window_offset_);
  }

  void DropBefore(uint64_t keep) {
    if (keep <= window_offset_) return;
    size_t drop = static_cast<size_t>(std::min<uint64_t>(keep - window_offset_, window_.size()));
    window_.erase(0, drop);
    window_offset_ += drop;
  }

  std::string path_;
  MemberStream* stream_;
  std::optional<InputFile> file_;
  uint64_t size_;
  std::unique_ptr<char[]> file_window_;  // of a file
  std::string window_;                   // of a stream
  uint64_t window_offset_ = 0;
  size_t window_length_ = 0;
  uint64_t keep_from_ = 0;
};

class Extraction {
 public:
  Extraction(const MessagesSource& messages, const MessageSink& sink, HeadersDat* headers)
      : messages_source_(messages), sink_(sink), headers_(headers) {}

  // The messages whose headers are `blocks` (from 1; below 1 means block 1), in this order.
  // Where a message ends is known only from its header; it is guessed to end where the next
  // larger block of the list begins, as it does in a packet whose messages are listed together,
  // so that a message can be read at once. A guess that proved wrong is not used again until
  // the guess of a later message proves right.
  void Messages(const std::vector<int64_t>& blocks) {
    auto from_block_1 = [](int64_t block) { return std::max<int64_t>(block, 1); };
    // Blocks listed forwards are their own sorted list: a sorted copy would double their memory.
    std::vector<int64_t> sorted;
    const bool forwards = std::ranges::is_sorted(blocks, {}, from_block_1);
    if (!forwards) {
      for (int64_t block : blocks) sorted.push_back(from_block_1(block));
      std::sort(sorted.begin(), sorted.end());
    }
    const std::vector<int64_t>& in_order = forwards ? blocks : sorted;
    for (int64_t block : blocks) {
      auto next = std::ranges::upper_bound(in_order, from_block_1(block), {}, from_block_1);
      std::optional<uint64_t> guessed_end;
      if (next != in_order.end()) guessed_end = static_cast<uint64_t>(from_block_1(*next) - 1) * kMessageBlockSize;
      Message(block, guessed_end);
    }
  }

  // The messages of `conference` in file order, found as the walk of messages.dat finds them
  // (packet/message_walk.h) and each extracted as it is reached: one forward sweep, which a
  // stream serves.
  void Walk(uint16_t conference) {
    if (!messages_) messages_ = std::make_unique<MessageFile>(messages_source_);
    auto header_at = [&](uint64_t offset) {
      CheckBreak();
      messages_->KeepFrom(offset);
      return messages_->Bytes(offset, kMessageBlockSize, Span{offset, kWindowSize});
    };
    WalkHeaders(messages_->Size(), header_at, [&](uint64_t block, const char* header) {
      if (MessageConference(header) == conference) Message(static_cast<int64_t>(block), std::nullopt);
    });
  }

  uint64_t Count() const { return count_; }

 private:
  void Message(int64_t block_number, std::optional<uint64_t> guessed_end) {
    CheckBreak();
    if (!messages_) messages_ = std::make_unique<MessageFile>(messages_source_);
    ++count_;
    uint64_t block = block_number < 1 ? 0 : static_cast<uint64_t>(block_number) - 1;
    uint64_t offset = block * kMessageBlockSize;
    // Right after the last message the window reaches ahead. A message guessed to end where the
    // last one began is read with a window that ends there, for the messages before it; another
    // guessed end is read up to; otherwise the header and the text are read apart.
    // After a wrong guess (the messages of other conferences lie between those listed) the read
    // stops at twice the last message's length, which holds most messages whole without reading
    // far past them.
    messages_->KeepFrom(offset);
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

  const MessagesSource& messages_source_;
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
constexpr bool kWholeRecordsOnly = true;

// Hands the index's record numbers on in chunks, in file order. A partial last record is read
// alone and ends the pass with error 100, unless `whole_records_only`.
template <typename Chunk>
void ForEachIndexChunk(InputFile* index, Chunk chunk, bool whole_records_only = false) {
  uint64_t size = index->Size();
  if (whole_records_only) size -= size % kIndexRecordSize;
  std::vector<uint8_t> records(
      static_cast<size_t>(std::min<uint64_t>(size / kIndexRecordSize + 1, kIndexChunkRecords)) * kIndexRecordSize);
  std::vector<int64_t> blocks;
  for (uint64_t position = 0; position < size;) {
    uint64_t whole = (size - position) / kIndexRecordSize;
    size_t count = static_cast<size_t>(std::clamp<uint64_t>(whole, 1, kIndexChunkRecords));
    index->ReadAt(position, records.data(), count * kIndexRecordSize);
    blocks.clear();
    for (size_t i = 0; i < count; ++i) blocks.push_back(RecordNumberOf(records.data() + i * kIndexRecordSize));
    chunk(blocks);
    position += count * kIndexRecordSize;
  }
}
}  // namespace

uint64_t ExtractConference(InputFile* index, const MessagesSource& messages, const MessageSink& sink,
                           HeadersDat* headers) {
  Extraction extraction(messages, sink, headers);
  ForEachIndexChunk(index, [&](const std::vector<int64_t>& blocks) { extraction.Messages(blocks); });
  return extraction.Count();
}

uint64_t ExtractConference(InputFile* index, const std::string& messages_path, const MessageSink& sink,
                           HeadersDat* headers) {
  return ExtractConference(index, MessagesSource{messages_path}, sink, headers);
}

bool IndexListsForwards(InputFile* index) {
  int64_t last = 0;
  bool forwards = true;
  ForEachIndexChunk(
      index,
      [&](const std::vector<int64_t>& blocks) {
        for (int64_t block : blocks) {
          forwards = forwards && std::max<int64_t>(block, 1) > last;
          last = std::max<int64_t>(block, 1);
        }
      },
      kWholeRecordsOnly);
  return forwards;
}

uint64_t ExtractWalkedMessages(uint16_t conference, const MessagesSource& messages, const MessageSink& sink,
                               HeadersDat* headers) {
  Extraction extraction(messages, sink, headers);
  extraction.Walk(conference);
  return extraction.Count();
}

uint64_t ExtractMessagesAt(const std::vector<int64_t>& header_blocks, const std::string& messages_path,
                           const MessageSink& sink, HeadersDat* headers) {
  MessagesSource messages{messages_path};
  Extraction extraction(messages, sink, headers);
  extraction.Messages(header_blocks);
  return extraction.Count();
}
